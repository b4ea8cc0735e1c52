// Cost of the network monitor on this machine: one determination, and the CPU
// that monitoring takes per minute. For reference it also times the kernel
// route query alone and, side by side, the shell pipeline that used to find the
// same address and the start of a program that does nothing (the floor of any
// determination that starts processes).
//
//   network_info_bench [seconds of monitoring, default 60]

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <QCoro/QCoroProcess>
#include <QCoro/QCoroTask>

#include "services/logger_service.h"
#include "services/network_info_service.h"
#include "services/vpn_service.h"

namespace {

// CPU milliseconds of this process and of its waited-for descendants (the
// reference programs: "sh", and the "ip" and "grep" that sh waits for).
struct Cpu {
    double self = 0, children = 0;
    double total() const { return self + children; }
};

double ms(const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; }

Cpu cpuNow() {
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    return {ms(self.ru_utime) + ms(self.ru_stime), ms(children.ru_utime) + ms(children.ru_stime)};
}

// Runs `once` `runs` times after one warm-up run; prints wall and CPU per run.
template <typename F>
void timeRuns(const char* what, int runs, F once) {
    QCoro::waitFor(once());
    QElapsedTimer wall;
    const Cpu before = cpuNow();
    wall.start();
    for (int i = 0; i < runs; ++i) QCoro::waitFor(once());
    const double wallMs = wall.nsecsElapsed() / 1e6 / runs;
    const Cpu after = cpuNow();
    std::printf("%-34s %6.2f ms wall  %6.2f ms CPU (this process %.2f + children %.2f), %d runs\n", what, wallMs,
                (after.total() - before.total()) / runs, (after.self - before.self) / runs,
                (after.children - before.children) / runs, runs);
}

QCoro::Task<> runProgram(QString program, QStringList arguments) {
    QProcess process;
    process.start(program, arguments);
    co_await qCoro(process).waitForFinished(-1);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    if (seconds < 2) {
        std::fprintf(stderr, "usage: %s [seconds of monitoring, at least 2]\n", argv[0]);
        return 2;
    }
    nrvn::LoggerService logger;
    nrvn::VpnService vpn(logger);
    nrvn::NetworkInfoService service(logger, vpn);
    // One determination with an active route logs this line once.
    int determinations = 0;
    QObject::connect(&logger, &nrvn::LoggerService::logged, &app, [&](const QString& message) {
        if (message.startsWith(QStringLiteral("🌐 Internet active on: "))) ++determinations;
    });

    constexpr int kRuns = 50;
    timeRuns("getNetworkInfo:", kRuns, [&]() -> QCoro::Task<> { co_await service.getNetworkInfo(); });
    timeRuns("  the route query alone:", kRuns, []() -> QCoro::Task<> {
        nrvn::ActiveRoute::system()->query();
        co_return;
    });
    timeRuns("  the former pipeline (sh, ip, grep):", kRuns, [] {
        return runProgram(QStringLiteral("sh"),
                          {QStringLiteral("-c"),
                           QStringLiteral("ip route get 8.8.8.8 2>/dev/null | grep -oP 'src \\K[\\d.]+'")});
    });
    timeRuns("  one program that does nothing:", kRuns,
             [] { return runProgram(QStringLiteral("true"), {}); });
    if (determinations == 0) std::printf("note: no active route, so the fallback scan decided every time\n");

    determinations = 0;
    const Cpu before = cpuNow();
    service.startMonitoring();
    // The last tick is due at `seconds` (when even), give or take the 5 % a
    // coarse timer may move it: stop after it and let it finish, so that its
    // CPU is counted.
    QTimer::singleShot(seconds * 1000 + 500, &app, [&] {
        service.stopMonitoring();
        QTimer::singleShot(1000, &app, &QCoreApplication::quit);
    });
    app.exec();
    // The ticks at 2, 4, ... seconds cover exactly `seconds`.
    const double window = seconds;
    const Cpu after = cpuNow();
    const double used = after.total() - before.total();
    std::printf("monitoring for %d s (%d determinations): %.0f ms CPU (this process %.0f + children %.0f), "
                "%.1f ms per determination\n",
                seconds, determinations, used, after.self - before.self, after.children - before.children,
                determinations ? used / determinations : 0.0);
    std::printf("  = %.0f ms CPU per minute = %.3f%% of one core (target <= 0.1%%): %s\n", used * 60 / window,
                used / window / 10, used / window / 10 <= 0.1 ? "met" : "MISSED");
    return 0;
}
