/*
 * Starts the application's services one after another, each awaited before the next begins. The
 * logger comes first and outside any guard, since every other step reports its failure through it.
 * Each remaining step runs under _safeInit, so a throwing init is logged and the sequence moves
 * on. The order matters: AppModeService is initialised before the services that ask which mode is
 * in force, such as TcpServerService.
 */
#include "services/startup_service.h"

#include <exception>

#include "core/app_mode_service.h"
#include "di/service_locator.h"
#include "services/auto_start_service.h"
#include "services/command_service.h"
#include "services/firebase_service.h"
#include "services/guides_service.h"
#include "services/localization_service.h"
#include "services/logger_service.h"
#include "services/network_info_service.h"
#include "services/settings_service.h"
#include "services/tcp_server_service.h"
#include "services/theme_service.h"
#include "services/tray_service.h"
#include "services/update_service.h"
#include "services/vpn_service.h"

namespace nrvn {
namespace {

constexpr auto kTag = "StartupService";

// One step: look the service up and await its init.
template <class T>
std::function<QCoro::Task<>()> initOf() {
    // The lambda captures nothing. The service is located when the step runs, not when the list of
    // steps is built.
    return []() -> QCoro::Task<> { co_await locate<T>().init(); };
}

// The two share one guarded step, so if the remote config init throws, the guides' init is skipped
// while the later steps still run.
QCoro::Task<> initRemoteConfigAndGuides() {
    co_await locate<RemoteConfigService>().init();
    co_await locate<GuidesService>().init();
}

}  // namespace

QCoro::Task<> StartupService::init() {
    LoggerService& logger = locate<LoggerService>();
    // Not guarded. If the logger's init throws, this init ends here and no other service is
    // started.
    co_await logger.init();
    logger.log(QStringLiteral("🚀 Initializing services..."), kTag, LogLevel::info);

    const std::function<QCoro::Task<>()> steps[] = {
        initOf<FirebaseService>(),             // _initFirebaseCore
        initOf<FirebaseCrashlyticsService>(),  // _initFirebaseCrashlytics
        initRemoteConfigAndGuides,             // _initRemoteConfig
        initOf<LocalizationService>(),         // _initLocalizationService
        initOf<SettingsService>(),             // _initSettingsService
        initOf<AppModeService>(),              // _initAppModeService: decides the mode for what follows
        initOf<ThemeService>(),                // _initThemeService
        initOf<VpnService>(),                  // _initVpnService
        initOf<NetworkInfoService>(),          // _initNetworkInfoService
        initOf<CommandService>(),              // _initCommandService
        initOf<TcpServerService>(),            // _initTcpServerService
        initOf<TrayService>(),                 // _initTrayService
        initOf<AutoStartService>(),            // _initAutoStartService
        initOf<UpdateService>(),               // _initUpdateService
    };
    // Strictly sequential: a step starts only after the previous one finished or its failure was
    // logged.
    for (const auto& step : steps) co_await _safeInit(logger, step);

    logger.log(QStringLiteral("🎉 All services initialized"), kTag, LogLevel::success);
}

QCoro::Task<> StartupService::_safeInit(LoggerService& logger, std::function<QCoro::Task<>()> step) {
    QString failure;
    // A task that threw rethrows at this co_await, so the error surfaces here. Both standard
    // exceptions and any other thrown value are caught, the latter logged as "unknown error".
    try {
        co_await step();
        co_return;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    // C++ exceptions carry no stack trace; the line keeps its shape with an empty one.
    logger.log(QStringLiteral("❌ Error initializing: %1\n").arg(failure), kTag, LogLevel::error);
}

}  // namespace nrvn
