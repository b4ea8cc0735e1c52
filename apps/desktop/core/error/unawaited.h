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

// The same for a task whose result nobody wants.
template <typename T>
void runUnawaited(QCoro::Task<T> task) {
    runUnawaited([](QCoro::Task<T> t) -> QCoro::Task<> { co_await std::move(t); }(std::move(task)));
}

}  // namespace nrvn
