#include "services/tcp_server_service.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QHostAddress>

#include "core/app_mode_service.h"
#include "core/error/unawaited.h"
#include "di/service_locator.h"
#include "services/auto_start_service.h"
#include "services/command_service.h"
#include "services/embedded_protocol.h"
#include "services/logger_service.h"
#include "services/neighbour_table.h"
#include "services/server_process_service.h"
#include "services/settings_service.h"
#include "services/trusted_phones_store.h"

namespace nrvn {
namespace {

const QString kTag = QStringLiteral("TcpServerService");
// Set on a connection whose sending side was closed: nothing more may be written.
const char* const kClosedProperty = "nrvnSendingClosed";
// What Qt may hold of a peer's unread data, and how much of the replies a
// peer may leave unread before nothing more of what it sends is read: this
// keeps the memory one peer can make the application hold bounded.
constexpr qint64 kReadBufferSize = 64 * 1024;
constexpr qint64 kWriteBacklog = 64 * 1024;
// A refusal for too many connections this long after the last one is logged again.
constexpr std::chrono::milliseconds kRefusalEpisodeGap{10000};
// Descriptors kept free of connections for the window, the log and a power command.
constexpr int kDescriptorReserve = 64;

// As many connections as the open-file limit leaves room for, besides what
// the application holds open already and a reserve.
int connectionLimitForProcess() {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return 1024 - 2 * kDescriptorReserve;
    const rlim_t soft = files.rlim_cur == RLIM_INFINITY ? (1u << 20) : files.rlim_cur;
    const qsizetype inUse = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
    const qint64 room = static_cast<qint64>(soft) - inUse;
    return static_cast<int>(room > 2 * kDescriptorReserve ? room - kDescriptorReserve : std::max<qint64>(room / 2, 1));
}

}  // namespace

TcpServerService::TcpServerService(LoggerService& logger, CommandService& commands, AppModeService& mode,
                                   ServerProcessService& process, QObject* parent)
    : QObject(parent), m_logger(logger), m_commands(commands), m_mode(mode), m_process(process) {
    // In standalone mode the process service's streams are this service's streams.
    connect(&m_process, &ServerProcessService::statusChanged, this, [this](ServerStatus s) {
        if (standalone() && !m_closed) emit statusChanged(s);
    });
    connect(&m_process, &ServerProcessService::retryingChanged, this, [this](bool retrying) {
        if (standalone() && !m_closed) emit retryingChanged(retrying);
    });
    connect(&m_process, &ServerProcessService::logEntriesAdded, this, [this](const LogEntries& entries) {
        if (standalone() && !m_closed) emit logEntriesAdded(entries);
    });
    // The command service has logged it already; the window hears of it here.
    connect(&m_commands, &CommandService::actionReported, this, [this](const QString& message) {
        if (!standalone() && !m_closed) emit logEntriesAdded({LogEntry::now(message)});
    });
    m_beatBatch = new QTimer(this);
    m_beatBatch->setSingleShot(true);
    m_beatBatch->setInterval(0);
    connect(m_beatBatch, &QTimer::timeout, this, [this] { guardHeartbeat([this] { sendHeartbeatBatch(); }); });
    m_trust = new TrustedPhonesStore({}, this);
    // Changes read while the embedded server runs are said in its log.
    connect(m_trust, &TrustedPhonesStore::reported, this, [this](const QStringList& lines) {
        if (standalone() || m_status != ServerStatus::running) return;
        for (const QString& line : lines) _addLog(line);
    });
    m_restart = new QTimer(this);
    m_restart->setSingleShot(true);
    connect(m_restart, &QTimer::timeout, this, [this] {
        if (m_autoRestart && m_status != ServerStatus::running) runUnawaited(startServer());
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

bool TcpServerService::retrying() const { return standalone() ? m_process.retrying() : m_retrying; }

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
    m_restart->stop();  // this is the attempt; a failure arms the next one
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
    // Connections are accepted here rather than by Qt, which retries a failed
    // accept at once (a busy loop for as long as descriptors are short) or
    // stops accepting for good, and tells nobody either way.
    listener->pauseAccepting();
    m_acceptReady = new QSocketNotifier(listener->socketDescriptor(), QSocketNotifier::Read, this);
    connect(m_acceptReady, &QSocketNotifier::activated, this, [this] { acceptPending(); });
    m_acceptRetry = new QTimer(this);
    m_acceptRetry->setSingleShot(true);
    connect(m_acceptRetry, &QTimer::timeout, this, [this] {
        m_acceptReady->setEnabled(true);
        acceptPending();
    });
    m_acceptDelay = std::chrono::milliseconds{0};
    m_connectionLimit = m_options.connectionLimit > 0 ? m_options.connectionLimit : connectionLimitForProcess();
    // Read afresh before running: what changed while stopped is not news,
    // the state at start is said below.
    m_trust->reload();
    _setStatus(ServerStatus::running);
    _addLog(QStringLiteral("=== Norvane Server ==="));
    _addLog(QStringLiteral("Listening on port %1").arg(m_port));
    _addLog(QStringLiteral("Waiting for connections..."));
    // As nrvn-server says it at start: only a switch that is on, and a list
    // that is not understood.
    TrustSettings inForce;
    const TrustLoad now{.state = TrustLoad::State::Read, .settings = m_trust->settings(), .problem = m_trust->problem()};
    for (const QString& line : takeTrust({}, now, /*atStart=*/true, inForce)) _addLog(line);
    m_trust->setWatching(true);
    _startHeartbeat();
    co_return true;
}

void TcpServerService::acceptPending() {
    bool accepted = false;
    for (;;) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        const int fd = ::accept4(static_cast<int>(m_listener->socketDescriptor()),
                                 reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            accepted = true;
            const QHostAddress peer(reinterpret_cast<const sockaddr*>(&address));
            if (peer.isNull() || !admit(peer.toString())) {
                ::close(fd);
                continue;
            }
            auto* connection = new QTcpSocket(this);
            if (!connection->setSocketDescriptor(fd)) {
                ::close(fd);
                delete connection;
                continue;
            }
            _handleConnection(connection, peer.toString());
            continue;
        }
        const int error = errno;
        if (error == EINTR || error == ECONNABORTED) continue;  // that peer is gone; the next one may wait
        if (error == EAGAIN || error == EWOULDBLOCK) {
            m_acceptDelay = std::chrono::milliseconds{0};  // all caught up: an episode of failures is over
            return;
        }
        // Running out of descriptors leaves the listener readable, so an
        // immediate retry would spin. Log the episode once and back off; the
        // episode lasts until the queue of connections has been emptied.
        if (m_acceptDelay.count() == 0) {
            _addLog(QStringLiteral("⚠️ Accept error: %1").arg(QString::fromLocal8Bit(std::strerror(error))));
            m_acceptDelay = m_options.acceptRetryFirst;
        } else if (accepted) {
            m_acceptDelay = m_options.acceptRetryFirst;  // descriptors are coming free: look again soon
        } else {
            m_acceptDelay = std::min(m_acceptDelay * 2, m_options.acceptRetryMax);
        }
        m_acceptReady->setEnabled(false);
        m_acceptRetry->start(m_acceptDelay);
        return;
    }
}

bool TcpServerService::admit(const QString& ip) {
    // One line per episode: an episode ends once nothing was refused for a while.
    auto startsEpisode = [](QElapsedTimer& episode) {
        const bool starts = !episode.isValid() || episode.elapsed() >= kRefusalEpisodeGap.count();
        episode.start();
        return starts;
    };
    if (m_openFrom.value(ip) >= m_options.perPeerLimit) {
        if (startsEpisode(m_peerFullRefused)) {
            _addLog(QStringLiteral("⚠️ Too many connections from %1: further ones are closed at once").arg(ip));
        }
        return false;
    }
    if (static_cast<int>(m_connections.size()) < m_connectionLimit) return true;
    // Full: the connection that has waited longest without a word makes room;
    // a phone sends its first message at once, a flood does not.
    QTcpSocket* silent = nullptr;
    qint64 longest = -1;
    for (const auto& [connection, state] : m_connections) {
        if (!state.subscribed && state.quiet.isValid() && state.quiet.elapsed() > longest &&
            !connection->property(kClosedProperty).toBool()) {
            silent = connection;
            longest = state.quiet.elapsed();
        }
    }
    if (startsEpisode(m_fullRefused)) {
        _addLog((silent ? QStringLiteral("⚠️ Too many open connections (%1): the longest silent ones are closed to "
                                         "make room")
                        : QStringLiteral("⚠️ Too many open connections (%1): further ones are closed at once"))
                    .arg(m_connectionLimit));
    }
    if (!silent) return false;
    forget(silent);
    silent->abort();
    silent->deleteLater();
    return true;
}

void TcpServerService::forget(QTcpSocket* connection) {
    auto open = m_connections.find(connection);
    if (open == m_connections.end()) return;
    if (auto count = m_openFrom.find(open->second.ip); count != m_openFrom.end() && --count.value() <= 0) {
        m_openFrom.erase(count);
    }
    m_connections.erase(open);
}

void TcpServerService::_attemptRestart() {
    // One pending restart is enough, however often a start fails meanwhile.
    if (!m_autoRestart || m_restart->isActive()) return;
    _addLog(QStringLiteral("🔄 Auto-restarting server in 2 seconds..."));
    m_restart->start(m_options.restartDelay);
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
    m_restart->stop();
    m_trust->setWatching(false);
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
    m_beatBatch->stop();
    m_beatQueue.clear();
    m_beatNext = 0;
    m_beatFailed.clear();
    // The registry is emptied without disconnection lines, and every
    // connection closes, subscribed or not: nothing it sends from now on is
    // read, so nothing can start a power action after a stop.
    m_clients.clear();
    m_openFrom.clear();
    const auto open = std::exchange(m_connections, {});
    for (const auto& [connection, state] : open) closeForStop(connection);
    delete m_acceptReady;
    m_acceptReady = nullptr;
    delete m_acceptRetry;
    m_acceptRetry = nullptr;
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
        // An installed unit that is out of date cannot start this server: its
        // repair is offered again (it may have been dismissed at start-up).
        auto& autoStart = locate<AutoStartService>();
        const bool idle = m_process.status() != ServerStatus::running && m_process.status() != ServerStatus::starting;
        if (idle && autoStart.unitOutdated()) {
            const bool repaired = co_await autoStart.repairUnit();
            if (!repaired) {
                m_process.failStart(QStringLiteral(
                    "The installed system service is out of date and was not repaired; Start asks again"));
                co_return false;
            }
        }
        co_await m_process.startServer();
        const ServerStatus after = m_process.status();
        m_logger.log(QStringLiteral("🔍 Server status after start: ServerStatus.%1").arg(nameOf(after)), kTag,
                     LogLevel::info);
        // Installing the unit after a successful start is the caller's step
        // (the page's state machine), so that a dismissed prompt is not
        // followed by a second one.
        co_return after == ServerStatus::running;
    } catch (const std::exception& e) {
        m_logger.log(QStringLiteral("❌ Error starting standalone server: %1").arg(QString::fromUtf8(e.what())), kTag,
                     LogLevel::error);
        co_return false;
    }
}

void TcpServerService::_handleConnection(QTcpSocket* connection, const QString& ip) {
    connection->setReadBufferSize(kReadBufferSize);
    if (m_options.sendBuffer > 0) {
        connection->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, m_options.sendBuffer);
    }
    OpenConnection open{ip, {}, {}};
    open.quiet.start();
    m_connections.emplace(connection, std::move(open));
    ++m_openFrom[ip];
    connect(connection, &QTcpSocket::readyRead, this, [this, connection] { onReadable(connection); });
    connect(connection, &QTcpSocket::bytesWritten, this, [this, connection] { onWritten(connection); });
    connect(connection, &QTcpSocket::errorOccurred, this, [this, connection] { _removeClient(connection); });
    connect(connection, &QTcpSocket::disconnected, this, [this, connection] { onEnded(connection); });
}

