// loadgen: drives nrvn-server (or epoll_ceiling) over loopback from a single
// epoll thread, so that on a 2-core machine the server keeps a core of its own.
//
//   loadgen status      [--clients 64]    [--seconds 10] [--warmup 1]
//   loadgen subscribers [--clients 10000] [--seconds 10]
//   loadgen slow        [--clients 100]   [--seconds 20] [--flood 10] [--request status]
//   common: --port N (required)  --host 127.0.0.1|::1  --server-pid PID
//
// With --server-pid the server's own CPU time and memory are read from /proc
// while the load runs, which gives a server-side figure without touching it.

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kStatus = "NRVN:2.2.0:status";
constexpr std::string_view kSubscribe = "NRVN:2.2.0:subscribe";
constexpr std::string_view kOnline = "NRVN:online\n";
constexpr int64_t kMs = 1'000'000;
constexpr int64_t kSecond = 1000 * kMs;

int64_t now() {
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * kSecond + ts.tv_nsec;
}

double ms(int64_t ns) { return static_cast<double>(ns) / kMs; }

[[noreturn]] void die(const char* what) {
    std::perror(what);
    std::exit(1);
}

struct Options {
    std::string mode;
    std::string host = "127.0.0.1";
    int port = 0;
    int clients = 0;
    int seconds = 0;
    int warmup = 1;
    int flood = 10;
    std::string request = "status";  // the command the never-reading subscriber floods
    int serverPid = 0;
};

Options parse(int argc, char** argv) {
    Options o;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s status|subscribers|slow --port N [options]\n", argv[0]);
        std::exit(2);
    }
    o.mode = argv[1];
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string_view k = argv[i];
        const char* v = argv[i + 1];
        if (k == "--host") o.host = v;
        else if (k == "--port") o.port = std::atoi(v);
        else if (k == "--clients") o.clients = std::atoi(v);
        else if (k == "--seconds") o.seconds = std::atoi(v);
        else if (k == "--warmup") o.warmup = std::atoi(v);
        else if (k == "--flood") o.flood = std::atoi(v);
        else if (k == "--request") o.request = v;
        else if (k == "--server-pid") o.serverPid = std::atoi(v);
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            std::exit(2);
        }
    }
    if (o.port <= 0) {
        std::fprintf(stderr, "--port is required\n");
        std::exit(2);
    }
    return o;
}

// ---- the server seen through /proc ----

// CPU time of every thread of `pid`, in nanoseconds (first field of schedstat).
int64_t serverCpuNs(int pid) {
    std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = ::opendir(dir.c_str());
    if (!d) return -1;
    int64_t total = 0;
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream f(dir + "/" + e->d_name + "/schedstat");
        int64_t ns = 0;
        if (f >> ns) total += ns;
    }
    ::closedir(d);
    return total;
}

// A "VmRSS"-like field of /proc/PID/status, in kB.
long statusField(int pid, std::string_view field) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line)) {
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
            return std::atol(line.c_str() + field.size() + 1);
        }
    }
    return -1;
}

double selfCpuSeconds() {
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// ---- sockets ----

struct Target {
    sockaddr_storage addr{};
    socklen_t len = 0;
};

Target resolve(const Options& o) {
    Target t;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&t.addr);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&t.addr);
    if (::inet_pton(AF_INET, o.host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(o.port));
        t.len = sizeof *v4;
    } else if (::inet_pton(AF_INET6, o.host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(o.port));
        t.len = sizeof *v6;
    } else {
        std::fprintf(stderr, "--host must be a numeric address\n");
        std::exit(2);
    }
    return t;
}

