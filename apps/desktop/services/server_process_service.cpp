#include "services/server_process_service.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>

#include <QCoro/QCoroAbstractSocket>
#include <QCoro/QCoroTimer>

#include "config/app_paths.h"
#include "core/error/unawaited.h"
#include "core/process_end.h"
#include "services/auto_start_service.h"
#include "services/logger_service.h"

namespace nrvn {
namespace {

using namespace std::chrono_literals;

const QString kTag = QStringLiteral("ServerProcessService");
const QString kStateName = QStringLiteral("nrvn-server.state");
const QString kFatalPrefix = QStringLiteral("❌ Server error: ");

// A leading "YYYY/MM/DD hh:mm:ss" (or with hyphens) and the blanks after it.
const QRegularExpression& stampPattern() {
    static const QRegularExpression stamp(QStringLiteral(
        "^([0-9]{4})[/-]([0-9]{2})[/-]([0-9]{2})\\s+([0-9]{2}):([0-9]{2}):([0-9]{2})\\s*"));
    return stamp;
}

// The process is there and has not ended (a zombie has).
bool processAlive(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = stat.read(512);
    // The state follows the name, which is in parentheses and may hold any character.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0 || close + 2 >= text.size()) return false;
    const char state = text[close + 2];
    return state != 'Z' && state != 'X';
}

// The state file at `path`, if the process it names is alive, is nrvn-server
// and belongs, for the service's file, to the owner of the service's runtime
// directory (root: systemd makes it for the service), or for the user's own
// file to the user or to root (an older unit has the service write there).
std::optional<RunningServer> readState(const QString& path, bool service) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QJsonObject state = QJsonDocument::fromJson(file.read(4096)).object();
    const qint64 pid = state.value(QStringLiteral("pid")).toInteger();
    const int port = state.value(QStringLiteral("port")).toInt();
    if (pid <= 0 || port < 1 || port > 65535 || !processAlive(pid)) return std::nullopt;
    const QString proc = QStringLiteral("/proc/%1").arg(pid);
    QFile comm(proc + QStringLiteral("/comm"));
    if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "nrvn-server") return std::nullopt;
    struct stat st{};
    if (::stat(QFile::encodeName(proc).constData(), &st) != 0) return std::nullopt;
    struct stat dir{};
    if (service && ::stat(QFile::encodeName(QFileInfo(path).path()).constData(), &dir) != 0) return std::nullopt;
    const bool owned = service ? st.st_uid == dir.st_uid : st.st_uid == ::getuid() || st.st_uid == 0;
    if (!owned) return std::nullopt;
    return RunningServer{pid, port, service};
}

QCoro::Task<> sleepFor(std::chrono::milliseconds duration) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}

