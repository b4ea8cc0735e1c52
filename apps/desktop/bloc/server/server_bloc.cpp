/*
 * Holds the main page's ServerState and changes it only through emitState, which drops unchanged
 * states and raises one notify signal for each property whose value moved. Events come through
 * add(), from the views' actions and from service signals subscribed in the constructor, and are
 * dispatched to handlers. Handlers that await are run unawaited, may overlap, and check a QPointer
 * afterwards because the bloc may be deleted meanwhile. close() cuts the subscriptions, stops the
 * services and then makes every later event and state a no-op.
 */
#include "bloc/server/server_bloc.h"

#include <utility>

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include "core/error/unawaited.h"
#include "services/auto_start_service.h"
#include "services/firewall_service.h"
#include "services/network_info_service.h"
#include "services/settings_service.h"
#include "services/tcp_server_service.h"

namespace nrvn {
namespace {

// Lets std::visit in add() take one lambda for each event type.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

ServerBloc::ServerBloc(TcpServerService& server, NetworkInfoService& network, AutoStartService& autoStart,
                       SettingsService& settings, FirewallService& firewall, int initialPort,
                       bool startMinimized, QObject* parent)
    : QObject(parent),
      m_server(&server),
      m_network(&network),
      m_autoStart(&autoStart),
      m_settings(&settings),
      m_firewall(&firewall) {
    qRegisterMetaType<ServerState>();
    // The state starts from the service's current status and retrying flag, so the page is right
    // before any signal arrives.
    m_state.status = server.status();
    m_state.port = initialPort;
    m_state.retrying = server.retrying();
    // Each connection is kept so that close() can cut it.
    m_subscriptions << connect(&server, &TcpServerService::statusChanged, this,
                               [this](ServerStatus s) { add(OnServerStatusChanged{s}); });
    m_subscriptions << connect(&server, &TcpServerService::retryingChanged, this,
                               [this](bool retrying) { add(OnRetryingChanged{retrying}); });
    m_subscriptions << connect(&server, &TcpServerService::logEntriesAdded, this,
                               [this](const LogEntries& entries) { add(OnLogReceived{entries}); });
    m_subscriptions << connect(&network, &NetworkInfoService::networkInfoChanged, this, [this](const NetworkInfo& i) {
        add(OnNetworkInfoChanged{i.ipAddress, i.macAddress, i.vpnInfo, i.wakeOnLan});
    });
    // A firewall switched on or off while the window is shown is noticed.
    m_subscriptions << connect(&firewall, &FirewallService::changed, this, [this] { add(OnCheckFirewall{}); });
    // The firewall is read once at start; later checks come from the firewall's change signal, a
    // running server or a port change.
    onCheckFirewall();
    runUnawaited(initialNetworkQuery());
    // On a minimized start monitoring begins when the window is first shown.
    if (!startMinimized) {
        network.startMonitoring();
        firewall.startWatching();
    }
}

// Registers the state type only; every service pointer stays null.
ServerBloc::ServerBloc(QObject* parent) : QObject(parent) {
    qRegisterMetaType<ServerState>();
}

void ServerBloc::emitState(const ServerState& next) {
    // Once closed, or when nothing differs, no signal is raised.
    if (m_closed || next == m_state) return;
    const ServerState before = std::exchange(m_state, next);
    // The list model is updated before any signal, so a handler of stateChanged finds rows that
    // match the state.
    if (before.logs != m_state.logs) m_logModel.setEntries(m_state.logs);
    emit stateChanged(m_state);
    if (before.status != m_state.status) emit statusChanged();
    if (before.ipAddress != m_state.ipAddress) emit ipAddressChanged();
    if (before.macAddress != m_state.macAddress) emit macAddressChanged();
    if (before.vpnInfo != m_state.vpnInfo) emit vpnInfoChanged();
    if (before.isLogsDrawerOpen != m_state.isLogsDrawerOpen) emit isLogsDrawerOpenChanged();
    if (before.port != m_state.port) emit portChanged();
    if (before.retrying != m_state.retrying) emit retryingChanged();
    // The action is derived from status and retrying together, so the old action is recomputed
    // from the old values and compared.
    if (serverActionFor(before.status, before.retrying) != action()) emit actionChanged();
    if (before.wakeOnLan != m_state.wakeOnLan) emit wakeOnLanChanged();
    // The four firewall fields make up one FirewallView, so any of them changing raises the single
    // firewallChanged.
    if (before.firewall != m_state.firewall || before.firewallPortAllowed != m_state.firewallPortAllowed ||
        before.firewallAllowing != m_state.firewallAllowing ||
        before.firewallAllowFailed != m_state.firewallAllowFailed)
        emit firewallChanged();
}

QString ServerBloc::statusName() const {
    return nameOf(m_state.status);
}

QVariant ServerBloc::ipAddressValue() const {
    return textOrNull(m_state.ipAddress);
}

QVariant ServerBloc::macAddressValue() const {
    return textOrNull(m_state.macAddress);
}

FirewallView ServerBloc::firewall() const {
    return {m_state.firewall, m_state.firewallPortAllowed, m_state.firewallAllowing, m_state.firewallAllowFailed};
}

void ServerBloc::add(const ServerEvent& event) {
    // Events that arrive after close() are ignored.
    if (m_closed) return;
    std::visit(Overloaded{
                   [this](const OnStartServer&) { runUnawaited(onStartServer()); },
                   [this](const OnStopServer&) { runUnawaited(onStopServer()); },
                   [this](const OnServerStatusChanged& e) {
                       emitState(m_state.copyWith({.status = e.status}));
                       // A running server is when phones try to get through.
                       if (e.status == ServerStatus::running) onCheckFirewall();
                   },
                   [this](const OnLogReceived& e) { onLogReceived(e.entries); },
                   [this](const OnClearLogs&) {
                       // The service's log is emptied as well as the shown list.
                       m_server->clearLogs();
                       emitState(m_state.copyWith({.logs = QList<LogEntryPtr>{}}));
                   },
                   [this](const OnNetworkInfoChanged& e) { onNetworkInfoChanged(e); },
                   [this](const OnToggleLogsDrawer&) {
                       emitState(m_state.copyWith({.isLogsDrawerOpen = !m_state.isLogsDrawerOpen}));
                   },
                   [this](const OnSetPort& e) { runUnawaited(onSetPort(e.port)); },
                   [this](const OnRetryingChanged& e) { emitState(m_state.copyWith({.retrying = e.retrying})); },
                   [this](const OnAllowFirewallPort&) { runUnawaited(onAllowFirewallPort()); },
                   [this](const OnCheckFirewall&) { onCheckFirewall(); },
               },
               event);
}

// Handlers that wait check afterwards that the bloc still exists: its
// provider may have closed and deleted it meanwhile.
QCoro::Task<> ServerBloc::initialNetworkQuery() {
    const QPointer<ServerBloc> self(this);
    const NetworkInfo info = co_await m_network->getNetworkInfo();
    // The bloc may have been deleted during the query; nothing may touch it then.
    if (!self) co_return;
    qDebug().noquote() << QStringLiteral("🔵 Initial network info: IP=%1, MAC=%2")
                              .arg(info.ipAddress.value_or(QStringLiteral("null")),
                                   info.macAddress.value_or(QStringLiteral("null")));
    add(OnNetworkInfoChanged{info.ipAddress, info.macAddress, info.vpnInfo, info.wakeOnLan});
}

// A start or stop is taken only where the page offers it: from the tray, a
// start during stopping would adopt the server that is ending.
QCoro::Task<> ServerBloc::onStartServer() {
    // Anything but a start on offer, such as starting or stopping, makes this a no-op.
    if (action() != ServerAction::start) co_return;
    const QPointer<ServerBloc> self(this);
    // The port the page shows is given to the server before it starts.
    m_server->setPort(m_state.port);
    const bool started = co_await m_server->startServer();
    // Auto-start is switched on only after a start that succeeded, only if it is not already on,
    // and only while the bloc exists.
    if (self && started && !m_autoStart->autoStartEnabled()) co_await m_autoStart->enable();
}

QCoro::Task<> ServerBloc::onStopServer() {
    if (action() != ServerAction::stop && action() != ServerAction::stopRetrying) co_return;
    co_await m_server->stopServer();
}

void ServerBloc::onLogReceived(const LogEntries& entries) {
    // New entries go on the end, and the oldest are cut to kShownLogEntries. For example, with a
    // limit of 100, 98 held plus 5 new make 103, and the first 3 are removed.
    LogEntries logs = m_state.logs + entries;
    if (logs.size() > kShownLogEntries) logs.remove(0, logs.size() - kShownLogEntries);
    emitState(m_state.copyWith({.logs = logs}));
}

void ServerBloc::onNetworkInfoChanged(const OnNetworkInfoChanged& e) {
    // copyWith keeps a value that is absent, so a value the network no longer reports must be
    // cleared with its flag rather than left out.
    emitState(m_state.copyWith({.ipAddress = e.ipAddress,
                                .macAddress = e.macAddress,
                                .vpnInfo = e.vpnInfo,
                                .wakeOnLan = e.wakeOnLan,
                                .clearIpAddress = !e.ipAddress,
                                .clearMacAddress = !e.macAddress,
                                .clearWakeOnLan = !e.wakeOnLan}));
}

void ServerBloc::onCheckFirewall() {
    // Asks synchronously about the current port, so a port change needs a fresh check.
    const FirewallStatus found = m_firewall->status(m_state.port);
    emitState(m_state.copyWith({.firewall = nameOf(found.kind), .firewallPortAllowed = found.portAllowed}));
}

QCoro::Task<> ServerBloc::onAllowFirewallPort() {
    // A request already under way makes a second one a no-op.
    if (m_state.firewallAllowing) co_return;
    const QPointer<ServerBloc> self(this);
    // The port is captured before the wait, because the user may change it while the request runs.
    const int port = m_state.port;
    emitState(m_state.copyWith({.firewallAllowing = true, .firewallAllowFailed = false}));
    const FirewallAllowResult result = co_await m_firewall->allowPort(QString::number(port));
    if (!self) co_return;
    // The helper's message goes into the shown log like a server entry.
    onLogReceived({LogEntry::now(result.message)});
    // Re-read for the port shown now, which may differ from the one just asked for.
    const FirewallStatus found = m_firewall->status(m_state.port);
    // The failure is told beside the port it was for only.
    emitState(m_state.copyWith({.firewall = nameOf(found.kind),
                                .firewallPortAllowed = found.portAllowed,
                                .firewallAllowing = false,
                                .firewallAllowFailed = !result.allowed && port == m_state.port}));
}

QCoro::Task<> ServerBloc::onSetPort(int port) {
    const QPointer<ServerBloc> self(this);
    const int previous = m_state.port;
    // The new port and its firewall state show at once, and a failure told for the old port is
    // cleared.
    emitState(m_state.copyWith({.port = port, .firewallAllowFailed = false}));
    onCheckFirewall();
    // An out-of-range port fails here, after the state shows it: the server's
    // port is then left alone.
    co_await m_settings->setPort(port);
    if (!self) co_return;
    // When the server is not running, the port is only handed over for the next start.
    if (m_server->status() != ServerStatus::running) {
        m_server->setPort(port);
        co_return;
    }
    // The server is stopped where it listens before the new port is used; one
    // that is still running afterwards is not started again.
    co_await m_server->stopServer();
    if (!self) co_return;
    // Any status but stopped means the old listener may still hold the port, so the shown and
    // stored port go back to the previous one.
    if (m_server->status() != ServerStatus::stopped) {
        // Still serving on the old port: that is the port shown and kept.
        const QString why = QStringLiteral("⚠️ The port stays %1: the server could not be stopped there");
        onLogReceived({LogEntry::now(why.arg(previous))});
        emitState(m_state.copyWith({.port = previous}));
        onCheckFirewall();
        co_await m_settings->setPort(previous);
        co_return;
    }
    // The gap between stop and start is set by setPortChangePause, 200 ms by default.
    m_server->setPort(port);
    QTimer pause;
    pause.setSingleShot(true);
    pause.start(m_portChangePause);
    co_await pause;
    // The bloc may be gone after the pause; the server is then not restarted.
    if (!self) co_return;
    co_await m_server->startServer();
}

QCoro::Task<> ServerBloc::close() {
    // After this, no service signal reaches add().
    for (const auto& c : m_subscriptions) disconnect(c);
    m_subscriptions.clear();
    m_firewall->stopWatching();
    m_network->dispose();
    co_await m_server->dispose();
    // Set only after the server's disposal is done; until then, events from the views are still
    // handled.
    m_closed = true;
}

}  // namespace nrvn
