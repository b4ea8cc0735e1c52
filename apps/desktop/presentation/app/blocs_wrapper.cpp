#include "presentation/app/blocs_wrapper.h"

#include "core/bootstrap.h"
#include "core/error/unawaited.h"
#include "di/service_locator.h"
#include "services/auto_start_service.h"
#include "services/network_info_service.h"
#include "services/settings_service.h"
#include "services/tcp_server_service.h"
#include "services/theme_service.h"

namespace nrvn {
namespace {

template <class T>
T& service() {
    return ServiceLocator::instance().get<T>();
}

QCoro::Task<> closeAndDelete(ServerBloc* bloc) {
    co_await bloc->close();
    delete bloc;
}

}  // namespace

BlocsWrapper::BlocsWrapper(QQuickItem* parent) : QQuickItem(parent) {}

BlocsWrapper::~BlocsWrapper() {
    // Closing waits for the services; the bloc outlives the wrapper until then.
    if (m_serverBloc) {
        m_serverBloc->setParent(nullptr);
        runUnawaited(closeAndDelete(m_serverBloc));
    }
}

ServerBloc* BlocsWrapper::serverBloc() {
    if (!m_serverBloc) {
        SettingsService& settings = service<SettingsService>();
        m_serverBloc = new ServerBloc(service<TcpServerService>(), service<NetworkInfoService>(),
                                      service<AutoStartService>(), settings, settings.port(),
                                      Bootstrap::startMinimized, this);
    }
    return m_serverBloc;
}

SettingsBloc* BlocsWrapper::settingsBloc() {
    if (!m_settingsBloc) {
        m_settingsBloc = new SettingsBloc(service<SettingsService>(), service<ThemeService>(), this);
        m_settingsBloc->add(OnLoadSettings{});
    }
    return m_settingsBloc;
}

}  // namespace nrvn