void TcpServerService::onReadable(QTcpSocket* connection) {
    auto open = m_connections.find(connection);
    // A connection that a reply has ended is not read any more: what a peer
    // sends after it (the body of a web page's request) is never a message.
    if (open == m_connections.end() || connection->property(kClosedProperty).toBool()) return;
    // A peer that leaves its replies unread is not read either, until they drain.
    if (connection->bytesToWrite() > kWriteBacklog) return;
    const QString ip = open->second.ip;
    // Each chunk the socket delivers is one message.
    const QByteArray chunk = connection->readAll();
    const bool subscribed = open->second.subscribed;
    if (!subscribed) open->second.quiet.start();
    try {
        embedded::Outcome outcome = embedded::handleMessage(chunk, {.ip = ip, .subscribed = subscribed});
        if (outcome.action != embedded::PowerAction::none && m_trust->settings().onlyTrusted) {
            outcome = embedded::authorize(outcome, ip, hardwareAddressOf(ip), m_trust->settings());
        }
        if (!outcome.reply.isEmpty()) _safeWrite(connection, outcome.reply);
        if (outcome.subscribe) {
            _addClient(connection, ip, outcome.log);
        } else if (!outcome.log.isEmpty()) {
            _addLog(outcome.log);
        }
        if (outcome.close) _safeClose(connection);
        switch (outcome.action) {
            case embedded::PowerAction::shutdown: runUnawaited(m_commands.executeShutdown()); break;
            case embedded::PowerAction::restart: runUnawaited(m_commands.executeRestart()); break;
            case embedded::PowerAction::sleep: runUnawaited(m_commands.executeSleep()); break;
            case embedded::PowerAction::none: break;
        }
    } catch (const std::exception& e) {
        m_logger.log(QStringLiteral("❌ Error processing data: %1").arg(QString::fromUtf8(e.what())), kTag,
                     LogLevel::error);
        _removeClient(connection);
    }
}

