#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

namespace nrvn {

// Where failures of work that nobody awaits end up (the application's error
// handler listens here).
class UnhandledErrors : public QObject {
    Q_OBJECT
public:
    static UnhandledErrors& instance();
    void report(const QString& error);

signals:
    void errorRaised(const QString& error);
};

// Starts `task` without waiting for it; a failure it raises is reported to
// UnhandledErrors instead of being lost.
void runUnawaited(QCoro::Task<> task);

}  // namespace nrvn
