/*
 * Builds the desktop application's fixed configuration for the foundation library and registers
 * the application's services in the service locator. desktopAppConfig builds one FoundationConfig
 * on its first call and returns that same object afterwards. configureDependencies takes the
 * logger and the preferences store that the locator must already hold. It then creates each
 * service at once and passes the references that registerSingleton returns into later
 * constructors, so the order of registration follows the order of dependencies.
 */
#include "shell/di/locator.h"

#include "core/app_mode_service.h"
#include "locales/app_locales.h"
#include "services/auto_start_service.h"
#include "services/command_service.h"
#include "services/docs_service.h"
#include "services/firebase_service.h"
#include "services/firewall_service.h"
#include "services/logger_service.h"
#include "services/markdown_viewer_service.h"
#include "services/network_info_service.h"
#include "services/preferences_store.h"
#include "services/server_process_service.h"
#include "services/settings_service.h"
#include "services/tcp_server_service.h"
#include "services/theme_service.h"
#include "services/tray_service.h"
#include "services/update_service.h"
#include "services/vpn_service.h"

namespace nrvn {
namespace {

// The desktop build carries no cloud options.
class DesktopFirebaseOptionsProvider final : public FirebaseOptionsProvider {};

}  // namespace

const FoundationConfig& desktopAppConfig() {
    // A function-local static is built once, on the first call, and lives for the rest of the
    // process, so callers may keep the returned reference. The trailing {} leaves the last
    // configuration member empty.
    static const FoundationConfig config{
        std::make_shared<DesktopFirebaseOptionsProvider>(),
        AppLocales::supportedLocales(),
        Locale(QStringLiteral("en")),
        QStringLiteral("assets/translations"),
        {},
    };
    return config;
}

QCoro::Task<> configureDependencies(ServiceLocator& locator) {
    // These are read with get rather than registered here, so the foundation library's own
    // registrations must run before this function.
    auto& logger = locator.get<LoggerService>();
    auto& preferences = locator.get<PreferencesStore>();
    locator.registerSingleton(std::make_unique<MarkdownViewerService>(locator));
    locator.registerSingleton(std::make_unique<DocsService>(locator.get<RemoteConfigService>(), logger));
    locator.registerSingleton(std::make_unique<ThemeService>(logger, preferences));
    // The references kept here feed later constructors. The mode service goes to AutoStartService,
    // TcpServerService and SettingsService, commands and process go to TcpServerService, and vpn
    // goes to NetworkInfoService. Moving a registration below its first use breaks that chain.
    auto& mode = locator.registerSingleton(std::make_unique<AppModeService>(logger));
    auto& commands = locator.registerSingleton(std::make_unique<CommandService>(logger));
    auto& process = locator.registerSingleton(std::make_unique<ServerProcessService>(logger));
    locator.registerSingleton(std::make_unique<TrayService>(logger));
    locator.registerSingleton(std::make_unique<UpdateService>(logger, QStringLiteral("2.2.0")));
    auto& vpn = locator.registerSingleton(std::make_unique<VpnService>(logger));
    locator.registerSingleton(std::make_unique<NetworkInfoService>(logger, vpn));
    locator.registerSingleton(std::make_unique<AutoStartService>(logger, mode, preferences));
    locator.registerSingleton(std::make_unique<TcpServerService>(logger, commands, mode, process));
    locator.registerSingleton(std::make_unique<SettingsService>(logger, preferences, mode));
    // FirewallService receives the preferences store by address, while the other services receive
    // it by reference.
    locator.registerSingleton(std::make_unique<FirewallService>(logger, &preferences));
    // Nothing is awaited, so every registration has already happened by the time the task
    // completes.
    co_return;
}

}  // namespace nrvn