// A non-blocking socket with its connect under way, or -1. A `stalling`
// socket is one that will stop reading: a small receive window, and the
// segment size of a LAN peer. With loopback's 64 kB segments the kernel
// would give the server a 4 MB send buffer for it at once; a phone's 1448
// keeps that near what a real device gets. The window is clamped rather than
// the buffer made tiny: a receive buffer too small for the per-packet
// overhead of the server's small replies makes the kernel drop them, window
// updates included, and the client's own requests would stall instead.
int startConnect(const Target& t, bool stalling = false) {
    int fd = ::socket(t.addr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (stalling) {
        // All must precede connect: they are announced in the handshake.
        int buffer = 16384, window = 1024, lanSegment = 1448;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        ::setsockopt(fd, IPPROTO_TCP, TCP_WINDOW_CLAMP, &window, sizeof window);
        ::setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &lanSegment, sizeof lanSegment);
    }
    // The servers keep at most a few connections per peer address; phones
    // each have their own, so the load comes from many loopback addresses
    // (127.2.0.1 to 127.2.3.255 in turn), as from many phones.
    if (t.addr.ss_family == AF_INET &&
        (ntohl(reinterpret_cast<const sockaddr_in*>(&t.addr)->sin_addr.s_addr) >> 24) == 127) {
        static unsigned next = 0;
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl((127u << 24) | (2u << 16) | (next++ % 1023 + 1));
        int one = 1;  // the port is picked at connect, from the whole range for this address and the server's
        ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0) {
            ::close(fd);
            return -1;
        }
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&t.addr), t.len) < 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends one whole message; false while the connection is not up yet (or failed).
bool trySend(int fd, std::string_view message, bool& failed) {
    ssize_t n = ::send(fd, message.data(), message.size(), MSG_NOSIGNAL);
    if (n == static_cast<ssize_t>(message.size())) return true;
    failed = !(n < 0 && errno == EAGAIN);
    return false;
}

void raiseFdLimit(rlim_t need) {
    rlimit rl{};
    ::getrlimit(RLIMIT_NOFILE, &rl);
    if (rl.rlim_cur >= need) return;
    rl.rlim_cur = std::min(need, rl.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &rl);
    if (rl.rlim_cur < need) {
        std::fprintf(stderr, "warning: only %llu descriptors allowed, %llu wanted\n",
                     static_cast<unsigned long long>(rl.rlim_cur), static_cast<unsigned long long>(need));
    }
}

void addToEpoll(int ep, int fd, uint32_t events, uint32_t tag) {
    epoll_event ev{};
    ev.events = events;
    ev.data.u32 = tag;
    if (::epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev) < 0) die("epoll_ctl");
}

int64_t percentile(std::vector<int64_t>& sorted, double p) {
    if (sorted.empty()) return 0;
    auto i = static_cast<std::size_t>(p / 100.0 * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(i, sorted.size() - 1)];
}

// ---- status: connect, ask, read the answer to the peer's close, again ----

