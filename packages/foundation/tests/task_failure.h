#pragma once

// QCoro 0.8's waitFor never returns when the awaited task fails, so tests
// that expect a failure wait for it as a value instead.

#include <exception>

#include <QCoro/QCoroTask>

namespace nrvn::testing {

struct TaskFailure {
    std::exception_ptr error;
};

template <typename T>
QCoro::Task<TaskFailure> failureOf(QCoro::Task<T> task) {
    try {
        co_await task;
    } catch (...) {
        co_return TaskFailure{std::current_exception()};
    }
    co_return TaskFailure{};
}

// The failure of a task, or null when it succeeded.
template <typename T>
std::exception_ptr waitForFailure(QCoro::Task<T> task) {
    return QCoro::waitFor(failureOf(std::move(task))).error;
}

}  // namespace nrvn::testing
