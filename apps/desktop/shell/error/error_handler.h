#pragma once

#include <QApplication>
#include <QObject>
#include <QPointer>
#include <QString>

#include "services/logger_service.h"

class QQmlEngine;

namespace nrvn {

// The one receiver of every error that nothing else caught: failures of work
// nobody awaits, QML errors and exceptions escaping event handlers. Before
// start-up succeeded it prints them; afterwards it logs them.
class ErrorHandler : public QObject {
    Q_OBJECT
public:
    static ErrorHandler& instance();

    // Set once start-up has succeeded; from then on errors go to the log.
    void setLogger(LoggerService* logger);
    LoggerService* logger() const { return m_logger; }

    // Logs "❌ Unhandled error: {error}\n{stackTrace}" ("null" when there is
    // no stack trace). Never fails.
    void handleError(const QString& error, const QString& stackTrace = {});

    // Routes the engine's warnings here.
    void watch(QQmlEngine& engine);

private:
    ErrorHandler();

    QPointer<LoggerService> m_logger;
};

// The application object: an exception that escapes an event handler goes to
// ErrorHandler instead of ending the process.
class NorvaneApplication : public QApplication {
    Q_OBJECT
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace nrvn
