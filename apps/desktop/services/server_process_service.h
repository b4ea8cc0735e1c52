#pragma once

#include <chrono>
#include <optional>

#include <QFile>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include "models/log_entry.h"
#include "models/server_status.h"

namespace nrvn {

class LoggerService;

// How long the service waits for nrvn-server at each step; tests shorten them.
struct StandaloneServerOptions {
    // The log and liveness poll while the server is believed running (or
    // systemd is believed to be starting it again).
    std::chrono::milliseconds poll{2000};
    // How long a start waits for the new server to answer on its port.
    std::chrono::milliseconds startTimeout{10000};
    std::chrono::milliseconds stopConnectTimeout{3000};
    // The stop request's connection stays open this long before it is dropped.
    std::chrono::milliseconds stopRequestLinger{500};
    // How long a server that was asked to stop gets to end its process.
    std::chrono::milliseconds stopWait{5000};
};

// What the state file of a running nrvn-server says, once checked against
// the process it names.
struct RunningServer {
    qint64 pid = 0;
    int port = 0;
    // The system service's server, not one of the user's own.
    bool service = false;
};

// Drives the separate nrvn-server program in standalone mode: starts it
// (detached, or through systemd once its unit is installed), notices a server
// that already runs, follows its log file, polls whether it is alive and stops
// it with the protocol's stop request.
//
// Which process serves on which port comes from the state file the server
// writes once it listens: the system service's in its runtime directory, the
// user's own in the user's runtime directory (or ".norvane" without one).
// No peer can write those, and clearing the log does not touch them; a
// process of another user is never taken for the server.
class ServerProcessService : public QObject {
    Q_OBJECT
public:
    explicit ServerProcessService(LoggerService& logger, QObject* parent = nullptr);

    void setOptions(const StandaloneServerOptions& options) { m_options = options; }

    QCoro::Task<> init();
    ServerStatus status() const { return m_status; }
    // systemd starts the service's server again by itself after it failed.
    bool retrying() const { return m_retrying; }
    int port() const { return m_port; }
    // The port the next start uses; a server that runs keeps listening where it
    // does, and is stopped there.
    void setPort(int port) { m_port = port; }

    QCoro::Task<> startServer();
    QCoro::Task<> stopServer();
    QCoro::Task<bool> checkServerStatus();
    // A start that was given up before it began (the reason goes to the window).
    void failStart(const QString& reason);
    void clearLogs();
    QCoro::Task<> dispose();
    // For leaving the application: dispose then stops following the server
    // but leaves it running.
    void leaveServerRunning() { m_leaveRunning = true; }

    // "{application directory}/nrvn-server", or ".../server/nrvn-server".
    static QString _serverPath();
    // "{HOME}/.norvane/Norvane Server.log", or beside the server without HOME.
    static QString _logFilePath();
    // "{service runtime directory}/nrvn-server.state".
    static QString serviceStateFilePath();
    // "{XDG_RUNTIME_DIR}/norvane/nrvn-server.state", or in "{HOME}/.norvane".
    static QString userStateFilePath();
    // The line without a leading "YYYY/MM/DD hh:mm:ss" stamp, trimmed.
    static QString _stripTimestamp(const QString& line);

    // The server that runs now, if any: the service's or the user's own.
    static std::optional<RunningServer> findServer();

    void _parseServerOutput(const QString& text);
    QCoro::Task<> _readNewLogContent();
    bool isMonitoring() const { return m_monitor != nullptr; }

signals:
    void statusChanged(nrvn::ServerStatus status);
    void retryingChanged(bool retrying);
    // The entries of one log read come together, as do the service's own messages (one each).
    void logEntriesAdded(nrvn::LogEntries entries);

private:
    // What systemd says of the unit.
    struct UnitState {
        QString active, sub;
        bool restarting() const { return active == QLatin1String("activating") && sub == QLatin1String("auto-restart"); }
        bool gone() const { return active == QLatin1String("inactive") || active == QLatin1String("failed"); }
    };
    enum class StartEnd { ready, exited, restarting, timedOut, stopped };

    QCoro::Task<> _startViaProcess();
    QCoro::Task<> _startViaSystemctl();
    QCoro::Task<StartEnd> waitUntilReady(qint64 pid, bool service);
    QCoro::Task<bool> answers(int port);
    QCoro::Task<UnitState> unitState();
    QCoro::Task<> stopUnit();
    QCoro::Task<> _sendStopRequest();
    QCoro::Task<bool> waitForProcessEnd(qint64 pid);
    QCoro::Task<> reportStartFailure(const QString& what);
    void adopt(const RunningServer& server);
    void _startLogFileMonitoring();
    void startPolling();
    void _stopLogFileMonitoring();
    QCoro::Task<> monitorTick();
    bool readFollowedFile(QByteArray& out);
    void forgetLogFile();
    void setRetrying(bool retrying);
    void _addLog(const QString& message);
    void _setStatus(ServerStatus status);

    LoggerService& m_logger;
    ServerStatus m_status = ServerStatus::stopped;
    StandaloneServerOptions m_options;
    int m_port = 8081;
    // Where the running server listens, from its state file.
    int m_serverPort = 8081;
    bool m_retrying = false;
    // The detached server a start is waiting for, until it answers or ends.
    qint64 m_startingPid = 0;
    // Counts stop requests, so that a start still waiting for its server
    // notices a stop that came meanwhile.
    int m_stops = 0;
    bool m_leaveRunning = false;
    QTimer* m_monitor = nullptr;
    // The log file being followed, kept open so that what the server wrote
    // to it just before starting a new file is still read after the rename,
    // and kept across stops and starts so that no line is shown twice.
    QFile m_logFile;
    struct FileId {
        quint64 device = 0, inode = 0;
        bool operator==(const FileId&) const = default;
    } m_logFileId;
    // Bytes of m_logFile already dealt with. Only what was appended after them
    // is read on each tick.
    qint64 m_logOffset = 0;
    // The newest fatal error the server logged ("❌ Server error: …"), for a
    // start that ends without a server.
    QString m_lastFatal;
    bool m_closed = false;
};

}  // namespace nrvn
