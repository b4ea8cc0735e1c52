#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

namespace nrvn {

class LoggerService;

// Power off, reboot and suspend through the login manager on the system bus,
// by starting "dbus-send". A true result only means that dbus-send was
// started; the call is then watched to its end without holding anyone up,
// and a refusal by the login manager is logged and signalled. One call at a
// time: a request for the action under way (or already waiting) starts
// nothing (false); another action waits for its turn.
class CommandService : public QObject {
    Q_OBJECT
public:
    explicit CommandService(LoggerService& logger, QObject* parent = nullptr);

    QCoro::Task<> init();
    QCoro::Task<bool> executeShutdown();
    QCoro::Task<bool> executeRestart();
    QCoro::Task<bool> executeSleep();

    bool underWay() const { return !m_underWay.isEmpty(); }

signals:
    // What the server's log shows about an action besides the request: the
    // system's refusal ("⚠️ The system refused to power off: ..."), a program
    // that could not be started, a request while another is under way.
    void actionReported(const QString& message);
    // The call under way has ended (or could not be started).
    void callEnded();

private:
    QCoro::Task<bool> callLoginManager(QString method, QString announcement, QString action, QString refusal);

    LoggerService& m_logger;
    void endCall();

    QString m_underWay;        // the login manager's method being called; empty: none
    QStringList m_waiting;     // methods waiting for their turn, in the order asked
    QStringList m_busyReported;  // methods whose repeated requests were reported since the last call began
};

}  // namespace nrvn