void TcpServerService::onWritten(QTcpSocket* connection) {
    auto open = m_connections.find(connection);
    if (open == m_connections.end()) return;
    if (connection->bytesToWrite() > 0) {
        open->second.stalled.start();  // progress: the wait starts again
    } else {
        open->second.stalled.invalidate();
    }
    // What arrived while the replies were backed up is read now.
    if (connection->bytesAvailable() > 0) onReadable(connection);
}

void TcpServerService::onEnded(QTcpSocket* connection) {
    _removeClient(connection);
    forget(connection);
    connection->deleteLater();
}

void TcpServerService::closeForStop(QTcpSocket* connection) {
    disconnect(connection, nullptr, this, nullptr);
    // Whatever the peer sends now is read and thrown away; the connection
    // goes once the peer has closed too, or at the latest after the drain limit.
    connect(connection, &QTcpSocket::readyRead, connection, [connection] { connection->readAll(); });
    connect(connection, &QTcpSocket::disconnected, connection, &QObject::deleteLater);
    QTimer::singleShot(m_options.drainLimit, connection, [connection] { connection->abort(); });
    _safeClose(connection);
    connection->readAll();
}

void TcpServerService::dropStuck() {
    // Collected first: closing a connection takes it out of the map.
    std::vector<QTcpSocket*> stalled, quiet;
    for (const auto& [connection, state] : m_connections) {
        if (state.stalled.isValid() && state.stalled.elapsed() >= m_options.drainLimit.count()) {
            stalled.push_back(connection);
        } else if (state.quiet.isValid() && state.quiet.elapsed() >= m_options.idleLimit.count()) {
            quiet.push_back(connection);
        }
    }
    for (QTcpSocket* connection : stalled) {
        _removeClient(connection);
        connection->abort();
    }
    for (QTcpSocket* connection : quiet) connection->abort();
}

