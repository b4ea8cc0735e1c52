/*
 * Waits on stateChanged in a loop until the process leaves Starting, then reports whether it
 * reached Running.
 */
#include "core/process_start.h"

#include <QCoro/QCoroSignal>

namespace nrvn {

QCoro::Task<bool> processStarted(QProcess& process) {
    while (process.state() == QProcess::Starting) {
        co_await qCoro(&process, &QProcess::stateChanged);
    }
    co_return process.state() == QProcess::Running;
}

}  // namespace nrvn