// How many bytes at the end of `bytes` begin a UTF-8 sequence that is not
// complete yet (a line the server is still writing).
int incompleteUtf8Tail(const QByteArray& bytes) {
    const int n = bytes.size();
    for (int back = 1; back <= 3 && back <= n; ++back) {
        const auto c = static_cast<unsigned char>(bytes[n - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: keep looking for the lead
        const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

// The end of the file's bytes [from, end) that holds their newest `wanted`
// log entries, found by reading backwards in blocks: a long log costs only
// its end, however big it is. Gives up looking further back after
// kMaxTailBytes (a file of blank lines or of one endless line) and then
// keeps the whole lines it has seen. None when the file cannot be read.
std::optional<QByteArray> newestEntries(QFile& file, qint64 from, qint64 end, int wanted) {
    constexpr qint64 kBlockBytes = 64 * 1024;
    constexpr qint64 kMaxTailBytes = 1024 * 1024;
    const auto isEntry = [](QByteArrayView line) {
        return !ServerProcessService::_stripTimestamp(QString::fromUtf8(line).trimmed()).isEmpty();
    };
    QByteArray tail;  // the bytes [pos, end)
    qint64 pos = end;
    qint64 lineEnd = end;  // where the newest line not yet looked at ends
    int found = 0;
    while (pos > from) {
        if (end - pos >= kMaxTailBytes) return lineEnd == end ? QByteArray() : tail.sliced(lineEnd - pos + 1);
        const qint64 length = std::min(kBlockBytes, pos - from);
        pos -= length;
        if (!file.seek(pos)) return std::nullopt;
        const QByteArray block = file.read(length);
        if (block.size() != length) return std::nullopt;
        tail.prepend(block);
        // Every line feed found ends the line before it and completes the one after it.
        for (qsizetype at = lineEnd - pos - 1; at >= 0;) {
            const qsizetype feed = tail.lastIndexOf('\n', at);
            if (feed < 0) break;
            const qsizetype start = feed + 1;
            if (isEntry(QByteArrayView(tail).sliced(start, lineEnd - pos - start)) && ++found == wanted) {
                return tail.sliced(start);
            }
            lineEnd = pos + feed;
            at = feed - 1;
        }
    }
    return tail;
}

}  // namespace

ServerProcessService::ServerProcessService(LoggerService& logger, QObject* parent)
    : QObject(parent), m_logger(logger) {}

QString ServerProcessService::_serverPath() {
    const QString dir = AppPaths::applicationDir();
    const QString beside = dir + QStringLiteral("/nrvn-server");
    if (QFileInfo(beside).isFile()) return beside;
    const QString inSubdir = dir + QStringLiteral("/server/nrvn-server");
    if (QFileInfo(inSubdir).isFile()) return inSubdir;
    return beside;
}

QString ServerProcessService::_logFilePath() {
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty()) return home + QStringLiteral("/.norvane/Norvane Server.log");
    return QFileInfo(_serverPath()).path() + QStringLiteral("/Norvane Server.log");
}

QString ServerProcessService::serviceStateFilePath() { return AppPaths::serviceRuntimeDir() + u'/' + kStateName; }

// The same place nrvn-server picks when it is started from here, with this
// application's environment.
QString ServerProcessService::userStateFilePath() {
    if (const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR"); !runtime.isEmpty()) {
        return runtime + QStringLiteral("/norvane/") + kStateName;
    }
    if (const QString home = qEnvironmentVariable("HOME"); !home.isEmpty()) {
        return home + QStringLiteral("/.norvane/") + kStateName;
    }
    return {};
}

std::optional<RunningServer> ServerProcessService::findServer() {
    if (auto service = readState(serviceStateFilePath(), true)) return service;
    const QString user = userStateFilePath();
    return user.isEmpty() ? std::nullopt : readState(user, false);
}

void ServerProcessService::_addLog(const QString& message) {
    if (!m_closed) emit logEntriesAdded({LogEntry::now(message)});
}

void ServerProcessService::_setStatus(ServerStatus status) {
    m_status = status;
    if (!m_closed) emit statusChanged(status);
}

void ServerProcessService::setRetrying(bool retrying) {
    if (retrying == m_retrying) return;
    m_retrying = retrying;
    if (!m_closed) emit retryingChanged(retrying);
}

QCoro::Task<> ServerProcessService::init() {
    co_await checkServerStatus();
    m_logger.log(QStringLiteral("✅ ServerProcessService initialized"), kTag, LogLevel::success);
}

void ServerProcessService::adopt(const RunningServer& server) { m_serverPort = server.port; }

QCoro::Task<> ServerProcessService::startServer() {
    if (m_status == ServerStatus::running || m_status == ServerStatus::starting) {
        _addLog(QStringLiteral("Server is already running"));
        co_return;
    }
    if (const auto found = findServer()) {
        adopt(*found);
        setRetrying(false);
        _setStatus(ServerStatus::running);
        _addLog(QStringLiteral("Server already running externally"));
        m_logger.log(QStringLiteral("🔍 Server already running externally"), kTag, LogLevel::info);
        _startLogFileMonitoring();
        co_return;
    }
    _setStatus(ServerStatus::starting);
    _addLog(QStringLiteral("Starting server..."));
    m_logger.log(QStringLiteral("🚀 Starting server on port %1...").arg(m_port), kTag, LogLevel::info);
    try {
        // What the log holds so far is old: a reason the new server gives for
        // not starting comes after it.
        co_await _readNewLogContent();
        m_lastFatal.clear();
        if (AutoStartService::serviceInstalled()) {
            co_await _startViaSystemctl();
        } else {
            co_await _startViaProcess();
        }
    } catch (const std::exception& e) {
        const QString error = QString::fromUtf8(e.what());
        _addLog(QStringLiteral("Error starting server: %1").arg(error));
        _setStatus(ServerStatus::error);
        m_logger.log(QStringLiteral("❌ Error starting server: %1").arg(error), kTag, LogLevel::error);
    }
}

void ServerProcessService::failStart(const QString& reason) {
    _addLog(reason);
    _setStatus(ServerStatus::error);
    m_logger.log(QStringLiteral("❌ ") + reason, kTag, LogLevel::error);
}

QCoro::Task<> ServerProcessService::_startViaProcess() {
    const QString path = _serverPath();
    if (!QFileInfo::exists(path)) {
        _addLog(QStringLiteral("Server not found at: %1").arg(path));
        _setStatus(ServerStatus::error);
        m_logger.log(QStringLiteral("❌ Server not found at %1").arg(path), kTag, LogLevel::error);
        co_return;
    }
    QProcess server;
    server.setProgram(path);
    // The server reads its port from the configuration file; the argument is
    // only informative.
    server.setArguments({QString::number(m_port)});
    server.setWorkingDirectory(QFileInfo(path).path());
    server.setStandardInputFile(QProcess::nullDevice());
    // Why it stops, if it does, goes to its log file too.
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!server.startDetached(&pid)) throw std::runtime_error(server.errorString().toStdString());
    m_startingPid = pid;
    const StartEnd end = co_await waitUntilReady(pid, false);
    m_startingPid = 0;
    switch (end) {
        case StartEnd::stopped: co_return;  // a stop meanwhile has taken the server over
        case StartEnd::ready:
            _setStatus(ServerStatus::running);
            _addLog(QStringLiteral("Server started on port %1").arg(m_serverPort));
            m_logger.log(QStringLiteral("✅ Server started (PID: %1)").arg(pid), kTag, LogLevel::success);
            _startLogFileMonitoring();
            co_return;
        case StartEnd::exited:
        case StartEnd::restarting: co_await reportStartFailure(QStringLiteral("Server did not start")); co_return;
        case StartEnd::timedOut:
            co_await reportStartFailure(QStringLiteral("Server did not answer on port %1").arg(m_port));
            // It may still come up; the poll notices.
            startPolling();
            co_return;
    }
}

QCoro::Task<> ServerProcessService::_startViaSystemctl() {
    const int stops = m_stops;
    QProcess pkexec;
    pkexec.start(QStringLiteral("pkexec"), {QStringLiteral("systemctl"), QStringLiteral("start"), QStringLiteral("nrvn-server")});
    co_await ProcessEnd(pkexec, this);
    if (stops != m_stops) co_return;
    if (failedToStart(pkexec) || pkexec.exitStatus() != QProcess::NormalExit || pkexec.exitCode() != 0) {
        QString reason = QString::fromUtf8(pkexec.readAllStandardError()).trimmed();
        if (failedToStart(pkexec)) reason = QStringLiteral("pkexec: ") + pkexec.errorString();
        // pkexec's own statuses for a dismissed or refused authorisation.
        if (reason.isEmpty() && (pkexec.exitCode() == 126 || pkexec.exitCode() == 127)) {
            reason = QStringLiteral("not authorised");
        }
        const QString line = QStringLiteral("Failed to start server via systemd");
        _addLog(reason.isEmpty() ? line : line + QStringLiteral(": ") + reason);
        _setStatus(ServerStatus::error);
        m_logger.log(QStringLiteral("❌ %1: %2").arg(line, reason), kTag, LogLevel::error);
        co_return;
    }
    const StartEnd end = co_await waitUntilReady(0, true);
    switch (end) {
        case StartEnd::stopped: co_return;
        case StartEnd::ready:
            _setStatus(ServerStatus::running);
            _addLog(QStringLiteral("Server started via systemd"));
            m_logger.log(QStringLiteral("✅ Server started via systemd"), kTag, LogLevel::success);
            _startLogFileMonitoring();
            co_return;
        case StartEnd::exited:
        case StartEnd::restarting:
        case StartEnd::timedOut: break;
    }
    co_await reportStartFailure(QStringLiteral("Failed to start server via systemd"));
    if (stops != m_stops) co_return;
    // The unit restarts a failed server by itself: the window says so and
    // offers to stop that, and follows the service until it is up or stopped.
    if (end == StartEnd::restarting) {
        setRetrying(true);
        _addLog(QStringLiteral("systemd starts the server again by itself"));
    }
    startPolling();
}

// Until the server the start is waiting for answers on the port its state
// file names, ends, or the start time is up.
QCoro::Task<ServerProcessService::StartEnd> ServerProcessService::waitUntilReady(qint64 pid, bool service) {
    const int stops = m_stops;
    const QDeadlineTimer deadline(m_options.startTimeout);
    for (;;) {
        const auto found = findServer();
        if (found && (service ? found->service : found->pid == pid)) {
            const bool up = co_await answers(found->port);
            if (stops != m_stops) co_return StartEnd::stopped;
            if (up) {
                adopt(*found);
                co_return StartEnd::ready;
            }
        } else if (service) {
            const UnitState unit = co_await unitState();
            if (stops != m_stops) co_return StartEnd::stopped;
            if (unit.restarting()) co_return StartEnd::restarting;
            if (unit.gone()) co_return StartEnd::exited;
        } else if (!processAlive(pid)) {
            co_return StartEnd::exited;
        }
        if (deadline.hasExpired()) co_return StartEnd::timedOut;
        co_await sleepFor(50ms);
        if (stops != m_stops) co_return StartEnd::stopped;
    }
}

QCoro::Task<bool> ServerProcessService::answers(int port) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    const bool connected = co_await qCoro(socket).waitForConnected(m_options.stopConnectTimeout);
    // Closed without a word: the server drops such a connection without logging it.
    socket.abort();
    co_return connected;
}

