/*
 * Builds a ServerBloc over real services for tests, in two forms. ServerBlocFixture owns every
 * service as a member and depends on declaration order: the temporary directory comes first, HOME
 * and PATH are saved and redirected before any service is built, and the Restore member is
 * declared last so it is destroyed first and puts them back. StandaloneServerBlocFixture is
 * compiled only when NRVN_SERVER_BIN is defined. It lays out an application directory with a copy
 * of the server, points environment variables into the temporary tree and registers the services
 * in the ServiceLocator singleton. When destroyed it closes the bloc, kills leftover servers,
 * resets the locator and restores the environment.
 */
#pragma once

// The server bloc with the real services: in embedded mode with a temporary
// HOME and preferences file, a made-up interface list and an empty PATH for
// the network monitor (no route), the in-process server; or in standalone
// mode with the real nrvn-server.

#include <unistd.h>

#include <csignal>
#include <memory>

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include "bloc/server/server_bloc.h"
#include "core/app_mode_service.h"
#include "di/service_locator.h"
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
    // The bloc is declared after every service, and members initialize in declaration order, so
    // every service it takes already exists. Its starting port is read from settings over the
    // fresh temporary preferences file.
    explicit ServerBlocFixture(bool startMinimized = false)
        : bloc(server, network, autoStart, settings, firewall, settings.port(), startMinimized) {}
    // The destructor body runs before any member is destroyed, so the asynchronous close finishes
    // while all the services the bloc uses still exist.
    ~ServerBlocFixture() { QCoro::waitFor(bloc.close()); }

    QTemporaryDir dir;
    // Both are read before envSet changes them, and Restore writes them back.
    QByteArray savedHome = qgetenv("HOME"), savedPath = qgetenv("PATH");
    // This comma expression only runs both qputenv calls during member initialization, ahead of
    // every service below. The stored bool is the result of the second call.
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
    FirewallService firewall{logger, &prefs, dir.filePath("root")};
    ServerBloc bloc;
    // Records every stateChanged from construction on, so tests can count emissions or clear them
    // before a step.
    QSignalSpy states{&bloc, &ServerBloc::stateChanged};
    // Because it is the last member, it is destroyed before the services and after the destructor
    // body has closed the bloc.
    struct Restore {
        ServerBlocFixture* f;
        ~Restore() {
            qputenv("HOME", f->savedHome);
            qputenv("PATH", f->savedPath);
        }
    } restore{this};
};

