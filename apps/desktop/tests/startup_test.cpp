// Start-up: the registry's contents, StartupService's order and its guard,
// the blocs' provider, and the error handler before and after the logger.
// Every root points into a temporary tree; PATH holds no programs.

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include "bloc/settings/settings_bloc.h"
#include "core/app_mode_service.h"
#include "shell/di/locator.h"
#include "shell/error/error_handler.h"
#include "di/foundation_module.h"
#include "log_recorder.h"
#include "presentation/app/blocs_wrapper.h"
#include "scoped_env.h"
#include "services/logger_service.h"
#include "services/preferences_store.h"
#include "services/startup_service.h"
#include "services/tcp_server_service.h"
#include "services/tray_service.h"

using namespace nrvn;
using namespace nrvn::testing;

namespace {

// Each Sandbox gives one test a temporary directory tree. Its home, PATH and app directory are
// paths inside it, and the base URL is a loopback port. The locator is cleared on the way in and
// on the way out, so no service from an earlier test is reused and none outlives this one. Because
// dir is declared before env, env is destroyed first.
struct Sandbox {
    Sandbox() {
        env.set("HOME", dir.filePath("home").toUtf8());
        // The bin directory is never created, so any service that looks for an external program on
        // PATH finds none.
        env.set("PATH", dir.filePath("bin").toUtf8());
        env.set("NORVANE_APP_DIR", dir.filePath("app").toUtf8());
        env.set("NORVANE_BASE_URL", "http://127.0.0.1:9");  // nothing answers: the update check fails fast
        // Reset before anything registers, in case a previous test left services in the
        // process-wide registry.
        ServiceLocator::instance().reset();
    }
    ~Sandbox() { ServiceLocator::instance().reset(); }

    // Registers services with the same calls and order as the application's start-up, foundation
    // services first. The only change is that preferences live in the temporary tree rather than
    // the user's.
    QCoro::Task<> registerAll() {
        FoundationConfig config = desktopAppConfig();
        config.preferencesPath = dir.filePath("prefs.ini");
        co_await configureFoundationDependencies(config);
        co_await configureDependencies();
    }

    QTemporaryDir dir;
    ScopedEnv env;
};

}  // namespace

class StartupTest : public QObject {
    Q_OBJECT
private slots:
    // Registration is checked first. The recorder is attached to the registered logger before init
    // runs, so the very first start-up line is captured.
    void everyServiceStartsInOrder() {
        Sandbox sandbox;
        QCoro::waitFor(sandbox.registerAll());
        auto& locator = ServiceLocator::instance();
        QVERIFY(locator.isRegistered<TrayService>());
        QVERIFY(locator.isRegistered<TcpServerService>());
        LogRecorder log(locator.get<LoggerService>());

        QCoro::waitFor(StartupService::init());
        const QStringList lines = log.messages();
        QCOMPARE(lines.first(), QStringLiteral("✅ Logger Service initialized"));
        QCOMPARE(lines.at(1), QStringLiteral("🚀 Initializing services..."));
        QCOMPARE(lines.last(), QStringLiteral("🎉 All services initialized"));
        // The services' own lines come in the order of the steps.
        const QStringList tags = {"Firebase Service", "Firebase Crashlytics Service", "RemoteConfigService",
                                  "GuidesService", "Localization Service", "SettingsService", "AppModeService",
                                  "ThemeService", "VpnService", "NetworkInfoService", "CommandService",
                                  "TcpServerService", "TrayService", "AutoStartService", "UpdateService"};
        // Each tag's first line must come after the previous tag's first line. A tag that never
        // appears leaves at at -1, which is never greater than previous, so a missing step fails
        // the check too, including the first tag.
        qsizetype previous = -1;
        for (const QString& tag : tags) {
            qsizetype at = -1;
            for (qsizetype i = 0; i < log.lines.size(); ++i)
                if (log.lines[i].tag == tag) {
                    at = i;
                    break;
                }
            QVERIFY2(at > previous, qPrintable(tag));
            previous = at;
        }
        // No step failed, since _safeInit logs this prefix for any step that throws.
        QVERIFY(!lines.join('\n').contains(QStringLiteral("❌ Error initializing")));
    }

    // Calls _safeInit directly with a bare logger and no registry. The first step throws, and the
    // second must still run.
    void aFailingStepIsLoggedAndTheNextOneRuns() {
        LoggerService logger;
        LogRecorder log(logger);
        bool later = false;
        QCoro::waitFor(StartupService::_safeInit(
            logger, []() -> QCoro::Task<> { throw std::runtime_error("settings unreadable"); co_return; }));
        QCoro::waitFor(StartupService::_safeInit(logger, [&later]() -> QCoro::Task<> {
            later = true;
            co_return;
        }));
        QVERIFY(later);
        // Only the failing step logs anything. The error line carries the exception text plus a
        // trailing newline.
        QCOMPARE(log.lines.size(), 1);
        QCOMPARE(log.lines[0].message, QStringLiteral("❌ Error initializing: settings unreadable\n"));
        QCOMPARE(log.lines[0].tag, QStringLiteral("StartupService"));
        QCOMPARE(log.lines[0].level, LogLevel::error);
    }

    // The wrapper creates each bloc lazily and caches it. Full start-up runs first so the blocs
    // can locate their services.
    void theProviderMakesEachBlocOnceAndLoadsTheSettings() {
        Sandbox sandbox;
        QCoro::waitFor(sandbox.registerAll());
        QCoro::waitFor(StartupService::init());
        auto wrapper = std::make_unique<BlocsWrapper>();
        auto* settings = wrapper->settingsBloc();
        QCOMPARE(wrapper->settingsBloc(), settings);
        QVERIFY(!settings->state().isLoading);  // OnLoadSettings was added at once
        auto* server = wrapper->serverBloc();
        QCOMPARE(wrapper->serverBloc(), server);
        // 8081 is the port used when the temporary preferences file holds no stored value.
        QCOMPARE(server->state().port, 8081);  // nothing stored
        // Destroying the wrapper starts closing the server bloc asynchronously. The wait lets that
        // finish before the Sandbox clears the registry.
        wrapper.reset();
        // Closing the server bloc finishes after the wrapper has gone.
        QTest::qWait(50);
    }

    // ErrorHandler is a single shared instance. Messages are only forwarded to a logger after
    // setLogger is called, so the first message is dropped from the log.
    void unhandledErrorsArePrintedThenLogged() {
        ErrorHandler& handler = ErrorHandler::instance();
        LoggerService logger;
        LogRecorder log(logger);
        handler.handleError(QStringLiteral("before"));
        QVERIFY(log.lines.isEmpty());
        handler.setLogger(&logger);
        handler.handleError(QStringLiteral("boom"), QStringLiteral("#0 somewhere"));
        handler.handleError(QStringLiteral("no trace"));
        // Detached again before the local logger is destroyed, so later tests don't write through
        // a dangling pointer.
        handler.setLogger(nullptr);
        QCOMPARE(log.lines.size(), 2);
        QCOMPARE(log.lines[0].message, QStringLiteral("❌ Unhandled error: boom\n#0 somewhere"));
        QCOMPARE(log.lines[0].tag, QStringLiteral("ErrorHandler"));
        QCOMPARE(log.lines[0].level, LogLevel::error);
        // When no trace is given, the logged message ends with a "null" line.
        QCOMPARE(log.lines[1].message, QStringLiteral("❌ Unhandled error: no trace\nnull"));
    }
};

// QTEST_MAIN with QApplication included gives a widget application, which the tray service
// registered in the first test may need.
QTEST_MAIN(StartupTest)
#include "startup_test.moc"
