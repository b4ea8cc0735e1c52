#include "services/command_service.h"

#include <QProcess>
#include <QStandardPaths>

#include "services/logger_service.h"

namespace nrvn {

namespace {

const QString kTag = QStringLiteral("CommandService");
const QString kProgram = QStringLiteral("dbus-send");

}  // namespace

CommandService::CommandService(LoggerService& logger) : m_logger(logger) {}

QCoro::Task<> CommandService::init() {
    m_logger.log(QStringLiteral("✅ CommandService initialized"), kTag, LogLevel::success);
    co_return;
}

QCoro::Task<bool> CommandService::executeShutdown() {
    return callLoginManager(QStringLiteral("PowerOff"), QStringLiteral("⏻ Executing SHUTDOWN"),
                            QStringLiteral("shutdown"));
}

QCoro::Task<bool> CommandService::executeRestart() {
    return callLoginManager(QStringLiteral("Reboot"), QStringLiteral("🔄 Executing RESTART"),
                            QStringLiteral("restart"));
}

QCoro::Task<bool> CommandService::executeSleep() {
    return callLoginManager(QStringLiteral("Suspend"), QStringLiteral("😴 Executing SLEEP"), QStringLiteral("sleep"));
}

QCoro::Task<bool> CommandService::callLoginManager(QString method, QString announcement, QString action) {
    m_logger.log(announcement, kTag, LogLevel::warning);

    // Resolving the program here, at call time, honours the PATH of the moment
    // and turns a missing program into a readable error.
    const QString program = QStandardPaths::findExecutable(kProgram);
    QString error;
    if (program.isEmpty()) {
        error = kProgram + QStringLiteral(": program not found in PATH");
    } else {
        QProcess process;
        process.setProgram(program);
        // The boolean argument is "interactive": logind may ask the user for
        // authorisation where its policy requires it.
        process.setArguments({
            QStringLiteral("--system"),
            QStringLiteral("--print-reply"),
            QStringLiteral("--dest=org.freedesktop.login1"),
            QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager.") + method,
            QStringLiteral("boolean:true"),
        });
        // A detached child would otherwise share the application's terminal.
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        if (process.startDetached()) co_return true;
        error = process.errorString();
    }
    m_logger.log(QStringLiteral("❌ Error executing %1: %2").arg(action, error), kTag, LogLevel::error);
    co_return false;
}

}  // namespace nrvn