int runStatus(const Options& o) {
    const int clients = o.clients > 0 ? o.clients : 64;
    const int seconds = o.seconds > 0 ? o.seconds : 10;
    Target target = resolve(o);
    raiseFdLimit(clients + 64);

    struct Check {
        int fd = -1;
        int64_t started = 0;
        bool sent = false;
        std::size_t got = 0;  // may exceed the reply kept
        char reply[16];
    };
    std::vector<Check> checks(clients);
    std::vector<int64_t> latencies;
    latencies.reserve(1 << 20);
    long ok = 0, connectFailed = 0, brokenOff = 0, wrongReply = 0;
    int ep = ::epoll_create1(EPOLL_CLOEXEC);

    const int64_t t0 = now();
    const int64_t measureFrom = t0 + o.warmup * kSecond;
    const int64_t end = measureFrom + seconds * kSecond;
    double cpuAtStart = 0;
    int64_t serverCpuAtStart = 0;
    bool measuring = false;

    auto start = [&](uint32_t i) {
        Check& c = checks[i];
        c = Check{};
        c.started = now();
        c.fd = startConnect(target);
        if (c.fd < 0) {
            ++connectFailed;
            return false;
        }
        bool failed = false;
        // Over loopback the handshake has usually finished when connect returns.
        c.sent = trySend(c.fd, kStatus, failed);
        addToEpoll(ep, c.fd, EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET, i);
        return true;
    };
    auto finish = [&](uint32_t i, bool complete) {
        Check& c = checks[i];
        ::close(c.fd);
        int64_t t = now();
        if (t >= measureFrom && t < end) {
            if (!complete) {
                ++brokenOff;
            } else if (c.got != kOnline.size() || std::string_view(c.reply, c.got) != kOnline) {
                ++wrongReply;
            } else {
                ++ok;
                latencies.push_back(t - c.started);
            }
        }
        if (t < end) start(i);
        else c.fd = -1;
    };

    for (int i = 0; i < clients; ++i) start(i);
    std::vector<epoll_event> events(1024);
    int open = clients;
    for (;;) {
        int64_t t = now();
        if (!measuring && t >= measureFrom) {
            measuring = true;
            cpuAtStart = selfCpuSeconds();
            if (o.serverPid) serverCpuAtStart = serverCpuNs(o.serverPid);
        }
        if (t >= end) {
            open = static_cast<int>(std::count_if(checks.begin(), checks.end(), [](const Check& c) { return c.fd >= 0; }));
            // Checks still stuck long after the end are reported as unfinished.
            if (open == 0 || t > end + 5 * kSecond) break;
        }
        int n = ::epoll_wait(ep, events.data(), static_cast<int>(events.size()), 100);
        for (int k = 0; k < n; ++k) {
            uint32_t i = events[k].data.u32;
            Check& c = checks[i];
            if (c.fd < 0) continue;
            if (!c.sent) {
                bool failed = false;
                c.sent = trySend(c.fd, kStatus, failed);
                if (failed) {
                    finish(i, false);
                    continue;
                }
                if (!c.sent) continue;
            }
            for (;;) {
                char buf[256];
                ssize_t r = ::read(c.fd, buf, sizeof buf);
                if (r > 0) {
                    if (c.got < sizeof c.reply) {
                        std::memcpy(c.reply + c.got, buf, std::min(sizeof c.reply - c.got, static_cast<std::size_t>(r)));
                    }
                    c.got += static_cast<std::size_t>(r);
                    continue;
                }
                if (r < 0 && errno == EAGAIN) break;
                finish(i, r == 0);
                break;
            }
        }
        // Starts that failed (no descriptor or no port free) are retried.
        if (now() < end) {
            for (int i = 0; i < clients; ++i) {
                if (checks[i].fd < 0) start(i);
            }
        }
    }
    const double elapsed = static_cast<double>(now() - measureFrom) / kSecond;
    const double window = std::min(elapsed, static_cast<double>(seconds));
    const double selfCpu = selfCpuSeconds() - cpuAtStart;
    std::sort(latencies.begin(), latencies.end());
    std::printf("status: %d clients, %d s measured after %d s warm-up, %s:%d\n", clients, seconds, o.warmup,
                o.host.c_str(), o.port);
    std::printf("  checks/s: %.0f\n", static_cast<double>(ok) / window);
    std::printf("  checks ok: %ld   broken off: %ld   wrong reply: %ld   connect failed: %ld   unfinished: %d\n",
                ok, brokenOff, wrongReply, connectFailed, open);
    std::printf("  latency ms: p50 %.3f  p90 %.3f  p99 %.3f  p99.9 %.3f  max %.3f\n", ms(percentile(latencies, 50)),
                ms(percentile(latencies, 90)), ms(percentile(latencies, 99)), ms(percentile(latencies, 99.9)),
                ms(latencies.empty() ? 0 : latencies.back()));
    std::printf("  loadgen cpu: %.0f%%\n", 100.0 * selfCpu / elapsed);
    if (o.serverPid) {
        // Kernel work done on the server's behalf in softirq context is not
        // in it; over loopback much of that lands on the client's side anyway.
        double serverCpu = static_cast<double>(serverCpuNs(o.serverPid) - serverCpuAtStart);
        std::printf("  server cpu: %.0f%%   per check: %.1f us\n", 100.0 * serverCpu / kSecond / elapsed,
                    ok ? serverCpu / 1000.0 / static_cast<double>(ok) : 0.0);
    }
    return ok > 0 ? 0 : 1;
}

// ---- subscribers and slow: many subscribed connections, heartbeats timed ----

struct Subscription {
    int fd = -1;
    bool sent = false;
    bool subscribed = false;
    bool closed = false;
    char partial[32];
    std::size_t partialLen = 0;
};

struct Beat {
    uint32_t sub;
    int64_t at;
};

