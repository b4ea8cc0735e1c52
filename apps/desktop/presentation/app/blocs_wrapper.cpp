/*
 * Creates each bloc lazily on first access, wiring it to services from the locator with the
 * wrapper as Qt parent. On destruction the server bloc is detached and closed asynchronously,
 * deleted only once close completes; the settings bloc goes with the wrapper's children.
 */
#include "presentation/app/blocs_wrapper.h"

#include "shell/bootstrap.h"
#include "core/error/unawaited.h"
#include "di/service_locator.h"
#include "services/auto_start_service.h"
#include "services/firewall_service.h"
#include "services/network_info_service.h"
#include "services/settings_service.h"
#include "services/tcp_server_service.h"
#include "services/theme_service.h"

namespace nrvn {
namespace {

QCoro::Task<> closeAndDelete(ServerBloc* bloc) {
    co_await bloc->close();
    delete bloc;
}

}  // namespace

BlocsWrapper::BlocsWrapper(QQuickItem* parent) : QQuickItem(parent) {}

BlocsWrapper::~BlocsWrapper() {
    // Closing waits for the services; the bloc outlives the wrapper until then.
    if (m_serverBloc) {
        // Detaching keeps the item's child deletion from freeing the bloc while close is still
        // running.
        m_serverBloc->setParent(nullptr);
        // A destructor cannot await, so the close-and-delete task runs on its own, and any failure
        // reaches UnhandledErrors.
        runUnawaited(closeAndDelete(m_serverBloc));
    }
}

ServerBloc* BlocsWrapper::serverBloc() {
    if (!m_serverBloc) {
        SettingsService& settings = locate<SettingsService>();
        // The port is read from settings only here, when the bloc is first built.
        m_serverBloc = new ServerBloc(locate<TcpServerService>(), locate<NetworkInfoService>(),
                                      locate<AutoStartService>(), settings, locate<FirewallService>(),
                                      settings.port(),
                                      Bootstrap::startMinimized, this);
    }
    return m_serverBloc;
}

SettingsBloc* BlocsWrapper::settingsBloc() {
    if (!m_settingsBloc) {
        m_settingsBloc = new SettingsBloc(locate<SettingsService>(), locate<ThemeService>(), this);
        // Sent once, at creation; later accesses return the same bloc without loading again.
        m_settingsBloc->add(OnLoadSettings{});
    }
    return m_settingsBloc;
}

}  // namespace nrvn
