#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace nrvn {

class LoggerService;

// Power off, reboot and suspend through the login manager on the system bus,
// by starting "dbus-send" detached. A true result only means that dbus-send
// was started: whether the login manager agreed is never observed.
class CommandService {
public:
    explicit CommandService(LoggerService& logger);

    QCoro::Task<> init();
    QCoro::Task<bool> executeShutdown();
    QCoro::Task<bool> executeRestart();
    QCoro::Task<bool> executeSleep();

private:
    QCoro::Task<bool> callLoginManager(QString method, QString announcement, QString action);

    LoggerService& m_logger;
};

}  // namespace nrvn
