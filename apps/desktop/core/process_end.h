#pragma once

#include <coroutine>

#include <QMetaObject>
#include <QProcess>

namespace nrvn {

// `co_await ProcessEnd(process, owner)` resumes once a started process has
// ended, or has failed to start (QCoro's own waits never wake up for a program
// that could not be started). There is no time-out: a user may take as long as
// they like to answer an authorisation prompt. When `owner` (the object whose
// coroutine waits) is destroyed first, the coroutine is not resumed at all, so
// it never touches a dead object.
class ProcessEnd {
public:
    explicit ProcessEnd(QProcess& process, const QObject* owner = nullptr)
        : m_process(process), m_owner(owner ? owner : &process) {}

    bool await_ready() const noexcept { return m_process.state() == QProcess::NotRunning; }
    void await_suspend(std::coroutine_handle<> awaiting);
    void await_resume() const noexcept {}

private:
    QProcess& m_process;
    const QObject* m_owner;
    QMetaObject::Connection m_finished;
    QMetaObject::Connection m_failed;
};

// Whether the process could not be started at all (missing program, no permission).
inline bool failedToStart(const QProcess& process) { return process.error() == QProcess::FailedToStart; }

}  // namespace nrvn
