#pragma once

#include <chrono>
#include <functional>
#include <unordered_map>
#include <vector>

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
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
class TrustedPhonesStore;

// How long the embedded server waits before it gives up on a peer or tries
// again, and how much it lets the system buffer per connection; tests change
// them to reach each limit quickly.
struct EmbeddedServerOptions {
    std::chrono::milliseconds heartbeat{1000};
    std::chrono::milliseconds restartDelay{2000};
    // No phone waits this long before its first message: a connection that
    // never subscribed and stays silent for it is closed (at the first
    // heartbeat tick after it).
    std::chrono::milliseconds idleLimit{60000};
    // A peer whose queued bytes make no progress for this long is dropped.
    std::chrono::milliseconds drainLimit{10000};
    // Accept failures (such as running out of file descriptors) are retried
    // after a pause that doubles from the first value up to the second.
    std::chrono::milliseconds acceptRetryFirst{5};
    std::chrono::milliseconds acceptRetryMax{1000};
    // SO_SNDBUF of accepted connections; 0 keeps the system's (growing) default.
    int sendBuffer = 0;
    // Phones written to per pass of the event loop in a heartbeat pass: with
    // thousands of subscribers the pass is split, so that timers and input
    // wait for one batch at most and not for the whole pass.
    std::size_t heartbeatBatch = 1000;
    // Open connections from one address, and in all (0: as many as the
    // process's open-file limit allows, less what the window and a power
    // command need).
    int perPeerLimit = 32;
    int connectionLimit = 0;
};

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
    // Whether a failed start is being retried: embedded, from the failure
    // until an attempt succeeds or stopServer gives up, attempts included;
    // standalone, while systemd starts the failed service again by itself.
    bool retrying() const;
    // Every accepted connection not yet closed, subscribed or not.
    int connectionCount() const { return static_cast<int>(m_connections.size()); }
    void setOptions(const EmbeddedServerOptions& options) { m_options = options; }
    // The phones that may switch the PC off, for either server: the
    // embedded one reads them here, nrvn-server from the same file.
    TrustedPhonesStore& trustedPhones() { return *m_trust; }

signals:
    void statusChanged(nrvn::ServerStatus status);
    void retryingChanged(bool retrying);
    void logEntriesAdded(nrvn::LogEntries entries);

private:
    struct ConnectedClient {
        QTcpSocket* connection;
        QString ip;
    };
    // Every accepted connection, subscribed or not.
    struct OpenConnection {
        QString ip;
        // Running while it has not subscribed: since it was accepted or sent
        // its last message. One check per heartbeat tick closes the silent
        // ones, instead of a timer per connection that every status check
        // would create, arm and delete.
        QElapsedTimer quiet;
        QElapsedTimer stalled;  // running while queued bytes make no progress
        bool subscribed = false;
    };

    bool standalone() const;
    QCoro::Task<bool> startEmbedded();
    QCoro::Task<> stopEmbedded();
    QCoro::Task<bool> startStandalone();

    void acceptPending();
    // Whether a connection from `ip` may be opened; at the limit of all
    // connections the one that has been silent longest makes room.
    bool admit(const QString& ip);
    void forget(QTcpSocket* connection);
    void _handleConnection(QTcpSocket* connection, const QString& ip);
    void onReadable(QTcpSocket* connection);
    void onWritten(QTcpSocket* connection);
    void onEnded(QTcpSocket* connection);
    void closeForStop(QTcpSocket* connection);
    void dropStuck();
    void _addClient(QTcpSocket* connection, const QString& ip, const QString& logLine);
    void _removeClient(QTcpSocket* connection);
    bool _safeWrite(QTcpSocket* connection, const QByteArray& text);
    void _safeClose(QTcpSocket* connection);
    void _startHeartbeat();
    void _sendHeartbeats();
    void sendHeartbeatBatch();
    void guardHeartbeat(const std::function<void()>& step);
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
    QSocketNotifier* m_acceptReady = nullptr;
    QTimer* m_acceptRetry = nullptr;
    std::chrono::milliseconds m_acceptDelay{0};  // zero outside an episode of accept failures
    ServerStatus m_status = ServerStatus::stopped;
    int m_port = 8081;
    std::vector<ConnectedClient> m_clients;  // in the order the phones subscribed
    std::unordered_map<QTcpSocket*, OpenConnection> m_connections;
    QHash<QString, int> m_openFrom;  // open connections per peer address
    int m_connectionLimit = 0;
    // Since the last refusal for too many connections from one address, and
    // in all: a refusal after a quiet spell is logged, the ones after it not.
    QElapsedTimer m_peerFullRefused;
    QElapsedTimer m_fullRefused;
    EmbeddedServerOptions m_options;
    QTimer* m_heartbeat = nullptr;
    // The heartbeat pass under way: the subscribers as they were when it
    // began, the next one to write to, those whose write failed, and the
    // zero timer that carries the pass on after a batch.
    std::vector<QTcpSocket*> m_beatQueue;
    std::size_t m_beatNext = 0;
    std::vector<QTcpSocket*> m_beatFailed;
    QTimer* m_beatBatch = nullptr;
    // The one pending restart: a new failure re-arms it instead of adding another.
    QTimer* m_restart = nullptr;
    bool m_retrying = false;
    bool m_autoRestart = false;
    bool m_closed = false;
    TrustedPhonesStore* m_trust = nullptr;
};

}  // namespace nrvn