QCoro::Task<ServerProcessService::UnitState> ServerProcessService::unitState() {
    QProcess systemctl;
    systemctl.start(QStringLiteral("systemctl"), {QStringLiteral("show"), QStringLiteral("--property=ActiveState"),
                                                  QStringLiteral("--property=SubState"), QStringLiteral("nrvn-server")});
    co_await ProcessEnd(systemctl, this);
    UnitState unit;
    if (failedToStart(systemctl)) {
        m_logger.log(QStringLiteral("⚠️ Error asking systemd about the service: %1").arg(systemctl.errorString()),
                     kTag, LogLevel::warning);
        co_return unit;
    }
    for (const QByteArray& line : systemctl.readAllStandardOutput().split('\n')) {
        if (line.startsWith("ActiveState=")) unit.active = QString::fromUtf8(line.mid(12)).trimmed();
        if (line.startsWith("SubState=")) unit.sub = QString::fromUtf8(line.mid(9)).trimmed();
    }
    co_return unit;
}

// A start that ended without a server: the window gets the reason the server
// logged, if it gave one.
QCoro::Task<> ServerProcessService::reportStartFailure(const QString& what) {
    co_await _readNewLogContent();
    const QString line = m_lastFatal.isEmpty() ? what : what + QStringLiteral(": ") + m_lastFatal;
    _addLog(line);
    _setStatus(ServerStatus::error);
    m_logger.log(QStringLiteral("❌ ") + line, kTag, LogLevel::error);
}

