/*
 * Checks LocalizationService start-up through the lines it logs and the load error it keeps. Each
 * slot gets a fresh preferences file in a temporary directory, a logger whose recorder catches
 * every line, and a translation folder that holds only an English file. make() builds the service
 * with the app's supported locales and English as fallback, and then init() is awaited. A locale
 * preference saved before init decides which file is loaded.
 */
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include "locales/app_locales.h"
#include "locales/localization.h"
#include "log_recorder.h"
#include "services/localization_service.h"
#include "services/logger_service.h"
#include "services/preferences_store.h"
#include "translation_files.h"

using namespace nrvn;

namespace {
const QString kTag = QStringLiteral("Localization Service");
}

class LocalizationServiceTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_prefsDir = std::make_unique<QTemporaryDir>();
        m_prefs = std::make_unique<PreferencesStore>(m_prefsDir->filePath("prefs.ini"));
        m_logger = std::make_unique<LoggerService>();
        m_recorder = std::make_unique<testing::LogRecorder>(*m_logger);
        m_files = std::make_unique<testing::TranslationFiles>();
        // English is the only file, so choosing any other language leaves nothing to load.
        m_files->write("en", R"({"info": {"ipAddress": "IP address"}})");
    }

    void initLogsOneSuccessLine() {
        auto service = make();
        // Setting the system locale before init makes start-up choose en when no preference is
        // saved.
        service->localization().setSystemLocale(Locale("en", "US"));
        QCoro::waitFor(service->init());
        QCOMPARE(m_recorder->lines.size(), 1);
        QCOMPARE(m_recorder->lines[0].message, QStringLiteral("✅ Localization Service initialized"));
        QCOMPARE(m_recorder->lines[0].tag, kTag);
        QCOMPARE(m_recorder->lines[0].level, LogLevel::success);
        QVERIFY(!service->loadError());
        QCOMPARE(service->localization().translate("info.ipAddress"), QStringLiteral("IP address"));
    }

    // Catalan is saved but has no file. The locale still switches to ca, and lookups return the
    // bare key. The error is kept and announced once, and a warning line comes before the success
    // line.
    void aMissingCatalanFileShowsKeysAndKeepsTheError() {
        QVERIFY(QCoro::waitFor(m_prefs->setString("locale", "ca")));
        auto service = make();
        QSignalSpy errors(service.get(), &LocalizationService::loadErrorChanged);
        QCoro::waitFor(service->init());

        QCOMPARE(service->localization().currentLocale(), Locale("ca"));
        QCOMPARE(service->localization().translate("info.ipAddress"), QStringLiteral("info.ipAddress"));
        // The message quotes the file path that was tried, followed by the system's reason.
        const QString error = "Unable to load asset: \"" + m_files->pathOf("ca") + "\" (No such file or directory)";
        QCOMPARE(service->loadError(), std::optional<QString>(error));
        QCOMPARE(service->loadErrorText(), error);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(m_recorder->messagesWithTag(kTag),
                 QStringList({"⚠️ Translation load error: " + error, "✅ Localization Service initialized"}));
        QCOMPARE(m_recorder->lines[0].level, LogLevel::warning);
    }

    void aLaterFailureReplacesTheErrorAndSuccessNeverClearsIt() {
        // This file holds a JSON array rather than an object, so loading fr fails. The later
        // switch to en loads its texts but leaves the fr error in place.
        m_files->write("fr", "[]");
        QVERIFY(QCoro::waitFor(m_prefs->setString("locale", "ca")));
        auto service = make();
        QCoro::waitFor(service->init());
        QCoro::waitFor(service->localization().setLocale(Locale("fr")));
        QVERIFY(service->loadError()->contains(m_files->pathOf("fr")));
        QCoro::waitFor(service->localization().setLocale(Locale("en")));
        QVERIFY(service->loadError()->contains(m_files->pathOf("fr")));
        QCOMPARE(service->localization().translate("info.ipAddress"), QStringLiteral("IP address"));
    }

    void aFacilityThatCannotStartIsLoggedNotThrown() {
        // An empty supported-locale list makes init fail. The failure becomes one error line
        // instead of an exception from the awaited task.
        LocalizationService service(*m_logger, *m_prefs, {}, Locale("en"), m_files->root());
        QCoro::waitFor(service.init());
        QCOMPARE(m_recorder->lines.size(), 1);
        // The expected text ends with a newline after the reason.
        QCOMPARE(m_recorder->lines[0].message,
                 QStringLiteral("❌ Localization Service failed to initialize: no supported locales\n"));
        QCOMPARE(m_recorder->lines[0].tag, kTag);
        QCOMPARE(m_recorder->lines[0].level, LogLevel::error);
    }

private:
    // Builds a service over the fixture's logger, preferences and translation folder. The caller
    // owns the returned service.
    std::unique_ptr<LocalizationService> make() {
        return std::make_unique<LocalizationService>(*m_logger, *m_prefs, AppLocales::supportedLocales(), Locale("en"),
                                                     m_files->root());
    }
    std::unique_ptr<QTemporaryDir> m_prefsDir;
    std::unique_ptr<PreferencesStore> m_prefs;
    std::unique_ptr<LoggerService> m_logger;
    std::unique_ptr<testing::LogRecorder> m_recorder;
    std::unique_ptr<testing::TranslationFiles> m_files;
};

QTEST_GUILESS_MAIN(LocalizationServiceTest)
#include "localization_service_test.moc"
