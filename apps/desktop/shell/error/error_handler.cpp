/*
 * Routes uncaught failures to one place. The singleton ErrorHandler receives UnhandledErrors'
 * signal, and after watch it also receives a QML engine's warnings. NorvaneApplication catches
 * exceptions thrown during event delivery and passes them to that singleton. handleError writes to
 * the logger once one is set, and to standard output before that.
 */
#include "shell/error/error_handler.h"

#include <cstdio>
#include <exception>

#include <QQmlEngine>
#include <QQmlError>

#include "core/error/unawaited.h"
#include "services/logger_service.h"

namespace nrvn {

ErrorHandler& ErrorHandler::instance() {
    // The handler is created on first use, and creating it also connects it to UnhandledErrors.
    static ErrorHandler handler;
    return handler;
}

ErrorHandler::ErrorHandler() {
    connect(&UnhandledErrors::instance(), &UnhandledErrors::errorRaised, this,
            [this](const QString& error) { handleError(error); });
}

void ErrorHandler::setLogger(LoggerService* logger) {
    m_logger = logger;
}

void ErrorHandler::handleError(const QString& error, const QString& stackTrace) {
    const QString message = QStringLiteral("❌ Unhandled error: %1\n%2")
                                .arg(error, stackTrace.isEmpty() ? QStringLiteral("null") : stackTrace);
    // m_logger is a QPointer, so a logger that has been destroyed reads as null and output falls
    // back to stdout.
    if (m_logger) {
        m_logger->log(message, QStringLiteral("ErrorHandler"), LogLevel::error);
        return;
    }
    const QByteArray bytes = message.toUtf8() + '\n';
    // The message is written as UTF-8 with its own line break and flushed at once, so the line is
    // out even if the process ends right after.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void ErrorHandler::watch(QQmlEngine& engine) {
    connect(&engine, &QQmlEngine::warnings, this, [this](const QList<QQmlError>& warnings) {
        for (const QQmlError& warning : warnings) handleError(warning.toString());
    });
}

bool NorvaneApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ErrorHandler::instance().handleError(QString::fromUtf8(e.what()));
    } catch (...) {
        ErrorHandler::instance().handleError(QStringLiteral("unknown error"));
    }
    // This is reached only after a caught exception. Returning false reports the event as
    // unhandled instead of rethrowing.
    return false;
}

}  // namespace nrvn
