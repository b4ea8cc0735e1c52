#pragma once

#include <QObject>

#include <QCoro/QCoroTask>

#include "bloc/server/server_state.h"

namespace nrvn {

class AutoStartService;
class NetworkInfoService;
class SettingsService;
class TcpServerService;
struct NetworkInfo;

// The state machine behind the main page: turns the server's status and log,
// the network information and the user's actions into one ServerState.
class ServerBloc : public QObject {
    Q_OBJECT
public:
    ServerBloc(TcpServerService& server, NetworkInfoService& network, AutoStartService& autoStart,
               SettingsService& settings, int initialPort, bool startMinimized, QObject* parent = nullptr);

    const ServerState& state() const { return m_state; }
    // Starts the event's handler at once; handlers that wait may overlap.
    void add(const ServerEvent& event);
    QCoro::Task<> close();

signals:
    // Every new state that differs from the one before.
    void stateChanged(const nrvn::ServerState& state);

private:
    void emitState(const ServerState& next);
    QCoro::Task<> initialNetworkQuery();
    QCoro::Task<> onStartServer();
    QCoro::Task<> onStopServer();
    QCoro::Task<> onSetPort(int port);
    void onLogReceived(const LogEntryPtr& entry);
    void onNetworkInfoChanged(const OnNetworkInfoChanged& event);

    TcpServerService& m_server;
    NetworkInfoService& m_network;
    AutoStartService& m_autoStart;
    SettingsService& m_settings;
    ServerState m_state;
    QList<QMetaObject::Connection> m_subscriptions;
    bool m_closed = false;
};

}  // namespace nrvn
