#include "services/server_process_service.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>

#include <sys/stat.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>

#include <QCoro/QCoroAbstractSocket>
#include <QCoro/QCoroTimer>

#include "config/app_paths.h"
#include "core/error/unawaited.h"
#include "core/process_end.h"
#include "services/logger_service.h"

namespace nrvn {
namespace {

using namespace std::chrono_literals;

const QString kTag = QStringLiteral("ServerProcessService");

QCoro::Task<> sleepFor(std::chrono::milliseconds duration) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}

// The port in the newest "Listening on port N" of the server's log text.
std::optional<int> announcedPort(const QString& text) {
    static const QRegularExpression listening(QStringLiteral("Listening on port ([0-9]{1,5})\\b"));
    std::optional<int> port;
    for (auto it = listening.globalMatch(text); it.hasNext();) port = it.next().captured(1).toInt();
    return port;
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

QString ServerProcessService::unitFilePath() { return AppPaths::systemdUnitDir() + QStringLiteral("/nrvn-server.service"); }

void ServerProcessService::_addLog(const QString& message) {
    if (!m_closed) emit logEntriesAdded({LogEntry::now(message)});
}

void ServerProcessService::_setStatus(ServerStatus status) {
    m_status = status;
    if (!m_closed) emit statusChanged(status);
}

QCoro::Task<> ServerProcessService::init() {
    co_await checkServerStatus();
    m_logger.log(QStringLiteral("✅ ServerProcessService initialized"), kTag, LogLevel::success);
}

QCoro::Task<bool> ServerProcessService::_isProcessRunning() {
    QProcess pgrep;
    pgrep.start(QStringLiteral("pgrep"), {QStringLiteral("-x"), QStringLiteral("nrvn-server")});
    co_await ProcessEnd(pgrep, this);
    if (failedToStart(pgrep)) {
        m_logger.log(QStringLiteral("⚠️ Error checking process: %1").arg(pgrep.errorString()), kTag,
                     LogLevel::warning);
        co_return false;
    }
    co_return !QString::fromUtf8(pgrep.readAllStandardOutput()).trimmed().isEmpty();
}

QCoro::Task<> ServerProcessService::startServer() {
    if (m_status == ServerStatus::running || m_status == ServerStatus::starting) {
        _addLog(QStringLiteral("Server is already running"));
        co_return;
    }
    // g++ 12 mishandles a suspending co_await inside a condition: await first.
    const bool runningAlready = co_await _isProcessRunning();
    if (runningAlready) {
        adoptRunningServer();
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
        if (QFileInfo::exists(unitFilePath())) {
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

QCoro::Task<> ServerProcessService::_startViaProcess() {
    const QString path = _serverPath();
    if (!QFileInfo::exists(path)) {
        _addLog(QStringLiteral("Server not found at: %1").arg(path));
        _setStatus(ServerStatus::error);
        m_logger.log(QStringLiteral("❌ Server not found at %1").arg(path), kTag, LogLevel::error);
        co_return;
    }
    m_serverPort = m_port;
    QProcess server;
    server.setProgram(path);
    // The server reads its port from the configuration file; the argument is
    // only informative.
    server.setArguments({QString::number(m_port)});
    server.setWorkingDirectory(QFileInfo(path).path());
    server.setStandardInputFile(QProcess::nullDevice());
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!server.startDetached(&pid)) throw std::runtime_error(server.errorString().toStdString());
    _setStatus(ServerStatus::running);
    _addLog(QStringLiteral("Server started on port %1").arg(m_port));
    m_logger.log(QStringLiteral("✅ Server started (PID: %1)").arg(pid), kTag, LogLevel::success);
    // On the very first run the server creates its log file only after it has
    // started; looking for the file at once would give up on following it.
    const int stops = m_stops;
    const QDeadlineTimer grace(m_options.logFileGrace);
    while (!grace.hasExpired() && !QFileInfo::exists(_logFilePath()) && stops == m_stops) co_await sleepFor(50ms);
    // A stop meanwhile has taken the server over.
    if (stops == m_stops) _startLogFileMonitoring();
}

QCoro::Task<> ServerProcessService::_startViaSystemctl() {
    const int stops = m_stops;
    m_serverPort = m_port;
    QProcess pkexec;
    pkexec.start(QStringLiteral("pkexec"), {QStringLiteral("systemctl"), QStringLiteral("start"), QStringLiteral("nrvn-server")});
    // The user may refuse or the start may fail: either way the process check
    // below decides.
    co_await ProcessEnd(pkexec, this);
    co_await sleepFor(m_options.systemdStartWait);
    const bool running = co_await _isProcessRunning();
    // A stop meanwhile has decided the status.
    if (stops != m_stops) co_return;
    if (running) {
        _setStatus(ServerStatus::running);
        _addLog(QStringLiteral("Server started via systemd"));
        m_logger.log(QStringLiteral("✅ Server started via systemd"), kTag, LogLevel::success);
        _startLogFileMonitoring();
    } else {
        _setStatus(ServerStatus::error);
        _addLog(QStringLiteral("Failed to start server via systemd"));
    }
}

QCoro::Task<> ServerProcessService::stopServer() {
    ++m_stops;
    // Polling pauses while the stop decides the status; the file followed is
    // kept in case the server stays.
    delete m_monitor;
    m_monitor = nullptr;
    const bool running = co_await _isProcessRunning();
    if (!running) {
        _stopLogFileMonitoring();
        _setStatus(ServerStatus::stopped);
        _addLog(QStringLiteral("Server is not running"));
        co_return;
    }
    _setStatus(ServerStatus::stopping);
    _addLog(QStringLiteral("Stopping server..."));
    m_logger.log(QStringLiteral("⏹️ Stopping server..."), kTag, LogLevel::info);
    co_await _sendStopRequest();
    const bool ended = co_await waitForProcessEnd();
    if (!ended) {
        _setStatus(ServerStatus::running);
        _addLog(QStringLiteral("Server is still running after the stop request"));
        m_logger.log(QStringLiteral("⚠️ Server is still running after the stop request to port %1").arg(m_serverPort),
                     kTag, LogLevel::warning);
        startPolling();
        co_return;
    }
    _stopLogFileMonitoring();
    _setStatus(ServerStatus::stopped);
    _addLog(QStringLiteral("Server stopped"));
    m_logger.log(QStringLiteral("✅ Server stopped"), kTag, LogLevel::success);
}

// Whether the server's process ended within the stop wait.
QCoro::Task<bool> ServerProcessService::waitForProcessEnd() {
    const QDeadlineTimer deadline(m_options.stopWait);
    for (;;) {
        const bool running = co_await _isProcessRunning();
        if (!running) co_return true;
        if (deadline.hasExpired()) co_return false;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
        co_await sleepFor(std::min(100ms, left));
    }
}

// A server found running listens where its log last said, or else, as far
// as this service knows, where the configuration tells it to.
void ServerProcessService::adoptRunningServer() {
    m_serverPort = m_port;
    QFile log(_logFilePath());
    if (!log.open(QIODevice::ReadOnly)) return;
    constexpr qint64 kLookBack = 64 * 1024;
    if (log.size() > kLookBack) log.seek(log.size() - kLookBack);
    if (const auto port = announcedPort(QString::fromUtf8(log.readAll()))) m_serverPort = *port;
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
    const bool running = co_await _isProcessRunning();
    // A start or stop under way decides the status itself.
    if (m_status == ServerStatus::starting || m_status == ServerStatus::stopping) co_return running;
    if (running && m_status != ServerStatus::running) {
        adoptRunningServer();
        _setStatus(ServerStatus::running);
        _addLog(QStringLiteral("Server detected as running"));
        m_logger.log(QStringLiteral("🔍 Server process detected as running"), kTag, LogLevel::info);
        _startLogFileMonitoring();
    } else if (!running && m_status == ServerStatus::running) {
        _setStatus(ServerStatus::stopped);
        _addLog(QStringLiteral("Server is not running"));
        _stopLogFileMonitoring();
    }
    co_return running;
}

void ServerProcessService::_startLogFileMonitoring() {
    _stopLogFileMonitoring();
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

void ServerProcessService::_stopLogFileMonitoring() {
    delete m_monitor;
    m_monitor = nullptr;
    forgetLogFile();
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
    // One time for the whole read: asking for the local time costs a look at
    // the time zone file each time.
    const QDateTime now = QDateTime::currentDateTime();
    LogEntries entries;
    for (const QString& line : lines) {
        const QString message = _stripTimestamp(line.trimmed());
        if (!message.isEmpty()) entries << std::make_shared<const LogEntry>(now, message);
    }
    if (const auto port = announcedPort(text)) m_serverPort = *port;
    if (!entries.isEmpty() && !m_closed) emit logEntriesAdded(entries);
}

QString ServerProcessService::_stripTimestamp(const QString& line) {
    static const QRegularExpression stamp(QStringLiteral("^[0-9]{4}[/-][0-9]{2}[/-][0-9]{2}\\s+[0-9]{2}:[0-9]{2}:[0-9]{2}\\s*"));
    QString out = line;
    out.remove(stamp);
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
