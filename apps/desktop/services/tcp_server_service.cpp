#include "services/tcp_server_service.h"

#include <algorithm>
#include <exception>

#include <sys/socket.h>

#include "core/app_mode_service.h"
#include "di/service_locator.h"
#include "services/auto_start_service.h"
#include "services/command_service.h"
#include "services/logger_service.h"
#include "services/server_process_service.h"
#include "services/settings_service.h"

namespace nrvn {
namespace {

const QString kTag = QStringLiteral("TcpServerService");
// Set on a connection whose sending side was closed: nothing more may be written.
const char* const kClosedProperty = "nrvnSendingClosed";

}  // namespace

TcpServerService::TcpServerService(LoggerService& logger, CommandService& commands, AppModeService& mode,
                                   ServerProcessService& process, QObject* parent)
    : QObject(parent), m_logger(logger), m_commands(commands), m_mode(mode), m_process(process) {
    m_restart.setSingleShot(true);
    m_restart.setInterval(2000);
    connect(&m_restart, &QTimer::timeout, this, [this] {
        if (m_autoRestart && m_status != ServerStatus::running) startServer();
    });
    // In standalone mode the process service's streams are this service's streams.
    connect(&m_process, &ServerProcessService::statusChanged, this, [this](ServerStatus s) {
        if (standalone() && !m_closed) emit statusChanged(s);
    });
    connect(&m_process, &ServerProcessService::logEntriesAdded, this, [this](const LogEntries& entries) {
        if (standalone() && !m_closed) emit logEntriesAdded(entries);
    });
}

TcpServerService::~TcpServerService() = default;

bool TcpServerService::standalone() const { return m_mode.isStandalone(); }

QCoro::Task<> TcpServerService::init() {
    if (standalone()) co_await m_process.init();
    m_logger.log(QStringLiteral("✅ TcpServerService initialized (%1 mode)").arg(nameOf(m_mode.mode())), kTag,
                 LogLevel::success);
}

ServerStatus TcpServerService::status() const { return standalone() ? m_process.status() : m_status; }

void TcpServerService::setPort(int port) {
    if (standalone()) {
        m_process.setPort(port);
        return;
    }
    if (port != m_port && retrying()) _addLog(QStringLiteral("🔄 The next attempt uses port %1").arg(port));
    m_port = port;
}

QCoro::Task<bool> TcpServerService::startServer() {
    if (standalone()) co_return co_await startStandalone();
    co_return co_await startEmbedded();
}

QCoro::Task<> TcpServerService::stopServer() {
    if (standalone()) {
        co_await m_process.stopServer();
    } else {
        co_await stopEmbedded();
    }
}

void TcpServerService::clearLogs() {
    if (standalone()) m_process.clearLogs();
}

QCoro::Task<> TcpServerService::dispose() {
    if (standalone()) {
        co_await m_process.dispose();
    } else {
        co_await stopServer();
    }
    m_closed = true;
}

void TcpServerService::_addLog(const QString& message) {
    if (!m_closed) emit logEntriesAdded({LogEntry::now(message)});
    m_logger.log(message, kTag, LogLevel::info);
}

void TcpServerService::_setStatus(ServerStatus status) {
    m_status = status;
    if (!m_closed) emit statusChanged(status);
}

QCoro::Task<bool> TcpServerService::startEmbedded() {
    if (m_status == ServerStatus::running || m_status == ServerStatus::starting) {
        _addLog(QStringLiteral("Server is already running"));
        co_return false;
    }
    m_autoRestart = true;
    m_restart.stop();  // this is the attempt; a failure arms the next one
    _setStatus(ServerStatus::starting);
    _addLog(QStringLiteral("Starting server on port %1...").arg(m_port));

    auto* listener = new QTcpServer(this);
    // Qt's default backlog of 50 overflows when many phones connect at once,
    // and each connection the kernel then drops costs its phone a second.
    listener->setListenBacklogSize(SOMAXCONN);
    if (!listener->listen(QHostAddress::AnyIPv4, static_cast<quint16>(m_port))) {
        const QString error = listener->errorString();
        delete listener;
        _addLog(QStringLiteral("Failed to start server: %1").arg(error));
        _setStatus(ServerStatus::error);
        _attemptRestart();
        co_return false;
    }
    m_listener = listener;
    setRetrying(false);
    _setStatus(ServerStatus::running);
    _addLog(QStringLiteral("=== Norvane Server ==="));
    _addLog(QStringLiteral("Listening on port %1").arg(m_port));
    _addLog(QStringLiteral("Waiting for connections..."));
    _startHeartbeat();
    connect(listener, &QTcpServer::newConnection, this, [this, listener] {
        while (QTcpSocket* connection = listener->nextPendingConnection()) _handleConnection(connection);
    });
    connect(listener, &QTcpServer::acceptError, this, [this, listener](QAbstractSocket::SocketError) {
        _addLog(QStringLiteral("Server error: %1").arg(listener->errorString()));
        _attemptRestart();
    });
    co_return true;
}

void TcpServerService::_attemptRestart() {
    if (!m_autoRestart) return;
    _addLog(QStringLiteral("🔄 Auto-restarting server in 2 seconds..."));
    m_restart.start();
    // After a listener error the server still runs: nothing to retry yet.
    setRetrying(m_status != ServerStatus::running);
}

void TcpServerService::setRetrying(bool retrying) {
    if (retrying == m_retrying) return;
    m_retrying = retrying;
    if (!m_closed) emit retryingChanged(retrying);
}

QCoro::Task<> TcpServerService::stopEmbedded() {
    m_autoRestart = false;
    m_restart.stop();
    setRetrying(false);
    if (m_status == ServerStatus::error) {
        // Giving up on a port that could not be opened leaves the server
        // stopped, from where the user can start it again.
        _setStatus(ServerStatus::stopped);
        _addLog(QStringLiteral("⏹️ Auto-restart cancelled"));
        co_return;
    }
    if (m_status != ServerStatus::running) co_return;
    _setStatus(ServerStatus::stopping);
    _addLog(QStringLiteral("Stopping server..."));
    delete m_heartbeat;
    m_heartbeat = nullptr;
    // The registry is emptied without disconnection lines.
    const auto clients = std::exchange(m_clients, {});
    for (const auto& client : clients) _safeClose(client.connection);
    if (m_listener) {
        m_listener->close();
        m_listener->deleteLater();
        m_listener = nullptr;
    }
    _setStatus(ServerStatus::stopped);
    _addLog(QStringLiteral("Server stopped"));
    onListenerClosed();
}

void TcpServerService::onListenerClosed() {
    _addLog(QStringLiteral("Server socket closed"));
    _setStatus(ServerStatus::stopped);
    _attemptRestart();
}

QCoro::Task<bool> TcpServerService::startStandalone() {
    try {
        auto& settings = locate<SettingsService>();
        co_await settings.syncServerConfig();
        m_process.setPort(settings.port());
        m_logger.log(QStringLiteral("🚀 Starting standalone server on port %1...").arg(m_process.port()), kTag,
                     LogLevel::info);
        co_await m_process.startServer();
        const ServerStatus after = m_process.status();
        m_logger.log(QStringLiteral("🔍 Server status after start: ServerStatus.%1").arg(nameOf(after)), kTag,
                     LogLevel::info);
        if (after == ServerStatus::running) co_await locate<AutoStartService>().enable();
        co_return after == ServerStatus::running;
    } catch (const std::exception& e) {
        m_logger.log(QStringLiteral("❌ Error starting standalone server: %1").arg(QString::fromUtf8(e.what())), kTag,
                     LogLevel::error);
        co_return false;
    }
}

void TcpServerService::_handleConnection(QTcpSocket* connection) {
    // The listener owns what it accepted; connections outlive a closed listener.
    connection->setParent(this);
    const QHostAddress peer = connection->peerAddress();
    if (peer.isNull()) {
        connection->abort();
        connection->deleteLater();
        return;
    }
    const QString ip = peer.toString();
    connect(connection, &QTcpSocket::readyRead, this, [this, connection, ip] {
        // Each chunk the socket delivers is one message; each byte one character.
        const QString message = QString::fromLatin1(connection->readAll()).trimmed();
        if (message.isEmpty()) return;
        try {
            if (message.startsWith(QLatin1String("NRVN:"))) {
                _handleNewProtocol(connection, message, ip);
            } else {
                _handleOldProtocol(connection, message, ip);
            }
        } catch (const std::exception& e) {
            m_logger.log(QStringLiteral("❌ Error processing data: %1").arg(QString::fromUtf8(e.what())), kTag,
                         LogLevel::error);
            _removeClient(connection);
        }
    });
    connect(connection, &QTcpSocket::errorOccurred, this, [this, connection] { _removeClient(connection); });
    connect(connection, &QTcpSocket::disconnected, this, [this, connection] {
        _removeClient(connection);
        connection->deleteLater();
    });
}

void TcpServerService::_handleNewProtocol(QTcpSocket* connection, const QString& message, const QString& ip) {
    const QStringList fields = message.split(QLatin1Char(':'));
    if (fields.size() < 3) {
        _safeWrite(connection, QStringLiteral("NRVN:error:invalid_format\n"));
        return;
    }
    const QString& version = fields[1];
    const QString& command = fields[2];
    if (command == QLatin1String("status")) {
        _addLog(QStringLiteral("[STATUS] Check from %1").arg(ip));
        _safeWrite(connection, QStringLiteral("NRVN:online\n"));
        _safeClose(connection);
    } else if (command == QLatin1String("subscribe")) {
        _safeWrite(connection, QStringLiteral("NRVN:ok\n"));
        _addClient(connection, ip, version);
    } else if (std::any_of(m_clients.begin(), m_clients.end(),
                           [connection](const auto& c) { return c.connection == connection; })) {
        _processCommand(connection, command, ip);
    } else {
        _safeWrite(connection, QStringLiteral("NRVN:error:must_subscribe_first\n"));
        _safeClose(connection);
    }
}

void TcpServerService::_processCommand(QTcpSocket* connection, const QString& command, const QString& ip) {
    if (command == QLatin1String("shutdown")) {
        _safeWrite(connection, QStringLiteral("NRVN:ok\n"));
        _addLog(QStringLiteral("[POWER] SHUTDOWN requested by %1").arg(ip));
        m_commands.executeShutdown();
    } else if (command == QLatin1String("sleep")) {
        _safeWrite(connection, QStringLiteral("NRVN:ok\n"));
        _addLog(QStringLiteral("[SLEEP] SLEEP requested by %1").arg(ip));
        m_commands.executeSleep();
    } else if (command == QLatin1String("restart")) {
        _safeWrite(connection, QStringLiteral("NRVN:ok\n"));
        _addLog(QStringLiteral("[RESTART] RESTART requested by %1").arg(ip));
        m_commands.executeRestart();
    } else if (command == QLatin1String("status") || command == QLatin1String("subscribe")) {
        _safeWrite(connection, QStringLiteral("NRVN:ok\n"));
    } else {
        _addLog(QStringLiteral("[?] Unknown command \"%1\" from %2").arg(command, ip));
        _safeWrite(connection, QStringLiteral("NRVN:error:unknown_command\n"));
    }
}

void TcpServerService::_handleOldProtocol(QTcpSocket* connection, const QString& message, const QString& ip) {
    if (message == QLatin1String("checkServerStatus")) {
        _safeWrite(connection, QStringLiteral("online"));
        _safeClose(connection);
    } else if (message == QLatin1String("Shutdown")) {
        _safeWrite(connection, QStringLiteral("ok"));
        _safeClose(connection);
        _addLog(QStringLiteral("[POWER] SHUTDOWN requested by %1 (legacy)").arg(ip));
        m_commands.executeShutdown();
    } else if (message == QLatin1String("Sleep")) {
        _safeWrite(connection, QStringLiteral("ok"));
        _safeClose(connection);
        _addLog(QStringLiteral("[SLEEP] SLEEP requested by %1 (legacy)").arg(ip));
        m_commands.executeSleep();
    } else if (message == QLatin1String("Restart")) {
        _safeWrite(connection, QStringLiteral("ok"));
        _safeClose(connection);
        _addLog(QStringLiteral("[RESTART] RESTART requested by %1 (legacy)").arg(ip));
        m_commands.executeRestart();
    } else {
        _addLog(QStringLiteral("[?] Unknown command \"%1\" from %2").arg(message, ip));
        _safeWrite(connection, QStringLiteral("error:unknown_command"));
        _safeClose(connection);
    }
}

void TcpServerService::_addClient(QTcpSocket* connection, const QString& ip, const QString& version) {
    auto it = std::find_if(m_clients.begin(), m_clients.end(),
                           [connection](const auto& c) { return c.connection == connection; });
    if (it != m_clients.end()) {
        it->ip = ip;  // replaced in place: the phone keeps its turn in the heartbeat pass
    } else {
        m_clients.push_back({connection, ip});
    }
    _addLog(QStringLiteral("[+] Device connected: %1 (app v%2)").arg(ip, version));
}

void TcpServerService::_removeClient(QTcpSocket* connection) {
    auto it = std::find_if(m_clients.begin(), m_clients.end(),
                           [connection](const auto& c) { return c.connection == connection; });
    if (it != m_clients.end()) {
        const QString ip = it->ip;
        m_clients.erase(it);
        _addLog(QStringLiteral("[-] Device disconnected: %1").arg(ip));
    }
    _safeClose(connection);
}

bool TcpServerService::_safeWrite(QTcpSocket* connection, const QString& text) {
    if (connection->property(kClosedProperty).toBool() || connection->state() != QAbstractSocket::ConnectedState) {
        return false;
    }
    return connection->write(text.toUtf8()) >= 0;
}

void TcpServerService::_safeClose(QTcpSocket* connection) {
    if (connection->property(kClosedProperty).toBool()) return;
    connection->setProperty(kClosedProperty, true);
    if (connection->state() != QAbstractSocket::ConnectedState) return;
    // Only the sending side closes, once what was written has gone out; the
    // connection ends when the peer closes its side too.
    auto shutDownSending = [connection] { ::shutdown(static_cast<int>(connection->socketDescriptor()), SHUT_WR); };
    connection->flush();
    if (connection->bytesToWrite() == 0) {
        shutDownSending();
        return;
    }
    connect(connection, &QTcpSocket::bytesWritten, connection, [connection, shutDownSending] {
        if (connection->bytesToWrite() == 0) shutDownSending();
    });
}

void TcpServerService::_startHeartbeat() {
    delete m_heartbeat;
    m_heartbeat = new QTimer(this);
    m_heartbeat->setInterval(1000);
    connect(m_heartbeat, &QTimer::timeout, this, [this] {
        try {
            _sendHeartbeats();
        } catch (const std::exception& e) {
            m_logger.log(QStringLiteral("⚠️ Heartbeat error: %1").arg(QString::fromUtf8(e.what())), kTag,
                         LogLevel::warning);
        }
    });
    m_heartbeat->start();
}

void TcpServerService::_sendHeartbeats() {
    std::vector<QTcpSocket*> failed;
    for (const auto& client : m_clients) {
        if (!_safeWrite(client.connection, QStringLiteral("NRVN:heartbeat\n"))) failed.push_back(client.connection);
    }
    for (QTcpSocket* connection : failed) _removeClient(connection);
}

}  // namespace nrvn