// Standalone mode: an application directory holding a copy of the real
// nrvn-server and the mode marker, a temporary HOME, runtime and unit
// directories, a fake pkexec first on PATH (it refuses, so no unit is
// installed and servers start as detached processes), the
// services in the registry where the server service looks them up, short
// timings. NRVN_SERVER_BIN names the server to copy.
#ifdef NRVN_SERVER_BIN
struct StandaloneServerBlocFixture {
    // Files and environment are prepared before any service is registered, so mode->init() and the
    // services run with them in place.
    StandaloneServerBlocFixture() {
        const QString app = appDir();
        QDir().mkpath(app);
        // The copy's path starts with appDir(), which lets the pgrep pattern in the destructor and
        // in the tests find every server started from here.
        QFile::copy(QStringLiteral(NRVN_SERVER_BIN), app + "/nrvn-server");
        // The package's service helper; the fake pkexec never runs it.
        QFile helper(app + "/norvane-install-service");
        helper.open(QIODevice::WriteOnly);
        helper.write("#!/bin/sh\nexit 1\n");
        helper.close();
        // Made executable. Its body only exits 1.
        helper.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
        // The fake pkexec appends its arguments as one line to pkexec-calls and exits 126, so
        // tests count the lines to see how often authorisation was asked.
        writeScript("pkexec", QStringLiteral("echo \"$*\" >> '%1'\nexit 126\n").arg(dir.filePath("pkexec-calls")));
        QFile marker(app + "/standalone.mode");
        marker.open(QIODevice::WriteOnly);
        marker.close();
        // Each variable's earlier value, or its absence, is saved before any of them is changed,
        // and the destructor restores them all.
        for (const char* name : {"HOME", "PATH", "NORVANE_APP_DIR", "NORVANE_SYSTEMD_UNIT_DIR", "PROGRAMDATA",
                                 "XDG_RUNTIME_DIR", "NORVANE_SERVICE_RUNTIME_DIR"}) {
            saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        }
        qputenv("HOME", dir.filePath("home").toUtf8());
        // The fake pkexec's directory comes before the system directories, so it is found first.
        qputenv("PATH", (dir.filePath("bin") + ":/usr/bin:/bin").toUtf8());
        qputenv("NORVANE_APP_DIR", app.toUtf8());
        qputenv("NORVANE_SYSTEMD_UNIT_DIR", dir.filePath("units").toUtf8());
        qunsetenv("PROGRAMDATA");
        QDir().mkpath(dir.filePath("runtime"));
        qputenv("XDG_RUNTIME_DIR", dir.filePath("runtime").toUtf8());
        qputenv("NORVANE_SERVICE_RUNTIME_DIR", dir.filePath("service-run").toUtf8());

        ServiceLocator& locator = ServiceLocator::instance();
        // Clears whatever an earlier test registered, so the registrations below are the only
        // ones.
        locator.reset();
        logger = &locator.registerSingleton(std::make_unique<LoggerService>());
        prefs = &locator.registerSingleton(std::make_unique<PreferencesStore>(dir.filePath("prefs.ini")));
        mode = &locator.registerSingleton(std::make_unique<AppModeService>(*logger));
        // Awaited at once, before the services that take the mode are registered.
        QCoro::waitFor(mode->init());
        auto& commands = locator.registerSingleton(std::make_unique<CommandService>(*logger));
        process = &locator.registerSingleton(std::make_unique<ServerProcessService>(*logger));
        StandaloneServerOptions options;
        // Short poll and stop timings keep the waits brief. One test replaces these options and
        // adds its own stopWait.
        options.poll = std::chrono::milliseconds(50);
        options.stopConnectTimeout = std::chrono::milliseconds(1000);
        options.stopRequestLinger = std::chrono::milliseconds(50);
        process->setOptions(options);
        autoStart = &locator.registerSingleton(std::make_unique<AutoStartService>(*logger, *mode, *prefs));
        autoStart->setTrustedOwner(::geteuid());
        server = &locator.registerSingleton(std::make_unique<TcpServerService>(*logger, commands, *mode, *process));
        settings = &locator.registerSingleton(std::make_unique<SettingsService>(*logger, *prefs, *mode));
        // An empty interface list, unlike the embedded fixture's single interface.
        interfaces = std::make_shared<FixedNetworkInterfaces>(QList<NetworkInterfaceEntry>{});
        vpn = std::make_unique<VpnService>(*logger, interfaces);
        network = std::make_unique<NetworkInfoService>(*logger, *vpn, interfaces, dir.filePath("sys"));
        // No firewall in this tree.
        firewall = std::make_unique<FirewallService>(*logger, prefs, dir.filePath("root"));
        bloc = std::make_unique<ServerBloc>(*server, *network, *autoStart, *settings, *firewall, settings->port(),
                                            false);
        // A 1 ms pause keeps port-change restarts quick.
        bloc->setPortChangePause(std::chrono::milliseconds(1));
    }
    ~StandaloneServerBlocFixture() {
        // The bloc is closed first, and the services held outside the locator are released before
        // the leftover processes are killed and the locator is reset.
        if (bloc) QCoro::waitFor(bloc->close());
        bloc.reset();
        firewall.reset();
        network.reset();
        vpn.reset();
        // Whatever the test left running from this application directory.
        QProcess pgrep;
        // -f matches against the whole command line. The ^ anchors it to the copied binary's path,
        // so only servers started from this fixture's directory match.
        pgrep.start("/usr/bin/pgrep", {"-f", "^" + appDir() + "/nrvn-server"});
        pgrep.waitForFinished();
        // pgrep prints one pid per line. Blank lines are skipped and each remaining pid gets
        // SIGKILL.
        for (const QByteArray& pid : pgrep.readAllStandardOutput().split('\n')) {
            if (!pid.trimmed().isEmpty()) ::kill(pid.trimmed().toInt(), SIGKILL);
        }
        // Restored in saved order. A variable that was unset before is unset again rather than
        // left empty.
        ServiceLocator::instance().reset();
        for (const auto& [name, value] : saved) {
            if (value) {
                qputenv(name, *value);
            } else {
                qunsetenv(name);
            }
        }
    }

    // Every path the fixture makes lives under dir and goes with it.
    QString appDir() const { return dir.filePath("app"); }
    // Scripts go into the bin directory that PATH lists first, so a script named like a system
    // tool replaces it for the code under test.
    void writeScript(const QString& name, const QString& body) {
        QDir().mkpath(dir.filePath("bin"));
        QFile f(dir.filePath("bin/" + name));
        f.open(QIODevice::WriteOnly);
        f.write(("#!/bin/sh\n" + body).toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QTemporaryDir dir;
    QList<std::pair<const char*, std::optional<QByteArray>>> saved;
    LoggerService* logger = nullptr;
    PreferencesStore* prefs = nullptr;
    AppModeService* mode = nullptr;
    ServerProcessService* process = nullptr;
    AutoStartService* autoStart = nullptr;
    TcpServerService* server = nullptr;
    SettingsService* settings = nullptr;
    std::shared_ptr<FixedNetworkInterfaces> interfaces;
    std::unique_ptr<VpnService> vpn;
    std::unique_ptr<NetworkInfoService> network;
    std::unique_ptr<FirewallService> firewall;
    std::unique_ptr<ServerBloc> bloc;
};
#endif

}  // namespace nrvn::testing

