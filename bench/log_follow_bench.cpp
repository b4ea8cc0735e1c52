// Cost of following a large server log in standalone mode: a temporary HOME
// holds ".norvane/Norvane Server.log" of --megabytes (default 1024) of server
// lines. ServerProcessService reads it the way its 2-second monitor does: the
// first read takes only the newest entries the window keeps (from the end of
// the file), later reads with nothing appended must only notice that, a read
// after one appended line turns just that line into an entry, and a burst of
// --burst lines (default 10,000) appended at once is read while a 10-ms timer
// measures how late the event loop lets it fire. The receiver does what the
// window's state machine does: it keeps the newest 100 entries in the page's
// list model.
//
//   log_follow_bench [--megabytes 1024] [--idle-ticks 2000] [--append-ticks 200] [--burst 10000]

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include "bloc/server/log_list_model.h"
#include "services/logger_service.h"
#include "services/server_process_service.h"

namespace {

using Clock = std::chrono::steady_clock;

// Converts a steady_clock duration to fractional milliseconds; the tick loops multiply the result
// by 1000 to store microseconds.
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// User plus system CPU time of this process only, in milliseconds: seconds are scaled by 1e3 and
// microseconds divided by 1e3, so 1 s of user time and 250000 us of system time read 1250 ms. Only
// the difference between two calls is used.
double cpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// A field of /proc/self/status such as VmHWM, in MB.
double statusMb(const char* field) {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line)) {
        // The rfind at position 0 is a prefix test, and the colon check keeps the field from
        // matching a longer name that starts the same way; /proc reports these values in kB, hence
        // the division by 1024.
        if (line.rfind(field, 0) == 0 && line[std::strlen(field)] == ':') {
            return std::atof(line.c_str() + std::strlen(field) + 1) / 1024;
        }
    }
    // A missing file or field reads as 0 MB, which the report prints unchanged.
    return 0;
}

// What nrvn-server writes: "YYYY/MM/DD hh:mm:ss message", mostly status
// checks from a handful of phones, with subscriptions, heartbeat-driven
// removals and power requests in between. Returns the number of lines.
long writeLog(const std::string& path, long bytes) {
    // Without the log file nothing after this can run, so the process ends with status 1.
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (!out) {
        std::perror(path.c_str());
        std::exit(1);
    }
    long written = 0, lines = 0, second = 0;
    char line[160];
    while (written < bytes) {
        // Dividing the line counter by 4 gives four consecutive lines the same timestamp; the
        // formatting wraps hours with % 24.
        const long t = 9 * 3600 + 41 * 60 + second / 4;  // four lines a second
        const int ip = 20 + static_cast<int>(lines * 7 % 40);
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "2026/12/16 %02ld:%02ld:%02ld", t / 3600 % 24, t / 60 % 60, t % 60);
        int n;
        // Of every 50 lines, positions 10, 30 and 45 are a connect, a disconnect and an unknown
        // command; the other 47 are status checks.
        switch (lines % 50) {
            case 10: n = std::snprintf(line, sizeof line, "%s [+] Device connected: 192.168.1.%d (app v2.2.0)\n", stamp, ip); break;
            case 30: n = std::snprintf(line, sizeof line, "%s [-] Device disconnected: 192.168.1.%d\n", stamp, ip); break;
            case 45: n = std::snprintf(line, sizeof line, "%s [?] Unknown command \"ping\" from 192.168.1.%d\n", stamp, ip); break;
            default: n = std::snprintf(line, sizeof line, "%s [STATUS] Check from 192.168.1.%d\n", stamp, ip); break;
        }
        std::fwrite(line, 1, static_cast<std::size_t>(n), out);
        // The loop ends after the line that reaches or passes `bytes`, so the file can be up to
        // one line larger than asked.
        written += n;
        ++lines;
        ++second;
    }
    std::fclose(out);
    return lines;
}

struct Summary {
    double median, p99, max;
};

