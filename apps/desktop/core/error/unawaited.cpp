#include "core/error/unawaited.h"

#include <exception>

namespace nrvn {
namespace {

QCoro::Task<> guarded(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        UnhandledErrors::instance().report(QString::fromUtf8(e.what()));
    } catch (...) {
        // Whatever else was thrown (a QString, an int) is still a failure.
        UnhandledErrors::instance().report(QStringLiteral("unknown exception"));
    }
}

}  // namespace

UnhandledErrors& UnhandledErrors::instance() {
    static UnhandledErrors errors;
    return errors;
}

void UnhandledErrors::report(const QString& error) { emit errorRaised(error); }

void runUnawaited(QCoro::Task<> task) { guarded(std::move(task)); }

}  // namespace nrvn