class Subscribers {
public:
    Subscribers(const Options& o, int count) : target_(resolve(o)), subs_(count) {
        ep_ = ::epoll_create1(EPOLL_CLOEXEC);
        beats_.reserve(static_cast<std::size_t>(count) * 32);
    }

    int count() const { return static_cast<int>(subs_.size()); }
    int subscribed() const { return subscribed_; }
    long closedByServer() const { return closedByServer_; }
    long unexpected() const { return unexpected_; }
    const std::vector<Beat>& beats() const { return beats_; }

    // Opens connections, at most `inFlight` unanswered at a time so that the
    // listen backlog never overflows (a dropped SYN costs a second). Returns
    // false when progress stops.
    bool subscribeAll(int inFlight, int64_t timeout) {
        int next = 0, pending = 0;
        int64_t lastProgress = now();
        std::vector<epoll_event> events(1024);
        while (subscribed_ + failed_ < count()) {
            while (next < count() && pending < inFlight) {
                Subscription& s = subs_[next];
                s.fd = startConnect(target_);
                if (s.fd < 0) die("connect");
                bool failed = false;
                s.sent = trySend(s.fd, kSubscribe, failed);
                addToEpoll(ep_, s.fd, EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET, static_cast<uint32_t>(next));
                ++next;
                ++pending;
            }
            int before = subscribed_ + failed_;
            pump(events, 100);
            int progressed = subscribed_ + failed_ - before;
            pending -= progressed;
            if (progressed > 0) lastProgress = now();
            if (now() - lastProgress > timeout) return false;
        }
        return failed_ == 0;
    }

    // Handles whatever is ready within `timeoutMs`.
    void pump(std::vector<epoll_event>& events, int timeoutMs) {
        int n = ::epoll_wait(ep_, events.data(), static_cast<int>(events.size()), timeoutMs);
        for (int k = 0; k < n; ++k) handle(events[k].data.u32);
    }

    void runUntil(int64_t until) {
        std::vector<epoll_event> events(1024);
        while (now() < until) pump(events, 10);
    }

    // Heartbeats are recorded from now on.
    void startRecording() { recording_ = true; }

private:
    void handle(uint32_t i) {
        Subscription& s = subs_[i];
        if (s.closed) return;
        if (!s.sent) {
            bool failed = false;
            s.sent = trySend(s.fd, kSubscribe, failed);
            if (failed) return lose(i);
            if (!s.sent) return;
        }
        for (;;) {
            char buf[4096];
            ssize_t r = ::read(s.fd, buf, sizeof buf);
            if (r < 0 && errno == EAGAIN) return;
            if (r <= 0) return lose(i);
            int64_t t = now();
            for (ssize_t k = 0; k < r; ++k) {
                if (buf[k] != '\n') {
                    if (s.partialLen < sizeof s.partial) s.partial[s.partialLen++] = buf[k];
                    continue;
                }
                message(i, std::string_view(s.partial, s.partialLen), t);
                s.partialLen = 0;
            }
        }
    }

    void message(uint32_t i, std::string_view text, int64_t t) {
        Subscription& s = subs_[i];
        if (text == "NRVN:ok" && !s.subscribed) {
            s.subscribed = true;
            ++subscribed_;
        } else if (text == "NRVN:heartbeat" && s.subscribed) {
            if (recording_) beats_.push_back({i, t});
        } else {
            ++unexpected_;
        }
    }

    void lose(uint32_t i) {
        Subscription& s = subs_[i];
        ::close(s.fd);
        s.closed = true;
        if (s.subscribed) ++closedByServer_;
        else ++failed_;
    }

    Target target_;
    std::vector<Subscription> subs_;
    std::vector<Beat> beats_;
    int ep_ = -1;
    int subscribed_ = 0;
    int failed_ = 0;
    long closedByServer_ = 0;
    long unexpected_ = 0;
    bool recording_ = false;
};

