// AppErrorInfo.collect: the report's lines, in order, with and without the
// view that asks.

#include <QGuiApplication>
#include <QPalette>
#include <QQuickItem>
#include <QRegularExpression>
#include <QTest>

#include "shell/error/app_error_info.h"

using namespace nrvn;

namespace {

// The report ends with a line break, so splitting leaves one empty trailing piece. That piece is
// dropped so the count equals the number of facts.
QStringList linesOf(const QString& report) {
    QStringList lines = report.split(QLatin1Char('\n'));
    // Every line ends with a line break, the last one too.
    if (lines.last().isEmpty()) lines.removeLast();
    return lines;
}

}  // namespace

class AppErrorInfoTest : public QObject {
    Q_OBJECT
private slots:
    // Without a context the report has seven lines. The timestamp pattern accepts three or six
    // fractional digits, because the extra three appear only when there are microseconds.
    void withoutAContextTheLinesComeInOrder() {
        const QString report = AppErrorInfo::collect(QStringLiteral("Exception: boom"));
        QVERIFY(report.endsWith(QLatin1Char('\n')));
        const QStringList lines = linesOf(report);
        QCOMPARE(lines.size(), 7);
        QVERIFY2(QRegularExpression(R"(^Timestamp: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?Z$)")
                     .match(lines[0])
                     .hasMatch(),
                 qPrintable(lines[0]));
        QCOMPARE(lines[1], QStringLiteral("Version: 2.0.15"));
        QVERIFY(lines[2].startsWith(QStringLiteral("Platform: linux ")));
        QCOMPARE(lines[3], QStringLiteral("Qt: ") + qVersion());
        QCOMPARE(lines[4], QStringLiteral("Device locale: ") + QLocale::system().name());
        // Either value is accepted here because this test leaves the desktop palette as it is.
        QVERIFY(lines[5] == "Theme: light" || lines[5] == "Theme: dark");
        QCOMPARE(lines[6], QStringLiteral("Error: Exception: boom"));
    }

    // A bare QQuickItem has no localisation facility, so the extra line reads "unknown". It sits
    // just before the error line.
    void aContextWithoutLocalisationReadsUnknown() {
        QQuickItem view;
        const QStringList lines = linesOf(AppErrorInfo::collect(QStringLiteral("boom"), &view));
        QCOMPARE(lines.size(), 8);
        QCOMPARE(lines[6], QStringLiteral("App locale: unknown"));
        QCOMPARE(lines[7], QStringLiteral("Error: boom"));
    }

    void theThemeLineIsTheDesktopsBrightness_data() {
        QTest::addColumn<QColor>("window");
        QTest::addColumn<QString>("line");
        QTest::newRow("dark desktop") << QColor("#202020") << "Theme: dark";
        QTest::newRow("light desktop") << QColor("#f0f0f0") << "Theme: light";
    }
    void theThemeLineIsTheDesktopsBrightness() {
        QFETCH(QColor, window);
        QFETCH(QString, line);
        // The application palette is swapped for one report and restored before the comparison. A
        // failing row therefore still leaves the original palette for later rows.
        const QPalette saved = QGuiApplication::palette();
        QPalette palette = saved;
        palette.setColor(QPalette::Window, window);
        QGuiApplication::setPalette(palette);
        const QStringList lines = linesOf(AppErrorInfo::collect(QStringLiteral("boom")));
        QGuiApplication::setPalette(saved);
        QCOMPARE(lines[5], line);
    }
};

// QTEST_MAIN is used instead of the GUI-less variant, so a QGuiApplication exists and the theme
// line follows the palette.
QTEST_MAIN(AppErrorInfoTest)
#include "app_error_info_test.moc"
