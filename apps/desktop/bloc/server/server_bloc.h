#pragma once

#include <chrono>

#include <QObject>
#include <QVariant>

#include <QCoro/QCoroTask>

#include "bloc/server/log_list_model.h"
#include "bloc/server/server_state.h"

namespace nrvn {

class AutoStartService;
class FirewallService;
class NetworkInfoService;
class SettingsService;
class TcpServerService;
struct NetworkInfo;

// The state machine behind the main page: turns the server's status and log,
// the network information and the user's actions into one ServerState.
class ServerBloc : public QObject {
    Q_OBJECT
    // The state as the views read it: the status by name, an address as text
    // or null, the VPN record as a map, the log newest first.
    Q_PROPERTY(QString status READ statusName NOTIFY viewChanged)
    Q_PROPERTY(QVariant ipAddress READ ipAddressValue NOTIFY viewChanged)
    Q_PROPERTY(QVariant macAddress READ macAddressValue NOTIFY viewChanged)
    Q_PROPERTY(QVariantMap vpnInfo READ vpnInfoValue NOTIFY viewChanged)
    Q_PROPERTY(bool isLogsDrawerOpen READ isLogsDrawerOpen NOTIFY viewChanged)
    Q_PROPERTY(int port READ port NOTIFY viewChanged)
    Q_PROPERTY(bool retrying READ retrying NOTIFY viewChanged)
    // What the start/stop button (and the tray's middle entry) offers:
    // "start", "stop", "stopRetrying", "starting" or "stopping".
    Q_PROPERTY(QString action READ actionName NOTIFY viewChanged)
    // {interfaceName, state: "on", "off" or "unsupported"}, or null.
    Q_PROPERTY(QVariant wakeOnLan READ wakeOnLanValue NOTIFY viewChanged)
    // {active: "", "ufw" or "firewalld", portAllowed, allowing, allowFailed}.
    Q_PROPERTY(QVariantMap firewall READ firewallValue NOTIFY viewChanged)
    Q_PROPERTY(QAbstractItemModel* logs READ logs CONSTANT)
public:
    ServerBloc(TcpServerService& server, NetworkInfoService& network, AutoStartService& autoStart,
               SettingsService& settings, FirewallService& firewall, int initialPort, bool startMinimized,
               QObject* parent = nullptr);

    const ServerState& state() const { return m_state; }
    // Starts the event's handler at once; handlers that wait may overlap.
    void add(const ServerEvent& event);
    QCoro::Task<> close();
    // Between stopping the server on its old port and starting it on the new one.
    void setPortChangePause(std::chrono::milliseconds pause) { m_portChangePause = pause; }

    // The views' actions, each adding its event.
    Q_INVOKABLE void startServer() { add(OnStartServer{}); }
    Q_INVOKABLE void stopServer() { add(OnStopServer{}); }
    Q_INVOKABLE void setPort(int port) { add(OnSetPort{port}); }
    Q_INVOKABLE void clearLogs() { add(OnClearLogs{}); }
    Q_INVOKABLE void toggleLogsDrawer() { add(OnToggleLogsDrawer{}); }
    Q_INVOKABLE void allowFirewallPort() { add(OnAllowFirewallPort{}); }

    QString statusName() const;
    QVariant ipAddressValue() const;
    QVariant macAddressValue() const;
    QVariantMap vpnInfoValue() const;
    bool isLogsDrawerOpen() const { return m_state.isLogsDrawerOpen; }
    int port() const { return m_state.port; }
    bool retrying() const { return m_state.retrying; }
    ServerAction action() const { return serverActionFor(m_state.status, m_state.retrying); }
    QString actionName() const { return nameOf(action()); }
    QVariant wakeOnLanValue() const;
    QVariantMap firewallValue() const;
    QAbstractItemModel* logs() { return &m_logModel; }

signals:
    // Every new state that differs from the one before.
    void stateChanged(const nrvn::ServerState& state);
    void viewChanged();

private:
    void emitState(const ServerState& next);
    QCoro::Task<> initialNetworkQuery();
    QCoro::Task<> onStartServer();
    QCoro::Task<> onStopServer();
    QCoro::Task<> onSetPort(int port);
    void onLogReceived(const LogEntries& entries);
    void onNetworkInfoChanged(const OnNetworkInfoChanged& event);
    void onCheckFirewall();
    QCoro::Task<> onAllowFirewallPort();

    TcpServerService& m_server;
    NetworkInfoService& m_network;
    AutoStartService& m_autoStart;
    SettingsService& m_settings;
    FirewallService& m_firewall;
    ServerState m_state;
    LogListModel m_logModel;
    QList<QMetaObject::Connection> m_subscriptions;
    std::chrono::milliseconds m_portChangePause{200};
    bool m_closed = false;
};

}  // namespace nrvn
