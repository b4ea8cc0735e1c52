// Hosts the desktop application's in-process server (TcpServerService in
// embedded mode) alone in a QCoreApplication, for the load generator, and
// measures how responsive the event loop stays: a precise single-shot timer is
// re-armed every --probe-ms (default 100) and each firing records how late it
// came. Nothing else runs in the process, so its CPU time is the server's.
//
//   embedded_server_bench [--port N (0: the kernel picks)] [--probe-ms 100]
//
// Prints "listening on 127.0.0.1:PORT" once the server runs. SIGUSR1 starts a
// new probe window, SIGUSR2 prints the current window's figures as one
// "probe:" line (all samples, then apart: steady, and those during which
// subscribers joined or left); SIGTERM and SIGINT print it too and stop the server.

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <QCoro/QCoroTask>

#include "core/app_mode_service.h"
#include "services/command_service.h"
#include "services/logger_service.h"
#include "services/server_process_service.h"
#include "services/tcp_server_service.h"

namespace {

using Clock = std::chrono::steady_clock;

int g_signalPipe[2] = {-1, -1};

void onSignal(int signal) {
    const char c = static_cast<char>(signal);
    // Nothing to do about a full pipe in a signal handler: the next signal retries.
    [[maybe_unused]] auto n = ::write(g_signalPipe[0], &c, 1);
}

// How late a timer fires that is due every `interval`: the event loop's
// responsiveness as the application's own timers and input see it. Samples
// during which phones subscribed or left are kept apart from the steady ones
// (heartbeat passes only), since a burst of subscriptions is a one-off.
class Probe : public QObject {
public:
    Probe(int intervalMs, const nrvn::TcpServerService& server) : m_interval(intervalMs), m_server(server) {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const Clock::duration late = Clock::now() - m_due;
            (m_server.subscriberCount() == m_subscribersAtArm ? m_steady : m_joining).push_back(late);
            arm();
        });
        reset();
        arm();
    }

    void reset() {
        m_steady.clear();
        m_joining.clear();
        m_windowStart = Clock::now();
    }

    void print(const char* label) const {
        std::vector<Clock::duration> all = m_steady;
        all.insert(all.end(), m_joining.begin(), m_joining.end());
        std::printf("probe: %s %zu samples over %.1f s every %d ms, lateness ms: %s; steady: %s; "
                    "while subscribers joined or left: %s\n",
                    label, all.size(), ms(Clock::now() - m_windowStart) / 1000, m_interval, figures(all).c_str(),
                    figures(m_steady).c_str(), figures(m_joining).c_str());
        std::fflush(stdout);
    }

private:
    static double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

    static std::string figures(std::vector<Clock::duration> samples) {
        if (samples.empty()) return "none";
        std::sort(samples.begin(), samples.end());
        auto at = [&](double p) {
            return ms(samples[std::min(samples.size() - 1, static_cast<std::size_t>(p / 100 * samples.size()))]);
        };
        char text[128];
        std::snprintf(text, sizeof text, "n %zu median %.2f p99 %.2f max %.2f", samples.size(), at(50), at(99),
                      ms(samples.back()));
        return text;
    }

    void arm() {
        m_subscribersAtArm = m_server.subscriberCount();
        m_due = Clock::now() + std::chrono::milliseconds(m_interval);
        m_timer.start(m_interval);
    }

    int m_interval;
    const nrvn::TcpServerService& m_server;
    int m_subscribersAtArm = 0;
    QTimer m_timer;
    Clock::time_point m_due;
    Clock::time_point m_windowStart;
    std::vector<Clock::duration> m_steady, m_joining;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int port = 0;
    int probeMs = 100;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--port") == 0) {
            port = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--probe-ms") == 0) {
            probeMs = std::atoi(argv[i + 1]);
        } else {
            std::fprintf(stderr, "usage: %s [--port N] [--probe-ms MS]\n", argv[0]);
            return 2;
        }
    }

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) {
        std::perror("socketpair");
        return 1;
    }
    for (int s : {SIGUSR1, SIGUSR2, SIGTERM, SIGINT}) std::signal(s, onSignal);

    nrvn::LoggerService logger;
    nrvn::CommandService commands(logger);
    nrvn::AppModeService mode(logger);  // embedded until told otherwise
    nrvn::ServerProcessService process(logger);
    nrvn::TcpServerService server(logger, commands, mode, process);
    Probe probe(probeMs, server);

    QSocketNotifier signalNotifier(g_signalPipe[1], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&] {
        char c = 0;
        if (::read(g_signalPipe[1], &c, 1) != 1) return;
        if (c == SIGUSR1) {
            probe.reset();
        } else if (c == SIGUSR2) {
            probe.print("window");
        } else {
            probe.print("final");
            server.stopServer().then([] { QCoreApplication::quit(); });
        }
    });

    QObject::connect(&server, &nrvn::TcpServerService::statusChanged, &app, [&](nrvn::ServerStatus status) {
        if (status == nrvn::ServerStatus::running) {
            std::printf("listening on 127.0.0.1:%d\n", server.boundPort());
            std::fflush(stdout);
        } else if (status == nrvn::ServerStatus::error) {
            std::fprintf(stderr, "the server could not start\n");
            QCoreApplication::exit(1);
        }
    });
    server.setPort(port);
    QTimer::singleShot(0, &server, [&server] { server.startServer(); });
    return app.exec();
}
