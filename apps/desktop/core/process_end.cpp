#include "core/process_end.h"

#include <QPointer>
#include <QTimer>

namespace nrvn {

void ProcessEnd::await_suspend(std::coroutine_handle<> awaiting) {
    // A guarded pointer: another object may later live at the owner's address.
    const QPointer<const QObject> owner(m_owner);
    const auto resume = [this, awaiting, owner] {
        QObject::disconnect(m_finished);
        QObject::disconnect(m_failed);
        if (!owner) return;
        // Let QProcess finish its own signal before the coroutine may destroy it.
        QTimer::singleShot(0, owner.data(), [awaiting] { awaiting.resume(); });
    };
    m_finished = QObject::connect(&m_process, &QProcess::finished, resume);
    m_failed = QObject::connect(&m_process, &QProcess::errorOccurred, [resume](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) resume();
    });
}

}  // namespace nrvn
