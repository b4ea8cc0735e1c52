/*
 * Drives SettingsBloc through real settings and theme services backed by a temporary preferences
 * file, checking the states it emits, the preference keys it writes and what views reach through
 * its meta-object. Each test builds a fresh Fixture, whose members are constructed in declaration
 * order so each service exists before the one that takes it, and the spy counts stateChanged
 * emissions from construction on. Stores complete asynchronously, hence the QTRY_COMPARE waits on
 * preferences.
 */
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "bloc/settings/settings_bloc.h"
#include "core/app_mode_service.h"
#include "core/error/unawaited.h"
#include "property_notifications.h"
#include "services/logger_service.h"
#include "services/preferences_store.h"
#include "services/settings_service.h"
#include "services/theme_service.h"

using namespace nrvn;

namespace {

struct Fixture {
    QTemporaryDir dir;
    LoggerService logger;
    PreferencesStore prefs{dir.filePath("prefs.ini")};
    AppModeService mode{logger};  // embedded: no configuration file is written
    SettingsService settings{logger, prefs, mode};
    ThemeService theme{logger, prefs};
    SettingsBloc bloc{settings, theme};
    QSignalSpy states{&bloc, &SettingsBloc::stateChanged};
};

}  // namespace

class SettingsBlocTest : public QObject {
    Q_OBJECT
private slots:
    void loadingReplacesTheInitialSystemThemeWithTheStoredOrLight() {
        Fixture f;
        QCOMPARE(f.bloc.state(), SettingsState{});
        QCOMPARE(f.bloc.state().themeMode, ThemeMode::system);
        f.bloc.add(OnLoadSettings{});
        // An empty store yields the light theme and port 8081, and the single spied emission shows
        // loading replaced the initial state in one step.
        QCOMPARE(f.bloc.state(), (SettingsState{ThemeMode::light, 8081, false}));
        QCOMPARE(f.states.size(), 1);
    }

    void changingTheThemeEmitsOnceAndStoresOnlyWhatDiffers() {
        Fixture f;
        f.bloc.add(OnLoadSettings{});
        f.bloc.add(OnChangeTheme{ThemeMode::dark});
        QTRY_COMPARE(f.prefs.getString("theme_mode"), std::optional<QString>("dark"));
        QCOMPARE(f.bloc.state().themeMode, ThemeMode::dark);
        QCOMPARE(f.states.size(), 2);

        // Choosing the theme already shown must emit nothing; the short wait gives any queued
        // emission time to arrive before the count is checked.
        f.bloc.add(OnChangeTheme{ThemeMode::dark});
        QTest::qWait(20);
        QCOMPARE(f.states.size(), 2);
    }

    void viewsReadTheStateAndAddEventsThroughTheObject() {
        Fixture f;
        testing::PropertyNotifications notifications(&f.bloc);
        QVERIFY(QMetaObject::invokeMethod(&f.bloc, "loadSettings"));
        QCOMPARE(f.bloc.property("themeMode").toString(), QStringLiteral("light"));
        QCOMPARE(f.bloc.property("isLoading").toBool(), false);
        // Views call methods by name and pass the theme as a string, and "dark" must come back
        // through the themeMode property.
        QVERIFY(QMetaObject::invokeMethod(&f.bloc, "changeTheme", Q_ARG(QString, "dark")));
        QVERIFY(QMetaObject::invokeMethod(&f.bloc, "changePort", Q_ARG(int, 9000)));
        QCOMPARE(f.bloc.property("themeMode").toString(), QStringLiteral("dark"));
        QCOMPARE(f.bloc.property("port").toInt(), 9000);
        QCOMPARE(notifications.notified(), (QStringList{"themeMode", "themeMode", "port", "isLoading"}));
        QTRY_COMPARE(f.prefs.getInt("server_port"), std::optional<int>(9000));
    }

    void aPortIsStoredEvenWhenTheStateAlreadyShowsIt() {
        Fixture f;
        f.bloc.add(OnLoadSettings{});
        f.bloc.add(OnChangePort{8081});
        // Choosing 8081, the port already loaded, must leave server_port absent from the store and
        // add no emission.
        QTRY_COMPARE(f.prefs.getInt("server_port"), std::optional<int>());  // the same port: not rewritten
        QCOMPARE(f.states.size(), 1);
        f.bloc.add(OnChangePort{9000});
        QTRY_COMPARE(f.prefs.getInt("server_port"), std::optional<int>(9000));
        QCOMPARE(f.bloc.state().port, 9000);
    }

    void aRefusedPortReachesTheUnhandledErrorPathAfterItsEmission() {
        Fixture f;
        QSignalSpy errors(&UnhandledErrors::instance(), &UnhandledErrors::errorRaised);
        f.bloc.add(OnLoadSettings{});
        // Port 0 shows in the state first, then the store refuses it; the error reaches
        // UnhandledErrors asynchronously and nothing is stored.
        f.bloc.add(OnChangePort{0});
        QCOMPARE(f.bloc.state().port, 0);
        QTRY_COMPARE(errors.size(), 1);
        QCOMPARE(errors.first().first().toString(), "Port must be between 1 and 65535");
        QCOMPARE(f.prefs.getInt("server_port"), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(SettingsBlocTest)
#include "settings_bloc_test.moc"