QCoro::Task<> ServerProcessService::stopServer() {
    ++m_stops;
    // Polling pauses while the stop decides the status.
    delete m_monitor;
    m_monitor = nullptr;
    const auto found = findServer();
    qint64 pid = 0;
    if (found) {
        adopt(*found);
        pid = found->pid;
    } else if (m_startingPid != 0 && processAlive(m_startingPid)) {
        pid = m_startingPid;  // started here and not listening yet
    } else {
        // systemd may be starting the service's server, or starting it again after it failed.
        if (AutoStartService::serviceInstalled()) {
            const UnitState unit = co_await unitState();
            if (!unit.active.isEmpty() && !unit.gone()) {
                co_await stopUnit();
                co_return;
            }
        }
        _stopLogFileMonitoring();
        setRetrying(false);
        _setStatus(ServerStatus::stopped);
        _addLog(QStringLiteral("Server is not running"));
        co_return;
    }
    _setStatus(ServerStatus::stopping);
    _addLog(QStringLiteral("Stopping server..."));
    m_logger.log(QStringLiteral("⏹️ Stopping server..."), kTag, LogLevel::info);
    if (found) {
        co_await _sendStopRequest();
    } else {
        // Nothing listens yet to take the stop request; it is this application's own child.
        ::kill(static_cast<pid_t>(pid), SIGTERM);
    }
    const bool ended = co_await waitForProcessEnd(pid);
    if (!ended) {
        _setStatus(ServerStatus::running);
        _addLog(QStringLiteral("Server is still running after the stop request"));
        m_logger.log(QStringLiteral("⚠️ Server is still running after the stop request to port %1").arg(m_serverPort),
                     kTag, LogLevel::warning);
        startPolling();
        co_return;
    }
    // Its last lines say how it ended.
    co_await _readNewLogContent();
    _stopLogFileMonitoring();
    setRetrying(false);
    _setStatus(ServerStatus::stopped);
    _addLog(QStringLiteral("Server stopped"));
    m_logger.log(QStringLiteral("✅ Server stopped"), kTag, LogLevel::success);
}

