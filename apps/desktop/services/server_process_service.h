#pragma once

#include <chrono>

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
    // The log and liveness poll while the server is believed running.
    std::chrono::milliseconds poll{2000};
    // After "systemctl start", before looking for the process.
    std::chrono::milliseconds systemdStartWait{1000};
    // A new server's time to create its log file.
    std::chrono::milliseconds logFileGrace{1000};
    std::chrono::milliseconds stopConnectTimeout{3000};
    // The stop request's connection stays open this long before it is dropped.
    std::chrono::milliseconds stopRequestLinger{500};
    // How long a server that was asked to stop gets to end its process.
    std::chrono::milliseconds stopWait{5000};
};

// Drives the separate nrvn-server program in standalone mode: starts it
// (detached, or through systemd once its unit is installed), notices a server
// that already runs, follows its log file, polls whether it is alive and stops
// it with the protocol's stop request.
class ServerProcessService : public QObject {
    Q_OBJECT
public:
    explicit ServerProcessService(LoggerService& logger, QObject* parent = nullptr);

    void setOptions(const StandaloneServerOptions& options) { m_options = options; }

    QCoro::Task<> init();
    ServerStatus status() const { return m_status; }
    int port() const { return m_port; }
    // The port the next start uses; a server that runs keeps listening where it
    // does, and is stopped there.
    void setPort(int port) { m_port = port; }

    QCoro::Task<> startServer();
    QCoro::Task<> stopServer();
    QCoro::Task<bool> checkServerStatus();
    void clearLogs();
    QCoro::Task<> dispose();
    // For leaving the application: dispose then stops following the server
    // but leaves it running.
    void leaveServerRunning() { m_leaveRunning = true; }

    // "{application directory}/nrvn-server", or ".../server/nrvn-server".
    static QString _serverPath();
    // "{HOME}/.norvane/Norvane Server.log", or beside the server without HOME.
    static QString _logFilePath();
    static QString unitFilePath();
    // The line without a leading "YYYY/MM/DD hh:mm:ss" stamp, trimmed.
    static QString _stripTimestamp(const QString& line);

    void _parseServerOutput(const QString& text);
    QCoro::Task<> _readNewLogContent();
    bool isMonitoring() const { return m_monitor != nullptr; }

signals:
    void statusChanged(nrvn::ServerStatus status);
    // The entries of one log read come together, as do the service's own messages (one each).
    void logEntriesAdded(nrvn::LogEntries entries);

private:
    QCoro::Task<bool> _isProcessRunning();
    QCoro::Task<> _startViaProcess();
    QCoro::Task<> _startViaSystemctl();
    QCoro::Task<> _sendStopRequest();
    QCoro::Task<bool> waitForProcessEnd();
    void adoptRunningServer();
    void _startLogFileMonitoring();
    void startPolling();
    void _stopLogFileMonitoring();
    QCoro::Task<> monitorTick();
    bool readFollowedFile(QByteArray& out);
    void forgetLogFile();
    void _addLog(const QString& message);
    void _setStatus(ServerStatus status);

    LoggerService& m_logger;
    ServerStatus m_status = ServerStatus::stopped;
    StandaloneServerOptions m_options;
    int m_port = 8081;
    // The port the running server listens on, as far as known: the one it was
    // started with, or the one its log last announced.
    int m_serverPort = 8081;
    // Counts stop requests, so that a start still waiting for its server
    // notices a stop that came meanwhile.
    int m_stops = 0;
    bool m_leaveRunning = false;
    QTimer* m_monitor = nullptr;
    // The log file being followed, kept open so that what the server wrote
    // to it just before starting a new file is still read after the rename.
    QFile m_logFile;
    struct FileId {
        quint64 device = 0, inode = 0;
        bool operator==(const FileId&) const = default;
    } m_logFileId;
    // Bytes of m_logFile already dealt with. Only what was appended after them
    // is read on each tick.
    qint64 m_logOffset = 0;
    bool m_closed = false;
};

}  // namespace nrvn