// Heartbeats sorted by the server tick that sent them. The server ticks
// exactly once a second on the monotonic clock this program reads too, so a
// tick's time is fixed by the phase of its earliest heartbeats: the one that
// follows the widest gap in arrival times modulo one second. A heartbeat's
// lateness is its arrival time less its tick's.
struct Ticks {
    int64_t first = 0;  // time of the first tick counted
    int count = 0;      // ticks counted, all of them inside the window
    std::vector<int64_t> firstArrival, lastArrival, arrivals;
    std::vector<uint8_t> hits;  // [subscription * count + tick]

    int64_t time(int k) const { return first + k * kSecond; }
    int64_t lateness(int k) const { return lastArrival[k] - time(k); }
    int64_t spread(int k) const { return lastArrival[k] - firstArrival[k]; }
};

// Ticks at or after `from` whose heartbeats had a whole period to arrive before `to`.
Ticks groupByTick(const Subscribers& subs, int64_t from, int64_t to) {
    Ticks ticks;
    const auto& beats = subs.beats();
    if (beats.empty()) return ticks;
    std::vector<int64_t> phases;
    phases.reserve(beats.size());
    for (const Beat& b : beats) phases.push_back(b.at % kSecond);
    std::sort(phases.begin(), phases.end());
    int64_t phase = phases.front();
    int64_t widest = phases.front() + kSecond - phases.back();
    for (std::size_t i = 1; i < phases.size(); ++i) {
        if (phases[i] - phases[i - 1] > widest) {
            widest = phases[i] - phases[i - 1];
            phase = phases[i];
        }
    }
    ticks.first = from - from % kSecond + phase;
    if (ticks.first < from) ticks.first += kSecond;
    ticks.count = static_cast<int>(std::max<int64_t>(0, (to - ticks.first) / kSecond));
    ticks.firstArrival.assign(ticks.count, INT64_MAX);
    ticks.lastArrival.assign(ticks.count, 0);
    ticks.arrivals.assign(ticks.count, 0);
    ticks.hits.assign(static_cast<std::size_t>(subs.count()) * ticks.count, 0);
    for (const Beat& b : beats) {
        if (b.at < ticks.first) continue;
        auto k = static_cast<int>((b.at - ticks.first) / kSecond);
        if (k >= ticks.count) continue;
        ticks.firstArrival[k] = std::min(ticks.firstArrival[k], b.at);
        ticks.lastArrival[k] = std::max(ticks.lastArrival[k], b.at);
        ++ticks.arrivals[k];
        uint8_t& h = ticks.hits[static_cast<std::size_t>(b.sub) * ticks.count + k];
        if (h < 255) ++h;
    }
    return ticks;
}

struct Coverage {
    int minBeats = 0, maxBeats = 0;
    long missed = 0, duplicated = 0;
};

Coverage coverage(const Ticks& ticks, int subscriptions) {
    Coverage c{INT32_MAX, 0, 0, 0};
    for (int s = 0; s < subscriptions; ++s) {
        int beats = 0;
        for (int k = 0; k < ticks.count; ++k) {
            int h = ticks.hits[static_cast<std::size_t>(s) * ticks.count + k];
            beats += h;
            if (h == 0) ++c.missed;
            if (h > 1) c.duplicated += h - 1;
        }
        c.minBeats = std::min(c.minBeats, beats);
        c.maxBeats = std::max(c.maxBeats, beats);
    }
    return c;
}

