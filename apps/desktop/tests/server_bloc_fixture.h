#pragma once

// The server bloc with the real services in embedded mode: a temporary HOME
// and preferences file, a made-up interface list and an empty PATH for the
// network monitor (no route), the in-process server.

#include <QSignalSpy>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include "bloc/server/server_bloc.h"
#include "core/app_mode_service.h"
#include "services/auto_start_service.h"
#include "services/command_service.h"
#include "services/firewall_service.h"
#include "services/logger_service.h"
#include "services/network_info_service.h"
#include "services/network_interfaces.h"
#include "services/preferences_store.h"
#include "services/server_process_service.h"
#include "services/settings_service.h"
#include "services/tcp_server_service.h"
#include "services/vpn_service.h"

namespace nrvn::testing {

struct ServerBlocFixture {
    explicit ServerBlocFixture(bool startMinimized = false)
        : bloc(server, network, autoStart, settings, firewall, settings.port(), startMinimized) {}
    ~ServerBlocFixture() { QCoro::waitFor(bloc.close()); }

    QTemporaryDir dir;
    QByteArray savedHome = qgetenv("HOME"), savedPath = qgetenv("PATH");
    bool envSet = (qputenv("HOME", dir.filePath("home").toUtf8()), qputenv("PATH", dir.filePath("empty").toUtf8()));
    LoggerService logger;
    PreferencesStore prefs{dir.filePath("prefs.ini")};
    AppModeService mode{logger};
    CommandService commands{logger};
    ServerProcessService process{logger};
    TcpServerService server{logger, commands, mode, process};
    std::shared_ptr<FixedNetworkInterfaces> interfaces =
        std::make_shared<FixedNetworkInterfaces>(QList<NetworkInterfaceEntry>{{"wlp2s0", {QHostAddress("10.0.0.5")}}});
    VpnService vpn{logger, interfaces};
    NetworkInfoService network{logger, vpn, interfaces, dir.filePath("sys")};
    AutoStartService autoStart{logger, mode, prefs};
    SettingsService settings{logger, prefs, mode};
    // No firewall unless a test writes one into this tree.
    FirewallService firewall{logger, dir.filePath("root")};
    ServerBloc bloc;
    QSignalSpy states{&bloc, &ServerBloc::stateChanged};
    struct Restore {
        ServerBlocFixture* f;
        ~Restore() {
            qputenv("HOME", f->savedHome);
            qputenv("PATH", f->savedPath);
        }
    } restore{this};
};

}  // namespace nrvn::testing

