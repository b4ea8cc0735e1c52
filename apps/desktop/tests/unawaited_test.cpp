// Work started without waiting: whatever it throws still reaches the error
// handler's channel, and a task with a result can be started the same way.

#include <stdexcept>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include "core/error/unawaited.h"

using namespace nrvn;

namespace {

// Throws `error` once the event loop has run, as a real task would after a wait.
template <typename T, typename E>
QCoro::Task<T> failLater(E error) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
    throw error;
}

}  // namespace

class UnawaitedTest : public QObject {
    Q_OBJECT
private slots:
    void everyFailureIsReported() {
        QSignalSpy errors(&UnhandledErrors::instance(), &UnhandledErrors::errorRaised);
        runUnawaited(failLater<void>(std::runtime_error("disk full")));
        runUnawaited(failLater<bool>(std::runtime_error("port taken")));
        runUnawaited(failLater<void>(42));
        QTRY_COMPARE(errors.size(), 3);
        QCOMPARE(errors[0].first().toString(), "disk full");
        QCOMPARE(errors[1].first().toString(), "port taken");
        QCOMPARE(errors[2].first().toString(), "unknown exception");
    }
};

QTEST_GUILESS_MAIN(UnawaitedTest)
#include "unawaited_test.moc"