void TcpServerService::_addClient(QTcpSocket* connection, const QString& ip, const QString& logLine) {
    auto it = std::find_if(m_clients.begin(), m_clients.end(),
                           [connection](const auto& c) { return c.connection == connection; });
    if (it != m_clients.end()) {
        it->ip = ip;  // replaced in place: the phone keeps its turn in the heartbeat pass
    } else {
        m_clients.push_back({connection, ip});
    }
    if (auto open = m_connections.find(connection); open != m_connections.end()) {
        open->second.subscribed = true;
        open->second.quiet.invalidate();
    }
    _addLog(logLine);
}

void TcpServerService::_removeClient(QTcpSocket* connection) {
    auto it = std::find_if(m_clients.begin(), m_clients.end(),
                           [connection](const auto& c) { return c.connection == connection; });
    if (it != m_clients.end()) {
        const QString ip = it->ip;
        m_clients.erase(it);
        if (auto open = m_connections.find(connection); open != m_connections.end()) open->second.subscribed = false;
        _addLog(QStringLiteral("[-] Device disconnected: %1").arg(ip));
    }
    _safeClose(connection);
}

bool TcpServerService::_safeWrite(QTcpSocket* connection, const QByteArray& text) {
    if (connection->property(kClosedProperty).toBool() || connection->state() != QAbstractSocket::ConnectedState) {
        return false;
    }
    if (connection->bytesToWrite() > 0) return connection->write(text) >= 0;  // behind what is queued
    // Nothing queued: straight to the socket. Going through the socket's
    // buffer would arm its write notifier and send on the next pass of the
    // event loop, which for a heartbeat to every subscriber is one notifier
    // change and one loop wake-up per phone.
    const ssize_t sent = ::send(static_cast<int>(connection->socketDescriptor()), text.constData(),
                                static_cast<size_t>(text.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent == text.size()) return true;
    // The rest (all of it after an error, which the socket then reports
    // itself) goes the buffered way, and the wait for it to drain starts.
    const qsizetype done = sent > 0 ? sent : 0;
    if (auto open = m_connections.find(connection); open != m_connections.end()) open->second.stalled.start();
    return connection->write(text.constData() + done, text.size() - done) >= 0;
}

void TcpServerService::_safeClose(QTcpSocket* connection) {
    if (connection->property(kClosedProperty).toBool()) return;
    connection->setProperty(kClosedProperty, true);
    if (connection->state() != QAbstractSocket::ConnectedState) return;
    // Closed for good once what was written has gone out: nothing the peer
    // sends afterwards is read, so a request split over several writes can
    // never have a later part taken as a message of its own.
    connection->disconnectFromHost();
}

void TcpServerService::guardHeartbeat(const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& e) {
        m_logger.log(QStringLiteral("⚠️ Heartbeat error: %1").arg(QString::fromUtf8(e.what())), kTag,
                     LogLevel::warning);
    }
}