// Takes the samples by value so sorting leaves the caller's vector alone; needs at least one
// sample, which the check in main on the tick counts ensures.
Summary summarise(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // Percentile p picks index floor(p / 100 * size), clamped to the last element: with 200
    // samples the median is index 100 and p99 index 198; with one sample all three figures are
    // that sample.
    auto at = [&](double p) { return v[std::min(v.size() - 1, static_cast<std::size_t>(p / 100 * v.size()))]; };
    return {at(50), at(99), v.back()};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    long megabytes = 1024;
    int idleTicks = 2000, appendTicks = 200, burst = 10000;
    // Arguments are read in pairs, so a lone trailing argument is ignored; an unknown option
    // prints the usage and exits with status 2.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--megabytes") == 0) megabytes = std::atol(argv[i + 1]);
        else if (std::strcmp(argv[i], "--idle-ticks") == 0) idleTicks = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--append-ticks") == 0) appendTicks = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--burst") == 0) burst = std::atoi(argv[i + 1]);
        else {
            std::fprintf(stderr, "usage: %s [--megabytes N] [--idle-ticks N] [--append-ticks N] [--burst N]\n", argv[0]);
            return 2;
        }
    }
    // Each phase needs at least one sample for summarise and appended.front(); a non-numeric count
    // reads as 0 and is rejected here.
    if (idleTicks < 1 || appendTicks < 1 || burst < 1) return 2;

    QTemporaryDir home;
    if (!home.isValid()) return 1;
    // HOME is pointed at the temporary directory so the service derives its log path there; the
    // comparison below stops the run when the service's path differs from the file written here.
    qputenv("HOME", home.path().toLocal8Bit());
    const std::string dir = home.path().toStdString() + "/.norvane";
    if (!QDir().mkpath(QString::fromStdString(dir))) return 1;
    const std::string log = dir + "/Norvane Server.log";
    if (nrvn::ServerProcessService::_logFilePath().toStdString() != log) {
        std::fprintf(stderr, "the service reads %s, not the temporary log\n",
                     nrvn::ServerProcessService::_logFilePath().toLocal8Bit().constData());
        return 1;
    }

    // Megabytes become bytes as a long: the default 1024 gives 1073741824 bytes.
    const long lines = writeLog(log, megabytes * 1024 * 1024);
    std::printf("log: %ld MB, %ld lines (in the page cache: just written)\n", megabytes, lines);

    nrvn::LoggerService logger;
    nrvn::ServerProcessService service(logger);
    nrvn::LogListModel model;
    nrvn::LogEntries shown;
    // entries totals every entry published and publications counts signal emissions; every
    // correctness check below reads these two.
    long entries = 0, publications = 0;
    QObject::connect(&service, &nrvn::ServerProcessService::logEntriesAdded, &app,
                     [&](const nrvn::LogEntries& added) {
                         ++publications;
                         entries += added.size();
                         shown += added;
                         // Trims from the front so only the newest kShownLogEntries remain before
                         // the model is set: with the list full and 30 entries added, the oldest
                         // 30 are dropped.
                         if (shown.size() > nrvn::kShownLogEntries) shown.remove(0, shown.size() - nrvn::kShownLogEntries);
                         model.setEntries(shown);
                     });
    // Row 0 is where the checks expect the latest message; an empty model gives an empty string.
    const auto newest = [&] { return model.rowCount() ? model.index(0).data().toString() : QString(); };

    const double rssBefore = statusMb("VmRSS"), hwmBefore = statusMb("VmHWM");
    const double cpu0 = cpuMs();
    auto t0 = Clock::now();
    {
        // A task that is not ready at once means the read suspended, and the timing would miss its
        // work, so the bench stops with status 1.
        auto task = service._readNewLogContent();
        if (!task.isReady()) {
            std::fprintf(stderr, "a log read waited for something\n");
            return 1;
        }
    }
    const double replayMs = ms(Clock::now() - t0);
    const double replayCpu = cpuMs() - cpu0;
    // The first read of the large file must publish exactly kShownLogEntries entries in one
    // emission and leave 100 rows in the model.
    const bool replayRight = entries == nrvn::kShownLogEntries && publications == 1 && model.rowCount() == 100;
    std::printf("first read (following starts): %.2f ms wall, %.2f ms CPU, %ld entries in %ld publication(s), "
                "newest \"%s\"; VmRSS before %.1f MB, VmHWM before %.1f MB, after %.1f MB\n",
                replayMs, replayCpu, entries, publications, newest().toUtf8().constData(), rssBefore, hwmBefore,
                statusMb("VmHWM"));

    std::vector<double> idle;
    idle.reserve(static_cast<std::size_t>(idleTicks));
    for (int i = 0; i < idleTicks; ++i) {
        t0 = Clock::now();
        // The returned task is dropped; these reads are expected to finish synchronously like the
        // first.
        service._readNewLogContent();
        idle.push_back(ms(Clock::now() - t0) * 1000);
    }
    const Summary s = summarise(idle);
    // Reads with nothing appended must publish nothing, so the total stays where the first read
    // left it.
    const bool idleQuiet = entries == nrvn::kShownLogEntries;
    std::printf("read with nothing appended (%d reads): median %.1f us  p99 %.1f us  max %.1f us; entries %s\n",
                idleTicks, s.median, s.p99, s.max, idleQuiet ? "none" : "SOME");

    std::vector<double> appended;
    // Starts from the idle result, so a failed idle phase also marks this phase as failed.
    bool oneEach = idleQuiet;
    for (int i = 0; i < appendTicks; ++i) {
        {
            // The stream lives in its own block so the line is flushed and the file closed before
            // the read; otherwise the line could still sit in the stream's buffer.
            std::ofstream out(log, std::ios::app);
            out << "2026/12/16 10:02:0" << i % 10 << " [STATUS] Check from 192.168.1." << i % 250 << "\n";
        }
        const long before = entries;
        t0 = Clock::now();
        service._readNewLogContent();
        appended.push_back(ms(Clock::now() - t0) * 1000);
        // Each append must raise the total by exactly one and show its message, without the
        // timestamp, at row 0; the expected text uses the same i % 250 as the written line.
        if (entries != before + 1 || newest() != QStringLiteral("[STATUS] Check from 192.168.1.%1").arg(i % 250)) oneEach = false;
    }
    const Summary a = summarise(appended);
    std::printf("read after one appended line (%d times): first %.1f us  median %.1f us  p99 %.1f us  max %.1f us; "
                "one entry each, shown at the top: %s\n",
                appendTicks, appended.front(), a.median, a.p99, a.max, oneEach ? "yes" : "NO");

    // The burst, read by a tick while a 10-ms timer runs on the same loop.
    {
        // All burst lines are written and the file closed before the loop starts, so the one read
        // finds all of them at once.
        std::ofstream out(log, std::ios::app);
        for (int i = 0; i < burst; ++i) out << "2026/12/16 10:03:00 [STATUS] Burst line " << i << "\n";
    }
    const long beforeBurst = entries;
    std::vector<double> lateness;
    QElapsedTimer clock;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(10);
    qint64 last = 0;
    // Each firing records how far beyond 10 ms the gap since the previous firing was, clamped at
    // 0; the first firing only sets `last`. Firings at 10.2 and 23.5 ms record 3.3 ms.
    QObject::connect(&probe, &QTimer::timeout, &app, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last) lateness.push_back(std::max(0.0, (now - last) / 1e6 - 10));
        last = now;
    });
    double burstReadMs = 0;
    // The read is due at 105 ms, between probe firings near 100 and 110 ms, so a long read shows
    // up as a late next firing.
    QTimer::singleShot(105, &app, [&] {
        t0 = Clock::now();
        service._readNewLogContent();
        burstReadMs = ms(Clock::now() - t0);
    });
    // Quitting at 300 ms leaves about 29 probe intervals to measure.
    QTimer::singleShot(300, &app, &QCoreApplication::quit);
    clock.start();
    probe.start();
    app.exec();
    const double worst = lateness.empty() ? 0 : *std::max_element(lateness.begin(), lateness.end());
    const bool burstRight = model.rowCount() == 100
                            && newest() == QStringLiteral("[STATUS] Burst line %1").arg(burst - 1)
                            && model.index(99).data().toString() == QStringLiteral("[STATUS] Burst line %1").arg(burst - 100);
    std::printf("burst of %d lines: read %.2f ms, %ld entries published, the newest 100 shown: %s; "
                "10-ms timer at most %.2f ms late (%zu firings)\n",
                burst, burstReadMs, entries - beforeBurst, burstRight ? "yes" : "NO", worst, lateness.size());
    std::printf("VmHWM at the end: %.1f MB\n", statusMb("VmHWM"));

    // The samples are in microseconds, so the maxima are divided by 1000 for display and compared
    // with 5000 and 1000 for the 5 ms and 1 ms targets.
    std::printf("verdict: first read %s; idle read max %.3f ms (target < 5 ms): %s; "
                "one appended line max %.3f ms (target < 1 ms): %s; burst: timer late %.1f ms (target <= 50 ms): %s\n",
                replayRight ? "the newest 100 in one publication" : "WRONG", s.max / 1000,
                s.max < 5000 ? "met" : "MISSED", a.max / 1000, a.max < 1000 ? "met" : "MISSED", worst,
                worst <= 50 && burstRight ? "met" : "MISSED");
    // Exit status 0 depends only on the three correctness checks; missed timing targets change
    // only the printed verdict.
    return replayRight && oneEach && burstRight ? 0 : 1;
}