// systemd runs the service without a server that listens (starting it, or
// starting it again after it failed): the unit is stopped, with the same
// authorisation as its start.
QCoro::Task<> ServerProcessService::stopUnit() {
    _setStatus(ServerStatus::stopping);
    _addLog(QStringLiteral("Stopping the system service..."));
    m_logger.log(QStringLiteral("⏹️ Stopping the system service..."), kTag, LogLevel::info);
    QProcess pkexec;
    pkexec.start(QStringLiteral("pkexec"),
                 {QStringLiteral("systemctl"), QStringLiteral("stop"), QStringLiteral("nrvn-server")});
    co_await ProcessEnd(pkexec, this);
    const UnitState unit = co_await unitState();
    if (unit.gone()) {
        co_await _readNewLogContent();
        _stopLogFileMonitoring();
        setRetrying(false);
        _setStatus(ServerStatus::stopped);
        _addLog(QStringLiteral("Server stopped"));
        m_logger.log(QStringLiteral("✅ System service stopped"), kTag, LogLevel::success);
        co_return;
    }
    QString reason = QString::fromUtf8(pkexec.readAllStandardError()).trimmed();
    if (failedToStart(pkexec)) reason = QStringLiteral("pkexec: ") + pkexec.errorString();
    if (reason.isEmpty()) reason = QStringLiteral("not authorised");
    // As it was: failed and retried, or on its way up (the poll sees it arrive).
    _setStatus(m_retrying ? ServerStatus::error : ServerStatus::starting);
    _addLog(QStringLiteral("Could not stop the system service: %1").arg(reason));
    m_logger.log(QStringLiteral("⚠️ Could not stop the system service: %1").arg(reason), kTag, LogLevel::warning);
    startPolling();
}

// Whether the server's process ended within the stop wait.
QCoro::Task<bool> ServerProcessService::waitForProcessEnd(qint64 pid) {
    const QDeadlineTimer deadline(m_options.stopWait);
    while (processAlive(pid)) {
        if (deadline.hasExpired()) co_return false;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
        co_await sleepFor(std::min(50ms, left));
    }
    co_return true;
}

QCoro::Task<> ServerProcessService::_sendStopRequest() {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(m_serverPort));
    const bool connected = co_await qCoro(socket).waitForConnected(m_options.stopConnectTimeout);
    if (!connected) {
        const QString error =
            socket.error() == QAbstractSocket::UnknownSocketError
                ? QStringLiteral("connection timed out after %1 seconds")
                      .arg(std::chrono::duration<double>(m_options.stopConnectTimeout).count())
                : socket.errorString();
        m_logger.log(QStringLiteral("⚠️ Could not send stop command: %1").arg(error), kTag, LogLevel::warning);
        co_return;
    }
    socket.write("NRVN:2.2.0:stop_server");
    socket.flush();
    co_await sleepFor(m_options.stopRequestLinger);
    socket.abort();
}

