/*
 * Checks ThemeService against a real preferences file in a temporary directory: init logs exactly
 * one success line, the mode is read from the "theme_mode" text, and setThemeMode writes and logs
 * only when the chosen mode differs from the one read. Each data row seeds the file before the
 * service is built, because the mode is read at construction. The result is then read back through
 * a second PreferencesStore on the same path.
 */
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include "log_recorder.h"
#include "services/logger_service.h"
#include "services/preferences_store.h"
#include "services/theme_service.h"

using namespace nrvn;
using nrvn::testing::LogRecorder;

// Lets ThemeMode serve as a QTest data column and QFETCH type.
Q_DECLARE_METATYPE(nrvn::ThemeMode)

class ThemeServiceTest : public QObject {
    Q_OBJECT
private slots:
    void initLogsOneSuccessLine() {
        QTemporaryDir dir;
        PreferencesStore store(dir.filePath("preferences.ini"));
        LoggerService logger;
        LogRecorder log(logger);
        ThemeService theme(logger, store);
        // waitFor runs the event loop until the init task finishes, so the log is complete before
        // it is compared.
        QCoro::waitFor(theme.init());
        QCOMPARE(log.messages(), QStringList{"✅ ThemeService initialized"});
        QCOMPARE(log.lines[0].tag, QString("ThemeService"));
        QCOMPARE(log.lines[0].level, LogLevel::success);
    }

    // Each row gives the stored text, the mode it should read as, the mode chosen, and the text
    // expected in the file afterwards, where an empty string means the key is still absent.
    void setThemeModeStoresOnlyARealChange_data() {
        QTest::addColumn<QString>("stored");  // empty: absent
        QTest::addColumn<ThemeMode>("readAs");
        QTest::addColumn<ThemeMode>("chosen");
        QTest::addColumn<QString>("storedAfter");

        QTest::newRow("absent reads light, light writes nothing") << "" << ThemeMode::light << ThemeMode::light << "";
        QTest::newRow("absent, choose system") << "" << ThemeMode::light << ThemeMode::system << "system";
        QTest::newRow("absent, choose dark") << "" << ThemeMode::light << ThemeMode::dark << "dark";
        QTest::newRow("dark, choose dark") << "dark" << ThemeMode::dark << ThemeMode::dark << "dark";
        QTest::newRow("dark, choose light") << "dark" << ThemeMode::dark << ThemeMode::light << "light";
        QTest::newRow("system, choose dark") << "system" << ThemeMode::system << ThemeMode::dark << "dark";
        // "Dark" is not matched, so it reads as light; choosing light is then no change, so the
        // odd text stays in the file untouched.
        QTest::newRow("wrong case reads light") << "Dark" << ThemeMode::light << ThemeMode::light << "Dark";
        QTest::newRow("unknown text reads light") << "sepia" << ThemeMode::light << ThemeMode::dark << "dark";
    }
    void setThemeModeStoresOnlyARealChange() {
        QFETCH(QString, stored);
        QFETCH(ThemeMode, readAs);
        QFETCH(ThemeMode, chosen);
        QFETCH(QString, storedAfter);

        QTemporaryDir dir;
        PreferencesStore store(dir.filePath("preferences.ini"));
        // Only a non-empty text is written, so the empty rows really have no key.
        if (!stored.isEmpty()) QVERIFY(QCoro::waitFor(store.setString("theme_mode", stored)));
        LoggerService logger;
        LogRecorder log(logger);
        ThemeService theme(logger, store);

        QCOMPARE(nameOf(theme.themeMode()), nameOf(readAs));
        QVERIFY(QCoro::waitFor(theme.setThemeMode(chosen)));
        QCOMPARE(nameOf(theme.themeMode()), nameOf(chosen));
        // value_or(QString()) turns an absent key into "", matching rows whose key was never
        // written.
        QCOMPARE(PreferencesStore(store.path()).getString("theme_mode").value_or(QString()), storedAfter);
        // No change means no log line at all, including the wrong-case row whose file keeps
        // "Dark".
        if (chosen == readAs) {
            QVERIFY(log.lines.isEmpty());
        } else {
            // The message ends in the stored text, e.g. "🎨 Theme changed to: dark".
            QCOMPARE(log.messages(), QStringList{"🎨 Theme changed to: " + storedAfter});
            QCOMPARE(log.lines[0].tag, QString("ThemeService"));
            QCOMPARE(log.lines[0].level, LogLevel::info);
        }
    }
};

QTEST_GUILESS_MAIN(ThemeServiceTest)
#include "theme_service_test.moc"
