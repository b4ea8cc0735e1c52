#include "services/command_service.h"

#include <QProcess>
#include <QStandardPaths>

#include <QCoro/QCoroProcess>
#include <QCoro/QCoroSignal>

#include "core/log_text.h"
#include "services/logger_service.h"

namespace nrvn {

namespace {

const QString kTag = QStringLiteral("CommandService");
const QString kProgram = QStringLiteral("dbus-send");

}  // namespace

CommandService::CommandService(LoggerService& logger, QObject* parent) : QObject(parent), m_logger(logger) {}

QCoro::Task<> CommandService::init() {
    m_logger.log(QStringLiteral("✅ CommandService initialized"), kTag, LogLevel::success);
    co_return;
}

QCoro::Task<bool> CommandService::executeShutdown() {
    return callLoginManager(QStringLiteral("PowerOff"), QStringLiteral("⏻ Executing SHUTDOWN"),
                            QStringLiteral("shutdown"), QStringLiteral("power off"));
}

QCoro::Task<bool> CommandService::executeRestart() {
    return callLoginManager(QStringLiteral("Reboot"), QStringLiteral("🔄 Executing RESTART"),
                            QStringLiteral("restart"), QStringLiteral("restart"));
}

QCoro::Task<bool> CommandService::executeSleep() {
    return callLoginManager(QStringLiteral("Suspend"), QStringLiteral("😴 Executing SLEEP"), QStringLiteral("sleep"),
                            QStringLiteral("suspend"));
}

QCoro::Task<bool> CommandService::callLoginManager(QString method, QString announcement, QString action,
                                                   QString refusal) {
    if (!m_underWay.isEmpty()) {
        if (m_underWay == method || m_waiting.contains(method)) {
            // Said once per action and call, however often phones press meanwhile.
            if (!m_busyReported.contains(method)) {
                m_busyReported.append(method);
                const QString message =
                    QStringLiteral("⏳ %1 was already asked for: further requests start nothing until it has run")
                        .arg(action.toUpper());
                m_logger.log(message, kTag, LogLevel::warning);
                emit actionReported(message);
            }
            co_return false;
        }
        m_waiting.append(method);
        while (!m_underWay.isEmpty() || m_waiting.first() != method) co_await qCoro(this, &CommandService::callEnded);
        m_waiting.removeFirst();
    }
    m_underWay = method;
    m_busyReported.clear();
    m_logger.log(announcement, kTag, LogLevel::warning);

    // Resolving the program here, at call time, honours the PATH of the moment
    // and turns a missing program into a readable error.
    const QString program = QStandardPaths::findExecutable(kProgram);
    QString error;
    if (program.isEmpty()) {
        error = kProgram + QStringLiteral(": program not found in PATH");
    } else {
        // Not detached: its exit status and standard error are what tell a
        // refusal (no authorisation, an inhibitor, another user logged in)
        // apart from success. It has no parent, so that it is never killed
        // early; it deletes itself once it has ended.
        auto* process = new QProcess;
        process->setProgram(program);
        // The boolean argument is "interactive": logind may ask the user for
        // authorisation where its policy requires it.
        process->setArguments({
            QStringLiteral("--system"),
            QStringLiteral("--print-reply"),
            QStringLiteral("--dest=org.freedesktop.login1"),
            QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager.") + method,
            QStringLiteral("boolean:true"),
        });
        process->setStandardInputFile(QProcess::nullDevice());
        process->setStandardOutputFile(QProcess::nullDevice());
        connect(process, &QProcess::finished, this, [this, process, refusal](int code, QProcess::ExitStatus how) {
            process->deleteLater();
            endCall();
            QString reason = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
            if (how == QProcess::NormalExit && code == 0) return;
            if (reason.isEmpty()) {
                reason = how == QProcess::CrashExit ? process->errorString()
                                                    : QStringLiteral("exit status %1").arg(code);
            }
            const QString message =
                QStringLiteral("⚠️ The system refused to %1: %2").arg(refusal, escapeControl(reason));
            m_logger.log(message, kTag, LogLevel::error);
            emit actionReported(message);
        });
        process->start();
        if (co_await qCoro(process).waitForStarted()) co_return true;
        error = process->errorString();
        process->deleteLater();
    }
    endCall();
    const QString message = QStringLiteral("❌ Error executing %1: %2").arg(action, escapeControl(error));
    m_logger.log(message, kTag, LogLevel::error);
    emit actionReported(message);
    co_return false;
}

void CommandService::endCall() {
    m_underWay.clear();
    emit callEnded();
}

}  // namespace nrvn