QCoro::Task<bool> ServerProcessService::checkServerStatus() {
    const auto busy = [this] { return m_status == ServerStatus::starting || m_status == ServerStatus::stopping; };
    auto found = findServer();
    // A start or stop under way decides the status itself.
    if (busy()) co_return found.has_value();
    // No server: systemd may be about to start the service's again. Between
    // two of its attempts systemd runs the server for a moment: that is
    // still retrying.
    bool restarting = false;
    if (!found && AutoStartService::serviceInstalled()) {
        const UnitState unit = co_await unitState();
        // Another check may have decided meanwhile: what counts is how things are now.
        found = findServer();
        if (busy()) co_return found.has_value();
        restarting = unit.restarting() || (m_retrying && !unit.active.isEmpty() && !unit.gone());
    }
    if (found) {
        adopt(*found);
        setRetrying(false);
        if (m_status != ServerStatus::running) {
            _setStatus(ServerStatus::running);
            _addLog(QStringLiteral("Server detected as running"));
            m_logger.log(QStringLiteral("🔍 Server process detected as running"), kTag, LogLevel::info);
            _startLogFileMonitoring();
        }
        co_return true;
    }
    if (restarting) {
        if (!m_retrying || m_status != ServerStatus::error) {
            setRetrying(true);
            _setStatus(ServerStatus::error);
            _addLog(QStringLiteral("The system service's server is not running; systemd starts it again by itself"));
        }
        if (!m_monitor) startPolling();
        co_return false;
    }
    const bool wasRetrying = m_retrying;
    setRetrying(false);
    if (m_status == ServerStatus::running) {
        _setStatus(ServerStatus::stopped);
        _addLog(QStringLiteral("Server is not running"));
        _stopLogFileMonitoring();
    } else if (wasRetrying) {
        _stopLogFileMonitoring();
    }
    co_return false;
}

void ServerProcessService::_startLogFileMonitoring() {
    const QString path = _logFilePath();
    m_logger.log(QStringLiteral("📄 Looking for log file at: %1").arg(path), kTag, LogLevel::info);
    // Whether the server lives is polled with or without a log to follow.
    startPolling();
    if (!QFileInfo::exists(path)) {
        m_logger.log(QStringLiteral("⚠️ Log file not found: %1").arg(path), kTag, LogLevel::warning);
        return;
    }
    m_logger.log(QStringLiteral("📄 Started monitoring log file"), kTag, LogLevel::info);
}

void ServerProcessService::startPolling() {
    delete m_monitor;
    m_monitor = new QTimer(this);
    m_monitor->setInterval(m_options.poll);
    // Ticks do not wait for each other; each reads the offset when it resumes.
    connect(m_monitor, &QTimer::timeout, this, [this] { runUnawaited(monitorTick()); });
    m_monitor->start();
}

QCoro::Task<> ServerProcessService::monitorTick() {
    co_await _readNewLogContent();
    co_await checkServerStatus();
}

// The place in the log file stays: following again later goes on after the
// last line shown.
void ServerProcessService::_stopLogFileMonitoring() {
    delete m_monitor;
    m_monitor = nullptr;
}

// The next read starts with the file at the log path, and takes only its end.
void ServerProcessService::forgetLogFile() {
    m_logFile.close();
    m_logOffset = 0;
}

// Each read takes at most the newest entries the window can show from what
// was added since the last one: a long file when following starts, or a
// burst of lines, costs no more than a screenful.
QCoro::Task<> ServerProcessService::_readNewLogContent() {
    QByteArray fresh;
    // First the rest of the file followed so far, even if it was renamed away
    // meanwhile; then the file now at the path, if that is another one (the
    // server began a new file, or someone replaced it).
    const bool readable = !m_logFile.isOpen() || readFollowedFile(fresh);
    struct stat st{};
    const QString path = _logFilePath();
    if (readable && ::stat(QFile::encodeName(path).constData(), &st) == 0
        && !(m_logFile.isOpen() && m_logFileId == FileId{st.st_dev, st.st_ino})) {
        forgetLogFile();
        m_logFile.setFileName(path);
        if (m_logFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            readFollowedFile(fresh);
        } else {
            m_logger.log(QStringLiteral("⚠️ Error reading log file: %1").arg(m_logFile.errorString()), kTag,
                         LogLevel::warning);
        }
    }
    const QString text = QString::fromUtf8(fresh);
    if (!text.trimmed().isEmpty()) _parseServerOutput(text);
    co_return;
}

