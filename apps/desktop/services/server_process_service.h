#pragma once

#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include "models/log_entry.h"
#include "models/server_status.h"

namespace nrvn {

class LoggerService;

// Drives the separate nrvn-server program in standalone mode: starts it
// (detached, or through systemd once its unit is installed), notices a server
// that already runs, follows its log file, polls whether it is alive and stops
// it with the protocol's stop request.
class ServerProcessService : public QObject {
    Q_OBJECT
public:
    explicit ServerProcessService(LoggerService& logger, QObject* parent = nullptr);

    QCoro::Task<> init();
    ServerStatus status() const { return m_status; }
    int port() const { return m_port; }
    void setPort(int port) { m_port = port; }

    QCoro::Task<> startServer();
    QCoro::Task<> stopServer();
    QCoro::Task<bool> checkServerStatus();
    void clearLogs();
    QCoro::Task<> dispose();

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
    void logEntryAdded(nrvn::LogEntryPtr entry);

private:
    QCoro::Task<bool> _isProcessRunning();
    QCoro::Task<> _startViaProcess();
    QCoro::Task<> _startViaSystemctl();
    QCoro::Task<> _sendStopRequest();
    void _startLogFileMonitoring();
    void _stopLogFileMonitoring();
    QCoro::Task<> monitorTick();
    void _addLog(const QString& message);
    void _setStatus(ServerStatus status);

    LoggerService& m_logger;
    ServerStatus m_status = ServerStatus::stopped;
    int m_port = 8081;
    QTimer* m_monitor = nullptr;
    // Bytes of the log file already turned into entries. Only what was
    // appended after them is read on each tick.
    qint64 m_logOffset = 0;
    bool m_closed = false;
};

}  // namespace nrvn
