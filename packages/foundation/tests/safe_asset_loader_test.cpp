/*
 * Tests the translation asset loader, which reads one language's JSON file from a root directory,
 * and uses the resource tree when no root is given. The locale's canonical language code picks the
 * file, and the path passed to load is not used for that choice. A missing, malformed or
 * non-object file yields an empty object. It also sets the localization service's load error and
 * logs one warning line carrying that error. init rebuilds the logger, recorder, store and service
 * before each test, so recorded lines and load errors do not carry over from one test to the next.
 */
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include "log_recorder.h"
#include "services/localization_service.h"
#include "services/logger_service.h"
#include "services/preferences_store.h"
#include "services/safe_asset_loader.h"
#include "translation_files.h"

using namespace nrvn;

class SafeAssetLoaderTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_logger = std::make_unique<LoggerService>();
        // The recorder is built on this logger, so whatever the service logs through it shows up
        // in m_recorder->lines.
        m_recorder = std::make_unique<testing::LogRecorder>(*m_logger);
        m_prefs = std::make_unique<PreferencesStore>(m_prefsDir.filePath("prefs.ini"));
        m_service = std::make_unique<LocalizationService>(*m_logger, *m_prefs, QList<Locale>{Locale("en")}, Locale("en"));
    }

    void defaultRootIsTheResourceTree() {
        QCOMPARE(_SafeAssetLoader::defaultRoot(), QStringLiteral(":/assets/translations"));
        QCOMPARE(_SafeAssetLoader(*m_service).assetPath(Locale("de")), QStringLiteral(":/assets/translations/de.json"));
    }

    void readsTheFileOfTheCanonicalLanguage_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("file");
        QTest::newRow("language") << "de" << "de";
        // For example, pt_BR reads pt.json, because only the language part of the locale selects
        // the file.
        QTest::newRow("country plays no part") << "pt_BR" << "pt";
        // iw is the deprecated ISO code for Hebrew, so the loader has to map it to he.json.
        QTest::newRow("deprecated code") << "iw" << "he";
    }
    void readsTheFileOfTheCanonicalLanguage() {
        QFETCH(QString, locale);
        QFETCH(QString, file);
        testing::TranslationFiles files;
        files.write(file, R"({"info": {"ipAddress": "IP"}})");
        const QJsonObject loaded =
            QCoro::waitFor(_SafeAssetLoader(*m_service, files.root()).load("ignored/path", Locale::fromString(locale)));
        QCOMPARE(QJsonDocument(loaded).toJson(QJsonDocument::Compact), QByteArray(R"({"info":{"ipAddress":"IP"}})"));
        QVERIFY(m_recorder->lines.isEmpty());
        QVERIFY(!m_service->loadError());
    }

    void unusableFilesAreReportedAndYieldNothing_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing") << QByteArray() << "Unable to load asset: \"{path}\" (No such file or directory)";
        QTest::newRow("not JSON") << QByteArray("{\"a\": ") << "Invalid JSON in \"{path}\": ";
        QTest::newRow("top-level list") << QByteArray(R"([{"info": "x"}])")
                                        << "Translations in \"{path}\" are not a JSON object";
        // A bare JSON string fails as invalid JSON, not with the not-an-object message that a
        // top-level list gets.
        QTest::newRow("top-level text") << QByteArray(R"("info")") << "Invalid JSON in \"{path}\": ";
    }
    void unusableFilesAreReportedAndYieldNothing() {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        testing::TranslationFiles files;
        // A null content writes no file at all, which gives the missing-file row.
        if (!content.isNull()) files.write("ca", content);
        const QJsonObject loaded = QCoro::waitFor(_SafeAssetLoader(*m_service, files.root()).load({}, Locale("ca")));
        QVERIFY(loaded.isEmpty());
        // {path} becomes the real file path, for example <tmp>/ca.json.
        const QString expected = error.replace("{path}", files.pathOf("ca"));
        // Only a prefix is compared, because the JSON parser's own error text follows the colon.
        QVERIFY2(m_service->loadError().value_or(QString()).startsWith(expected),
                 qPrintable(m_service->loadError().value_or("none")));
        QCOMPARE(m_recorder->lines.size(), 1);
        // Exactly one line is logged, and it is the load error behind a fixed warning prefix.
        QCOMPARE(m_recorder->lines[0].message, "⚠️ Translation load error: " + *m_service->loadError());
    }

private:
    QTemporaryDir m_prefsDir;
    std::unique_ptr<LoggerService> m_logger;
    std::unique_ptr<testing::LogRecorder> m_recorder;
    std::unique_ptr<PreferencesStore> m_prefs;
    std::unique_ptr<LocalizationService> m_service;
};

QTEST_GUILESS_MAIN(SafeAssetLoaderTest)
#include "safe_asset_loader_test.moc"
