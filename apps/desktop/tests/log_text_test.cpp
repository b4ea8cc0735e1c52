// What the window's log shows of text that a peer or a program supplied.

#include <QTest>

#include "core/log_text.h"

using namespace nrvn;

// Table-driven test of escapeControl: each row pairs raw text with the exact string the log must
// display for it.
class LogTextTest : public QObject {
    Q_OBJECT
private slots:
    void writesOutWhatCouldBreakForgeOrReorderALine_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // Newline, carriage return, tab and ESC become visible escapes, with ESC written in
        // uppercase two-digit hex, so supplied text can never start a new log line.
        QTest::newRow("controls") << QStringLiteral("a\nb\rc\td\x1b") << QStringLiteral("a\\nb\\rc\\td\\x1B");
        // DEL and the C1 range (U+0080 to U+009F) use the same two-digit \x form as the C0
        // controls.
        QTest::newRow("delete and C1") << QString::fromUtf16(u"\u007F\u0080\u0085\u009F") << QStringLiteral("\\x7F\\x80\\x85\\x9F");
        QTest::newRow("line and paragraph separators")
            << QString::fromUtf16(u"x\u2028[POWER] forged\u2029y") << QStringLiteral("x\\u2028[POWER] forged\\u2029y");
        QTest::newRow("bidirectional controls")
            << QString::fromUtf16(u"\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069")
            << QStringLiteral("\\u202A\\u202B\\u202C\\u202D\\u202E\\u2066\\u2067\\u2068\\u2069");
        // Code points next to the escaped ranges pass unchanged, as do NBSP, accented letters,
        // emoji, backslash and quote; a backslash is not doubled.
        QTest::newRow("neighbours and other text stay")
            << QString::fromUtf16(u"\u00A0é\u2027\u202F\u2065\u206A 🚀 \\ \"") << QString::fromUtf16(u"\u00A0é\u2027\u202F\u2065\u206A 🚀 \\ \"");
    }
    void writesOutWhatCouldBreakForgeOrReorderALine() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(escapeControl(text), shown);
    }
};

QTEST_GUILESS_MAIN(LogTextTest)
#include "log_text_test.moc"