void TcpServerService::_startHeartbeat() {
    delete m_heartbeat;
    m_heartbeat = new QTimer(this);
    m_heartbeat->setInterval(m_options.heartbeat);
    connect(m_heartbeat, &QTimer::timeout, this, [this] {
        guardHeartbeat([this] {
            dropStuck();
            _sendHeartbeats();
        });
    });
    m_heartbeat->start();
}

void TcpServerService::_sendHeartbeats() {
    if (m_beatNext < m_beatQueue.size()) return;  // the last pass is still under way
    m_beatQueue.clear();
    m_beatQueue.reserve(m_clients.size());
    for (const auto& client : m_clients) m_beatQueue.push_back(client.connection);
    m_beatNext = 0;
    sendHeartbeatBatch();
}

void TcpServerService::sendHeartbeatBatch() {
    const std::size_t end = std::min(m_beatQueue.size(), m_beatNext + std::max<std::size_t>(m_options.heartbeatBatch, 1));
    for (; m_beatNext < end; ++m_beatNext) {
        QTcpSocket* connection = m_beatQueue[m_beatNext];
        // A phone that left between two batches is skipped (its socket may be gone).
        auto open = m_connections.find(connection);
        if (open == m_connections.end() || !open->second.subscribed) continue;
        if (!_safeWrite(connection, QByteArrayLiteral("NRVN:heartbeat\n"))) m_beatFailed.push_back(connection);
    }
    if (m_beatNext < m_beatQueue.size()) {
        m_beatBatch->start();
        return;
    }
    m_beatQueue.clear();
    m_beatNext = 0;
    for (QTcpSocket* connection : std::exchange(m_beatFailed, {})) {
        if (m_connections.contains(connection)) _removeClient(connection);
    }
}

}  // namespace nrvn
