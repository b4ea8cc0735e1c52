/*
 * Checks Localization, the facility that LocalizationService holds. It covers how a language is
 * picked at start from the saved preference and the system locale, how translate resolves dotted
 * keys and named arguments in the loaded JSON, how setLocale and selectLocale switch, signal and
 * save, and how the facility's translator answers qtTrId. Each slot gets fresh preferences and one
 * translation file per supported locale, in which app.language is that locale's own code.
 * Translating that key therefore shows which file is loaded. startIn makes a code the system
 * locale and awaits ensureInitialized, which has to finish before any lookup.
 */
#include <QCoreApplication>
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

class LocalizationTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_prefsDir = std::make_unique<QTemporaryDir>();
        m_prefs = std::make_unique<PreferencesStore>(m_prefsDir->filePath("prefs.ini"));
        m_logger = std::make_unique<LoggerService>();
        m_recorder = std::make_unique<testing::LogRecorder>(*m_logger);
        m_files = std::make_unique<testing::TranslationFiles>();
        for (const Locale& locale : AppLocales::supportedLocales())
            m_files->write(locale.toString(), R"({"app.language": ")" + locale.toString().toUtf8() + R"("})");
        m_service = std::make_unique<LocalizationService>(*m_logger, *m_prefs, AppLocales::supportedLocales(),
                                                          Locale("en"), m_files->root());
    }

    // saved is the preference written before start, with a null string meaning none. system is the
    // system locale text, and chosen is the expected locale name.
    void choosesTheLanguageAtStart_data() {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("chosen");
        // pt_BR is matched by its language to the supported pt. ja_JP has no supported match, so
        // the fallback en is chosen.
        QTest::newRow("Brazilian system") << QString() << "pt_BR" << "pt";
        QTest::newRow("Japanese system") << QString() << "ja_JP" << "en";
        QTest::newRow("Spanish system") << QString() << "es_ES" << "es";
        // An empty system text parses to an empty locale, which falls back to en.
        QTest::newRow("C system") << QString() << "" << "en";
        // A saved choice beats the system locale, and a saved zh_CN is reduced to zh. A saved but
        // unsupported ja falls back to en, not to the system's fr.
        QTest::newRow("saved German wins") << "de" << "fr_FR" << "de";
        QTest::newRow("saved with a country") << "zh_CN" << "en_US" << "zh";
        QTest::newRow("saved unsupported") << "ja" << "fr_FR" << "en";
    }
    void choosesTheLanguageAtStart() {
        QFETCH(QString, saved);
        QFETCH(QString, system);
        QFETCH(QString, chosen);
        if (!saved.isNull()) QVERIFY(QCoro::waitFor(m_prefs->setString("locale", saved)));
        Localization& localization = m_service->localization();
        localization.setSystemLocale(Locale::fromString(system));
        QCoro::waitFor(localization.ensureInitialized());
        QCOMPARE(localization.localeName(), chosen);
        // Each file's app.language text equals its code, so this proves the chosen file was read.
        QCOMPARE(localization.translate("app.language"), chosen);
        // Start-up never writes the choice.
        QCOMPARE(m_prefs->getString("locale"), saved.isNull() ? std::nullopt : std::optional<QString>(saved));
    }

    void looksKeysUp_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        // A member named with the whole dotted key wins over the same path through nested objects.
        const QByteArray both = R"({"info.ipAddress": "exact", "info": {"ipAddress": "nested"}})";
        QTest::newRow("exact member wins") << both << "info.ipAddress" << "exact";
        QTest::newRow("nested") << QByteArray(R"({"info": {"ipAddress": "nested"}})") << "info.ipAddress"
                                << "nested";
        QTest::newRow("deeper") << QByteArray(R"({"a": {"b": {"c": "deep"}}})") << "a.b.c" << "deep";
        // Inside a, a member literally named b.c satisfies the rest of the key.
        QTest::newRow("dotted member inside") << QByteArray(R"({"a": {"b.c": "inner"}})") << "a.b.c" << "inner";
        // Missing keys, non-string values and objects all translate to the key itself.
        QTest::newRow("missing") << both << "info.macAddress" << "info.macAddress";
        QTest::newRow("not a text") << QByteArray(R"({"info": {"ipAddress": 3}})") << "info.ipAddress"
                                    << "info.ipAddress";
        QTest::newRow("object, not a text") << both << "info" << "info";
    }
    void looksKeysUp() {
        QFETCH(QByteArray, json);
        QFETCH(QString, key);
        QFETCH(QString, text);
        m_files->write("en", json);
        Localization& localization = startIn("en");
        QCOMPARE(localization.translate(key), text);
    }

    void replacesNamedArguments() {
        // Every {version} occurrence is replaced. Without arguments the placeholders stay as they
        // are, and a missing key returns the bare key even when arguments are given.
        m_files->write("en", R"json({"update": {"currentVersion": "Current version: {version} ({version})"}})json");
        Localization& localization = startIn("en");
        QCOMPARE(localization.translate("update.currentVersion", {{"version", "2.2.0"}}),
                 QStringLiteral("Current version: 2.2.0 (2.2.0)"));
        QCOMPARE(localization.translate("update.currentVersion"), QStringLiteral("Current version: {version} ({version})"));
        QCOMPARE(localization.translate("update.missing", {{"version", "2.2.0"}}), QStringLiteral("update.missing"));
    }

    // Switching to another supported language loads its file, emits localeChanged once and saves
    // the code under the locale preference.
    void pickingALanguageLoadsSignalsAndSaves() {
        Localization& localization = startIn("en");
        QSignalSpy changed(&localization, &Localization::localeChanged);
        QCoro::waitFor(localization.setLocale(Locale("es")));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(localization.currentLocale(), Locale("es"));
        QCOMPARE(localization.translate("app.language"), QStringLiteral("es"));
        QCOMPARE(m_prefs->getString("locale"), std::optional<QString>("es"));
    }

    void viewsCanPickALanguageWithoutAwaiting() {
        Localization& localization = startIn("en");
        QSignalSpy changed(&localization, &Localization::localeChanged);
        // selectLocale takes a code string and starts the switch without giving back a task. The
        // test therefore polls with QTRY_COMPARE until the name changes.
        localization.selectLocale("hi");
        QTRY_COMPARE(localization.localeName(), QStringLiteral("hi"));
        QCOMPARE(changed.size(), 1);
    }

    void pickingTheCurrentLanguageDoesNothing() {
        // Setting the locale already in use does not reload, signal, log or save. Had it reloaded,
        // the removed de file would have produced a load error.
        Localization& localization = startIn("de");
        // Without a reload the missing file goes unnoticed.
        m_files->remove("de");
        // Clearing the start-up lines makes any line logged by the repeated setLocale visible.
        m_recorder->clear();
        QSignalSpy changed(&localization, &Localization::localeChanged);
        QCoro::waitFor(localization.setLocale(Locale("de")));
        QCOMPARE(changed.size(), 0);
        QVERIFY(m_recorder->lines.isEmpty());
        QVERIFY(!m_service->loadError());
        QVERIFY(!m_prefs->contains("locale"));
        QCOMPARE(localization.translate("app.language"), QStringLiteral("de"));
    }

    void unsupportedLocalesAreIgnored() {
        Localization& localization = startIn("en");
        QSignalSpy changed(&localization, &Localization::localeChanged);
        // es_ES is not a supported entry even though es is, so setLocale ignores it. The start-up
        // choice, by contrast, maps a system locale to its language.
        QCoro::waitFor(localization.setLocale(Locale("es", "ES")));
        QCoro::waitFor(localization.setLocale(Locale("ja")));
        QCOMPARE(changed.size(), 0);
        QCOMPARE(localization.localeName(), QStringLiteral("en"));
        QVERIFY(!m_prefs->contains("locale"));
    }

    void theTranslatorAnswersIdsFromTheCurrentLanguage() {
        m_files->write("fr", R"({"info": {"ipAddress": "Adresse IP"}})");
        Localization& localization = startIn("fr");
        // Once installed, qtTrId looks ids up in the current language's file, and unknown ids come
        // back unchanged.
        QVERIFY(QCoreApplication::installTranslator(&localization.translator()));
        QCOMPARE(qtTrId("info.ipAddress"), QStringLiteral("Adresse IP"));
        QCOMPARE(qtTrId("info.unknown"), QStringLiteral("info.unknown"));
        // Texts with a context are Qt's own and left to Qt's translators.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "info.ipAddress"), QStringLiteral("info.ipAddress"));
        // The en file has no info.ipAddress, so after the switch the id comes back as itself. This
        // shows the translator follows the current language.
        QCoro::waitFor(localization.setLocale(Locale("en")));
        QCOMPARE(qtTrId("info.ipAddress"), QStringLiteral("info.ipAddress"));
        // Removing the translator keeps the application from holding one that belongs to this
        // slot's service.
        QVERIFY(QCoreApplication::removeTranslator(&localization.translator()));
    }

private:
    // With no saved preference, the given code becomes the chosen locale when it is supported.
    Localization& startIn(const QString& code) {
        Localization& localization = m_service->localization();
        localization.setSystemLocale(Locale(code));
        QCoro::waitFor(localization.ensureInitialized());
        return localization;
    }

    std::unique_ptr<QTemporaryDir> m_prefsDir;
    std::unique_ptr<PreferencesStore> m_prefs;
    std::unique_ptr<LoggerService> m_logger;
    std::unique_ptr<testing::LogRecorder> m_recorder;
    std::unique_ptr<testing::TranslationFiles> m_files;
    std::unique_ptr<LocalizationService> m_service;
};

QTEST_GUILESS_MAIN(LocalizationTest)
#include "localization_test.moc"