int runSubscribers(const Options& o) {
    const int clients = o.clients > 0 ? o.clients : 10000;
    const int seconds = o.seconds > 0 ? o.seconds : 10;
    raiseFdLimit(clients + 64);
    Subscribers subs(o, clients);

    int64_t t0 = now();
    bool allUp = subs.subscribeAll(256, 10 * kSecond);
    int64_t ready = now();
    std::printf("subscribers: %d connections to %s:%d\n", clients, o.host.c_str(), o.port);
    std::printf("  subscribed: %d in %.2f s%s\n", subs.subscribed(), static_cast<double>(ready - t0) / kSecond,
                allUp ? "" : "  (NOT ALL)");

    subs.startRecording();
    // The server registers a subscription just after its "NRVN:ok" has gone
    // out, so a tick right at `ready` may still miss the last ones.
    const int64_t from = ready + 200 * kMs;
    const int64_t to = from + (seconds + 1) * kSecond;
    subs.runUntil(from);
    int64_t serverCpu0 = o.serverPid ? serverCpuNs(o.serverPid) : 0;
    subs.runUntil(to);
    int64_t serverCpu1 = o.serverPid ? serverCpuNs(o.serverPid) : 0;

    Ticks ticks = groupByTick(subs, from, to);
    Coverage c = coverage(ticks, clients);
    std::vector<int64_t> spreads, lateness;
    for (int k = 0; k < ticks.count; ++k) {
        if (ticks.arrivals[k] == 0) continue;
        spreads.push_back(ticks.spread(k));
        lateness.push_back(ticks.lateness(k));
    }
    std::sort(spreads.begin(), spreads.end());
    std::sort(lateness.begin(), lateness.end());

    std::printf("  ticks observed: %d\n", ticks.count);
    std::printf("  heartbeats per connection: min %d  max %d  (expected %d)\n", c.minBeats, c.maxBeats, ticks.count);
    std::printf("  missed: %ld  duplicated: %ld  closed by server: %ld  unexpected messages: %ld\n", c.missed,
                c.duplicated, subs.closedByServer(), subs.unexpected());
    std::printf("  pass spread ms (first to last arrival): min %.2f  median %.2f  max %.2f\n",
                ms(spreads.empty() ? 0 : spreads.front()), ms(percentile(spreads, 50)),
                ms(spreads.empty() ? 0 : spreads.back()));
    std::printf("  last arrival after its tick ms: median %.2f  max %.2f\n", ms(percentile(lateness, 50)),
                ms(lateness.empty() ? 0 : lateness.back()));
    if (o.serverPid) {
        // Nothing but heartbeat passes runs in the server in [from, to).
        double perPass = ms(serverCpu1 - serverCpu0) / static_cast<double>((to - from) / kSecond);
        std::printf("  server cpu per pass: %.2f ms\n", perPass);
        std::printf("  server VmRSS: %.1f MB  VmHWM: %.1f MB\n", statusField(o.serverPid, "VmRSS") / 1024.0,
                    statusField(o.serverPid, "VmHWM") / 1024.0);
    }
    bool good = allUp && c.missed == 0 && c.duplicated == 0 && subs.closedByServer() == 0 && ticks.count > 0;
    std::printf("  every connection got every heartbeat: %s\n", good ? "yes" : "NO");
    return good ? 0 : 1;
}

