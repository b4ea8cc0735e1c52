#pragma once

#include <QProcess>

#include <QCoro/QCoroTask>

namespace nrvn {

// Completes once a QProcess that was just started is running (true) or has
// failed to start (false). QProcess reports a missing program only later
// through errorOccurred, which waiting for `started` alone would miss until
// its time-out.
QCoro::Task<bool> processStarted(QProcess& process);

}  // namespace nrvn
