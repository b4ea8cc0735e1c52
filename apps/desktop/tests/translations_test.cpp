/*
 * Checks each translation file in NRVN_TRANSLATIONS_DIR against en.json, which initTestCase loads
 * once. A file must open, have no byte order mark, and parse as a JSON object. Nested objects are
 * flattened into dotted keys such as "info.port", and every check compares these flat maps. The
 * checks cover the same key set as English, non-empty texts with exactly the listed arguments, and
 * no text left identical to English. A final check scans the QML, JS and C++ sources for quoted
 * keys that English lacks. English is dropped from the rows where comparing it with itself always
 * passes.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

// A key missing from a language shows up in the window as the key itself, and
// the app cannot tell: these checks are the only thing that notices.

namespace {

// Each code names a file "<code>.json", and the order here is the order of the data rows.
const QStringList kLanguages = {"en", "es", "ca", "fr", "de", "it", "pt", "ru", "tr", "hi", "zh"};

// Keys whose text may equal the English one in some languages: the word is
// shared ("Port", "OK", the French "Guides"). Texts without any letter (the
// port range) are exempt anyway.
const QSet<QString> kSharedWithEnglish = {"info.port", "update.ok", "header.guides", "trust.namePlaceholder"};

// Named arguments that a key's text must carry; every other text takes none,
// so any "{...}" in it would be shown as it stands.
const QHash<QString, QStringList> kArguments = {{"update.currentVersion", {"{version}"}},
                                                {"info.copiedToClipboard", {"{label}"}},
                                                {"update.failedServerError", {"{status}"}},
                                                {"firewall.allowPort", {"{port}"}},
                                                {"firewall.portAllowed", {"{port}"}},
                                                {"settings.open_on_login_failed", {"{error}"}},
                                                {"trust.saveFailed", {"{error}"}},
                                                {"trust.refusedNotification", {"{ip}"}},
                                                {"trust.refusedText", {"{ip}"}}};

// The directory macro is a string literal pasted in front of "/%1.json" at compile time, so "de"
// becomes "<dir>/de.json".
QString filePath(const QString& code) { return QStringLiteral(NRVN_TRANSLATIONS_DIR "/%1.json").arg(code); }

// Returns false with `why` set at the first failure (open, byte order mark, parse, top level),
// leaving `out` untouched; returns true only when `out` holds the object.
bool load(const QString& code, QJsonObject& out, QString& why) {
    QFile file(filePath(code));
    if (!file.open(QIODevice::ReadOnly)) {
        why = file.fileName() + ": " + file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    // The mark is checked on the raw bytes before parsing, so such a file fails with its own
    // message.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        why = file.fileName() + ": starts with a byte order mark";
        return false;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        // The offset is the parser's position in the bytes, which points straight to the broken
        // spot.
        why = QStringLiteral("%1: %2 at offset %3").arg(file.fileName(), error.errorString()).arg(error.offset);
        return false;
    }
    if (!doc.isObject()) {
        why = file.fileName() + ": the top level is not an object";
        return false;
    }
    out = doc.object();
    return true;
}

// Dotted key -> value, descending through nested objects the way lookups do.
void flatten(const QJsonObject& object, const QString& prefix, QMap<QString, QJsonValue>& out) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = prefix.isEmpty() ? it.key() : prefix + '.' + it.key();
        // Only objects are descended into. Arrays, numbers and null become leaves, so the text
        // check later reports them as not text.
        if (it->isObject())
            flatten(it->toObject(), key, out);
        else
            out.insert(key, *it);
    }
}

QMap<QString, QJsonValue> flattened(const QJsonObject& object) {
    QMap<QString, QJsonValue> out;
    flatten(object, {}, out);
    return out;
}

// Matches brace groups containing no brace, in order of appearance. "Port {port}, {port}" gives
// ["{port}", "{port}"], so a repeated or reordered argument no longer equals the expected list.
QStringList placeholders(const QString& text) {
    static const QRegularExpression braces(QStringLiteral("\\{[^{}]*\\}"));
    QStringList found;
    for (const auto& match : braces.globalMatch(text)) found << match.captured();
    return found;
}

// English is optional because comparing it with itself could never fail.
void addLanguageRows(bool withEnglish) {
    QTest::addColumn<QString>("code");
    for (const QString& code : kLanguages)
        if (withEnglish || code != "en") QTest::newRow(qPrintable(code)) << code;
}

}  // namespace

class TranslationsTest : public QObject {
    Q_OBJECT
    QMap<QString, QJsonValue> m_english;
    // The top-level keys of en.json, which become the alternatives of the key pattern in
    // everyKeyUsedBySourcesExists.
    QStringList m_groups;

private slots:
    // Runs before every other slot; if English fails to load, the remaining checks are not run.
    void initTestCase() {
        QJsonObject en;
        QString why;
        QVERIFY2(load("en", en, why), qPrintable(why));
        m_english = flattened(en);
        m_groups = en.keys();
        // An empty English map would make the key and translation checks pass for nothing.
        QVERIFY(!m_english.isEmpty());
    }

    void fileIsAJsonObject_data() { addLanguageRows(true); }
    void fileIsAJsonObject() {
        QFETCH(QString, code);
        QJsonObject file;
        QString why;
        QVERIFY2(load(code, file, why), qPrintable(why));
    }

    void fileHasExactlyTheEnglishKeys_data() { addLanguageRows(false); }
    void fileHasExactlyTheEnglishKeys() {
        QFETCH(QString, code);
        QJsonObject file;
        QString why;
        QVERIFY2(load(code, file, why), qPrintable(why));
        const QStringList keys = flattened(file).keys();
        const QSet<QString> have(keys.begin(), keys.end());
        const QStringList englishKeys = m_english.keys();
        const QSet<QString> want(englishKeys.begin(), englishKeys.end());
        // Set differences in both directions, sorted so the failure message is stable between
        // runs.
        QStringList missing = (want - have).values();
        QStringList extra = (have - want).values();
        missing.sort();
        extra.sort();
        QVERIFY2(missing.isEmpty() && extra.isEmpty(),
                 qPrintable(QStringLiteral("missing: [%1] extra: [%2]").arg(missing.join(", "), extra.join(", "))));
    }

    void everyTextIsNonEmptyWithTheRightArguments_data() { addLanguageRows(true); }
    void everyTextIsNonEmptyWithTheRightArguments() {
        QFETCH(QString, code);
        QJsonObject file;
        QString why;
        QVERIFY2(load(code, file, why), qPrintable(why));
        const QMap<QString, QJsonValue> texts = flattened(file);
        QStringList bad;
        for (auto it = texts.begin(); it != texts.end(); ++it) {
            // Non-strings and whitespace-only texts are reported, and `continue` skips the
            // argument check that would only repeat the complaint.
            if (!it->isString() || it->toString().trimmed().isEmpty()) {
                bad << it.key() + " is not a non-empty text";
                continue;
            }
            const QStringList found = placeholders(it->toString());
            // value() gives an empty list for a key that is not listed, so any brace group in an
            // ordinary text is reported.
            const QStringList expected = kArguments.value(it.key());
            if (found != expected)
                bad << QStringLiteral("%1 has arguments [%2], expected [%3]")
                           .arg(it.key(), found.join(", "), expected.join(", "));
        }
        // The loop above visits only keys present in the file, so a listed key missing from it is
        // reported here.
        for (auto it = kArguments.begin(); it != kArguments.end(); ++it)
            if (!texts.contains(it.key())) bad << it.key() + " is missing";
        // All problems of one language are collected and shown in a single failure.
        QVERIFY2(bad.isEmpty(), qPrintable(bad.join("; ")));
    }

    // Catches a file that was copied from English and never translated.
    void textsAreTranslated_data() { addLanguageRows(false); }
    void textsAreTranslated() {
        QFETCH(QString, code);
        QJsonObject file;
        QString why;
        QVERIFY2(load(code, file, why), qPrintable(why));
        // \p{L} is any Unicode letter, which exempts texts such as a port range.
        static const QRegularExpression letter(QStringLiteral("\\p{L}"));
        const QMap<QString, QJsonValue> texts = flattened(file);
        QStringList same;
        for (auto it = texts.begin(); it != texts.end(); ++it) {
            const QString text = it->toString();
            // A key absent from English yields an empty string, which never equals a text holding
            // a letter, so it cannot be reported here.
            if (text == m_english.value(it.key()).toString() && text.contains(letter) &&
                !kSharedWithEnglish.contains(it.key()))
                same << it.key();
        }
        QVERIFY2(same.isEmpty(), qPrintable("same as English: " + same.join(", ")));
    }

    void everyKeyUsedBySourcesExists() {
        // Matches a double-quoted group name, a dot, then letters or underscores. With groups
        // "info" and "update" the pattern is "((?:info|update)\.[A-Za-z_]+)" in quotes. Keys with
        // digits or a second dot do not match, so they are not checked.
        const QRegularExpression quotedKey(
            QStringLiteral("\"((?:%1)\\.[A-Za-z_]+)\"").arg(m_groups.join('|')));
        QStringList unknown;
        QSet<QString> used;
        // Both roots come from build macros; each one is walked with its subdirectories.
        for (const char* root : {NRVN_PRESENTATION_DIR, NRVN_FOUNDATION_SRC_DIR}) {
            // A root that is not there fails the test, naming its path.
            QVERIFY2(QDir(root).exists(), root);
            QDirIterator it(root, {"*.qml", "*.js", "*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile source(it.next());
                // Text mode turns CRLF endings into LF before lines are read.
                QVERIFY2(source.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(source.fileName()));
                int lineNumber = 0;
                while (!source.atEnd()) {
                    const QString line = QString::fromUtf8(source.readLine());
                    // Counted from 1, so the reported "file:line" matches an editor.
                    ++lineNumber;
                    for (const auto& match : quotedKey.globalMatch(line)) {
                        used << match.captured(1);
                        if (!m_english.contains(match.captured(1)))
                            unknown << QStringLiteral("%1 (%2:%3)")
                                           .arg(match.captured(1), source.fileName())
                                           .arg(lineNumber);
                    }
                }
            }
        }
        // The views do look texts up; finding none means the scan looked in the wrong place.
        QVERIFY2(!used.isEmpty(), "no translation key found in the sources");
        // Every unknown key is listed with its file and line in one message.
        QVERIFY2(unknown.isEmpty(), qPrintable("not in en.json: " + unknown.join(", ")));
    }
};

QTEST_GUILESS_MAIN(TranslationsTest)
#include "translations_test.moc"