// Appends to `out` what m_logFile got after m_logOffset (only its newest
// entries) and moves the offset past it. On failure the offset stays, so the
// next tick tries again.
bool ServerProcessService::readFollowedFile(QByteArray& out) {
    struct stat st{};
    if (::fstat(m_logFile.handle(), &st) != 0) {
        m_logger.log(QStringLiteral("⚠️ Error reading log file: %1").arg(QString::fromLocal8Bit(std::strerror(errno))),
                     kTag, LogLevel::warning);
        return false;
    }
    m_logFileId = {st.st_dev, st.st_ino};
    const qint64 size = st.st_size;
    // Shorter than what was read: emptied or cut by someone else, so all it
    // holds now is new.
    if (size < m_logOffset) m_logOffset = 0;
    if (size == m_logOffset) return true;
    std::optional<QByteArray> bytes = newestEntries(m_logFile, m_logOffset, size, kShownLogEntries);
    if (!bytes) {
        m_logger.log(QStringLiteral("⚠️ Error reading log file: %1").arg(m_logFile.errorString()), kTag,
                     LogLevel::warning);
        return false;
    }
    // A character the server is still writing is left for the next tick.
    const int unfinished = incompleteUtf8Tail(*bytes);
    bytes->chop(unfinished);
    m_logOffset = size - unfinished;
    if (!out.isEmpty() && !out.endsWith('\n')) out += '\n';
    out += *bytes;
    return true;
}

void ServerProcessService::_parseServerOutput(const QString& text) {
    QStringList lines;
    for (const QString& piece : text.split(QLatin1Char('\n'))) {
        if (!piece.trimmed().isEmpty()) lines.append(piece);
    }
    m_logger.log(QStringLiteral("📝 Parsing %1 lines").arg(lines.size()), kTag, LogLevel::info);
    // Each entry keeps the time the server wrote on its line; a line without
    // one (the rest of a line caught half-written) takes the one before it,
    // or the time of reading. Lines of one second share one conversion.
    QDateTime when;
    QString whenText;
    LogEntries entries;
    for (const QString& piece : lines) {
        const QString line = piece.trimmed();
        const QRegularExpressionMatch stamp = stampPattern().match(line);
        QString message = line;
        if (stamp.hasMatch()) {
            message = line.mid(stamp.capturedLength()).trimmed();
            const QString stampText = line.left(19);
            if (stampText != whenText) {
                const auto number = [&](int group) { return stamp.capturedView(group).toInt(); };
                const QDateTime written(QDate(number(1), number(2), number(3)), QTime(number(4), number(5), number(6)));
                if (written.isValid()) {
                    when = written.toUTC();
                    whenText = stampText;
                }
            }
        }
        if (message.isEmpty()) continue;
        if (!when.isValid()) when = QDateTime::currentDateTimeUtc();
        if (message.startsWith(kFatalPrefix)) m_lastFatal = message.mid(kFatalPrefix.size());
        entries << std::make_shared<const LogEntry>(when, message);
    }
    if (!entries.isEmpty() && !m_closed) emit logEntriesAdded(entries);
}

QString ServerProcessService::_stripTimestamp(const QString& line) {
    QString out = line;
    out.remove(stampPattern());
    return out.trimmed();
}

void ServerProcessService::clearLogs() {
    forgetLogFile();
    QFile file(_logFilePath());
    if (file.exists()) file.resize(0);
}

QCoro::Task<> ServerProcessService::dispose() {
    _stopLogFileMonitoring();
    if (!m_leaveRunning) co_await stopServer();
    m_closed = true;
}

}  // namespace nrvn
