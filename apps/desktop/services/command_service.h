#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

namespace nrvn {

class LoggerService;

// Power off, reboot and suspend through the login manager on the system bus,
// by starting "dbus-send". A true result only means that dbus-send was
// started; the call is then watched to its end without holding anyone up,
// and a refusal by the login manager is logged and signalled.
class CommandService : public QObject {
    Q_OBJECT
public:
    explicit CommandService(LoggerService& logger, QObject* parent = nullptr);

    QCoro::Task<> init();
    QCoro::Task<bool> executeShutdown();
    QCoro::Task<bool> executeRestart();
    QCoro::Task<bool> executeSleep();

signals:
    // A started action that the system did not carry out, with the reason:
    // "⚠️ The system refused to power off: ...".
    void actionRefused(const QString& message);

private:
    QCoro::Task<bool> callLoginManager(QString method, QString announcement, QString action, QString refusal);

    LoggerService& m_logger;
};

}  // namespace nrvn
