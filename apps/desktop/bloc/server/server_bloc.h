#pragma once

#include <chrono>

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include "bloc/server/log_list_model.h"
#include "bloc/server/firewall_view.h"
#include "bloc/server/server_state.h"
#include "bloc/server/vpn_view.h"
#include "bloc/server/wake_on_lan_view.h"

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
    QML_ELEMENT
    QML_UNCREATABLE("made by BlocsWrapper")
    // The state as the views read it: the status by name, an address as text
    // or null, the log newest first. Each property notifies only when its own
    // value changed, so a log line re-evaluates no binding on the page.
    Q_PROPERTY(QString status READ statusName NOTIFY statusChanged)
    Q_PROPERTY(QVariant ipAddress READ ipAddressValue NOTIFY ipAddressChanged)
    Q_PROPERTY(QVariant macAddress READ macAddressValue NOTIFY macAddressChanged)
    Q_PROPERTY(nrvn::VpnView vpnInfo READ vpnInfo NOTIFY vpnInfoChanged)
    Q_PROPERTY(bool isLogsDrawerOpen READ isLogsDrawerOpen NOTIFY isLogsDrawerOpenChanged)
    Q_PROPERTY(int port READ port NOTIFY portChanged)
    Q_PROPERTY(bool retrying READ retrying NOTIFY retryingChanged)
    // What the start/stop button (and the tray's middle entry) offers:
    // "start", "stop", "stopRetrying", "starting" or "stopping".
    Q_PROPERTY(QString action READ actionName NOTIFY actionChanged)
    Q_PROPERTY(nrvn::WakeOnLanView wakeOnLan READ wakeOnLan NOTIFY wakeOnLanChanged)
    Q_PROPERTY(nrvn::FirewallView firewall READ firewall NOTIFY firewallChanged)
    Q_PROPERTY(QAbstractItemModel* logs READ logs CONSTANT)
public:
    ServerBloc(TcpServerService& server, NetworkInfoService& network, AutoStartService& autoStart,
               SettingsService& settings, FirewallService& firewall, int initialPort, bool startMinimized,
               QObject* parent = nullptr);

    const ServerState& state() const { return m_state; }
    // Starts the event's handler at once; handlers that wait may overlap.
    virtual void add(const ServerEvent& event);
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
    VpnView vpnInfo() const { return VpnView(m_state.vpnInfo); }
    bool isLogsDrawerOpen() const { return m_state.isLogsDrawerOpen; }
    int port() const { return m_state.port; }
    bool retrying() const { return m_state.retrying; }
    ServerAction action() const { return serverActionFor(m_state.status, m_state.retrying); }
    QString actionName() const { return nameOf(action()); }
    WakeOnLanView wakeOnLan() const { return WakeOnLanView(m_state.wakeOnLan); }
    FirewallView firewall() const;
    QAbstractItemModel* logs() { return &m_logModel; }

signals:
    // Every new state that differs from the one before.
    void stateChanged(const nrvn::ServerState& state);
    void statusChanged();
    void ipAddressChanged();
    void macAddressChanged();
    void vpnInfoChanged();
    void isLogsDrawerOpenChanged();
    void portChanged();
    void retryingChanged();
    void actionChanged();
    void wakeOnLanChanged();
    void firewallChanged();

protected:
    // Without collaborators, for stand-ins that replace add() and show states
    // of their own (views with sample data); such a bloc is never closed.
    explicit ServerBloc(QObject* parent);
    void emitState(const ServerState& next);

private:
    QCoro::Task<> initialNetworkQuery();
    QCoro::Task<> onStartServer();
    QCoro::Task<> onStopServer();
    QCoro::Task<> onSetPort(int port);
    void onLogReceived(const LogEntries& entries);
    void onNetworkInfoChanged(const OnNetworkInfoChanged& event);
    void onCheckFirewall();
    QCoro::Task<> onAllowFirewallPort();

    TcpServerService* m_server = nullptr;
    NetworkInfoService* m_network = nullptr;
    AutoStartService* m_autoStart = nullptr;
    SettingsService* m_settings = nullptr;
    FirewallService* m_firewall = nullptr;
    ServerState m_state;
    LogListModel m_logModel;
    QList<QMetaObject::Connection> m_subscriptions;
    std::chrono::milliseconds m_portChangePause{200};
    bool m_closed = false;
};

}  // namespace nrvn
