#pragma once

#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <QCoro/QCoroTask>

#include "models/log_entry.h"
#include "models/server_status.h"

namespace nrvn {

class AppModeService;
class CommandService;
class LoggerService;
class ServerProcessService;

// The one server facade of the application. In embedded mode it is itself a
// power server inside this process; in standalone mode it forwards to
// ServerProcessService, which drives nrvn-server.
class TcpServerService : public QObject {
    Q_OBJECT
public:
    TcpServerService(LoggerService& logger, CommandService& commands, AppModeService& mode,
                     ServerProcessService& process, QObject* parent = nullptr);
    ~TcpServerService() override;

    QCoro::Task<> init();
    ServerStatus status() const;
    int port() const { return m_port; }
    // Embedded: while a restart is pending the new port is the one it tries.
    void setPort(int port);
    QCoro::Task<bool> startServer();
    QCoro::Task<> stopServer();
    void clearLogs();
    QCoro::Task<> dispose();

    // The embedded listener's port once bound (differs from port() only for 0).
    int boundPort() const { return m_listener ? m_listener->serverPort() : 0; }
    int subscriberCount() const { return static_cast<int>(m_clients.size()); }
    // Whether a failed embedded start is being retried: from the failure
    // until an attempt succeeds or stopServer gives up, attempts included.
    bool retrying() const { return m_retrying; }

signals:
    void statusChanged(nrvn::ServerStatus status);
    void retryingChanged(bool retrying);
    void logEntriesAdded(nrvn::LogEntries entries);

private:
    struct ConnectedClient {
        QTcpSocket* connection;
        QString ip;
    };

    bool standalone() const;
    QCoro::Task<bool> startEmbedded();
    QCoro::Task<> stopEmbedded();
    QCoro::Task<bool> startStandalone();

    void _handleConnection(QTcpSocket* connection);
    void _handleNewProtocol(QTcpSocket* connection, const QString& message, const QString& ip);
    void _handleOldProtocol(QTcpSocket* connection, const QString& message, const QString& ip);
    void _processCommand(QTcpSocket* connection, const QString& command, const QString& ip);
    void _addClient(QTcpSocket* connection, const QString& ip, const QString& version);
    void _removeClient(QTcpSocket* connection);
    bool _safeWrite(QTcpSocket* connection, const QString& text);
    void _safeClose(QTcpSocket* connection);
    void _startHeartbeat();
    void _sendHeartbeats();
    void _attemptRestart();
    void setRetrying(bool retrying);
    void _addLog(const QString& message);
    void _setStatus(ServerStatus status);
    void onListenerClosed();

    LoggerService& m_logger;
    CommandService& m_commands;
    AppModeService& m_mode;
    ServerProcessService& m_process;
    QTcpServer* m_listener = nullptr;
    ServerStatus m_status = ServerStatus::stopped;
    int m_port = 8081;
    std::vector<ConnectedClient> m_clients;  // in the order the phones subscribed
    QTimer* m_heartbeat = nullptr;
    // The one pending restart: a new failure re-arms it instead of adding another.
    QTimer m_restart;
    bool m_retrying = false;
    bool m_autoRestart = false;
    bool m_closed = false;
};

}  // namespace nrvn