// One subscriber that never reads, among normal ones. Heartbeats alone (15
// bytes a second) would take hours to fill the kernel buffers between it and
// the server, so it also floods requests until the server can write to it no
// more and stops reading it: from then on every write to it is stuck, and the
// server drops it once that has lasted its drain limit (10 s).
int runSlow(const Options& o) {
    const int clients = o.clients > 0 ? o.clients : 100;
    const int seconds = o.seconds > 0 ? o.seconds : 20;
    raiseFdLimit(clients + 64);
    Subscribers subs(o, clients);
    Target target = resolve(o);

    int slow = startConnect(target, true);
    if (slow < 0) die("connect");
    bool failed = false;
    for (int64_t giveUp = now() + 5 * kSecond; !trySend(slow, kSubscribe, failed);) {
        if (failed || now() > giveUp) die("slow subscriber: send");
        ::usleep(1000);
    }
    char ok[8];
    for (std::size_t got = 0; got < sizeof ok;) {
        ssize_t r = ::read(slow, ok + got, sizeof ok - got);
        if (r == 0 || (r < 0 && errno != EAGAIN)) die("slow subscriber: read");
        if (r > 0) got += static_cast<std::size_t>(r);
        else ::usleep(1000);
    }
    const int64_t slowSince = now();

    bool allUp = subs.subscribeAll(256, 10 * kSecond);
    subs.startRecording();
    const int64_t from = now() + 200 * kMs;
    const int64_t to = from + (seconds + 1) * kSecond;

    // Each request fills one read of the server (1024 bytes), white space
    // after the command, which the server trims: by default a status request,
    // which nrvn-server answers with "NRVN:ok\n" on a subscribed connection,
    // however the bytes are cut into reads. The in-process server closes on
    // status, so it is flooded with subscribe requests instead.
    std::string request = "NRVN:2.2.0:" + o.request;
    request.resize(1024, ' ');
    std::size_t offset = 0;  // into the request being sent: the stream must stay whole
    long requests = 0;
    int64_t lastProgress = now(), stuck = 0, dropped = 0;
    const int64_t floodUntil = now() + o.flood * kSecond;
    std::vector<epoll_event> events(1024);
    while (now() < to) {
        bool flooding = stuck == 0 && dropped == 0 && now() < floodUntil;
        for (int burst = 0; flooding && burst < 16; ++burst) {
            ssize_t n = ::send(slow, request.data() + offset, request.size() - offset, MSG_NOSIGNAL);
            if (n <= 0) break;
            lastProgress = now();
            offset += static_cast<std::size_t>(n);
            if (offset == request.size()) {
                offset = 0;
                ++requests;
            }
        }
        // No byte taken for a second: the server has stopped reading it.
        if (flooding && now() - lastProgress > kSecond) stuck = lastProgress;
        subs.pump(events, flooding ? 0 : 10);
        if (flooding && now() - lastProgress > 10 * kMs) ::usleep(1000);
        // Asking for no events still reports a reset or a close, without reading.
        pollfd watch{slow, 0, 0};
        if (dropped == 0 && ::poll(&watch, 1, 0) > 0 && (watch.revents & (POLLHUP | POLLERR))) dropped = now();
    }

    Ticks ticks = groupByTick(subs, from, to);
    Coverage c = coverage(ticks, clients);
    // While flooding, the server and this program keep both cores busy; the
    // later phases are the ones that show what the never-reading peer costs.
    int64_t phase[3] = {0, 0, 0};  // flooding, stuck, dropped
    for (int k = 0; k < ticks.count; ++k) {
        if (ticks.arrivals[k] == 0) continue;
        int64_t t = ticks.time(k);
        int i = (stuck == 0 || t < stuck) ? 0 : (dropped == 0 || t < dropped) ? 1 : 2;
        phase[i] = std::max(phase[i], ticks.lateness(k));
    }
    const int64_t worst = std::max(phase[1], phase[2]);
    std::printf("slow: 1 never-reading subscriber + %d normal subscribers, %d s\n", clients, seconds);
    std::printf("  normal subscribed: %d%s\n", subs.subscribed(), allUp ? "" : " (NOT ALL)");
    std::printf("  slow subscriber: %ld requests of 1 kB sent", requests);
    if (stuck) {
        std::printf(", server stopped reading it %.1f s after it subscribed\n",
                    static_cast<double>(stuck - slowSince) / kSecond);
    } else {
        std::printf(", the server never stopped reading it (raise --flood)\n");
    }
    if (dropped) {
        std::printf("  slow subscriber dropped by the server %.1f s after it subscribed\n",
                    static_cast<double>(dropped - slowSince) / kSecond);
    } else {
        // Without the drop there is no proof that the server's writes were stuck.
        std::printf("  slow subscriber still connected at the end (raise --seconds)\n");
    }
    std::printf("  ticks: %d   heartbeats per normal subscriber: min %d max %d   missed: %ld\n", ticks.count,
                c.minBeats, c.maxBeats, c.missed);
    std::printf("  last arrival after its tick ms: flooding %.2f  stuck %.2f  after drop %.2f\n", ms(phase[0]),
                ms(phase[1]), ms(phase[2]));
    std::printf("  max lateness while stuck or dropped: %.2f ms\n", ms(worst));
    bool good = allUp && stuck != 0 && dropped != 0 && c.missed == 0 && subs.closedByServer() == 0 && worst <= 50 * kMs &&
                ticks.count > 0;
    std::printf("  no normal heartbeat later than 50 ms while stuck: %s\n", good ? "yes" : "NO");
    return good ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options o = parse(argc, argv);
    if (o.mode == "status") return runStatus(o);
    if (o.mode == "subscribers") return runSubscribers(o);
    if (o.mode == "slow") return runSlow(o);
    std::fprintf(stderr, "unknown mode %s\n", o.mode.c_str());
    return 2;
}
