// epoll_ceiling: the least server that answers a status check the way
// nrvn-server does ("NRVN:online\n", then close). It logs nothing and keeps no
// state, so its check rate is the most this machine's loopback and kernel
// allow; nrvn-server's rate is judged against it. It also takes
// subscriptions ("NRVN:ok\n", then "NRVN:heartbeat\n" every second with one
// plain send each), the least cost of a heartbeat pass to compare with.
//
// usage: epoll_ceiling PORT   (0: the kernel picks; the bound port is printed)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_set>

namespace {

constexpr std::string_view kOnline = "NRVN:online\n";

[[noreturn]] void die(const char* what) {
    std::perror(what);
    std::exit(1);
}

constexpr std::string_view kOk = "NRVN:ok\n";
constexpr std::string_view kHeartbeat = "NRVN:heartbeat\n";

std::unordered_set<int> subscribers;

std::string_view command(std::string_view message) {
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
        message.remove_suffix(1);
    }
    if (!message.starts_with("NRVN:")) return {};
    return message.substr(message.rfind(':') + 1);
}

// Returns false while the connection is to be kept: its message has not
// arrived yet, or it has subscribed.
bool serve(int fd) {
    char buf[1024];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EAGAIN) return false;
    if (subscribers.contains(fd)) {
        if (n > 0) return false;  // later messages of a subscriber are not answered
        subscribers.erase(fd);
    } else if (n > 0) {
        std::string_view what = command({buf, static_cast<std::size_t>(n)});
        // Replies this short into an empty send buffer never come back short.
        if (what == "status") {
            (void)!::write(fd, kOnline.data(), kOnline.size());
        } else if (what == "subscribe") {
            (void)!::write(fd, kOk.data(), kOk.size());
            subscribers.insert(fd);
            return false;
        }
    }
    ::close(fd);
    return true;
}

void heartbeatPass() {
    for (int fd : subscribers) ::send(fd, kHeartbeat.data(), kHeartbeat.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PORT\n", argv[0]);
        return 2;
    }
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;  // room for as many subscribers as allowed
    ::setrlimit(RLIMIT_NOFILE, &files);

    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener < 0) die("socket");
    int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[1])));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) die("bind");
    if (::listen(listener, SOMAXCONN) < 0) die("listen");
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    std::printf("listening on 127.0.0.1:%d\n", ntohs(addr.sin_port));
    std::fflush(stdout);

    int ep = ::epoll_create1(EPOLL_CLOEXEC);
    if (ep < 0) die("epoll_create1");
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = listener;
    ::epoll_ctl(ep, EPOLL_CTL_ADD, listener, &ev);

    int ticker = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    itimerspec period{{1, 0}, {1, 0}};
    ::timerfd_settime(ticker, 0, &period, nullptr);
    ev.data.fd = ticker;
    ::epoll_ctl(ep, EPOLL_CTL_ADD, ticker, &ev);

    epoll_event events[256];
    for (;;) {
        int n = ::epoll_wait(ep, events, 256, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) die("epoll_wait");
        for (int i = 0; i < n; ++i) {
            int fd = events[i].data.fd;
            if (fd == ticker) {
                uint64_t expirations;
                (void)!::read(ticker, &expirations, sizeof expirations);
                heartbeatPass();
                continue;
            }
            if (fd != listener) {
                serve(fd);  // closing also takes it out of the epoll set
                continue;
            }
            for (;;) {
                int conn = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (conn < 0) break;  // EAGAIN, or out of descriptors: retried on the next wake-up
                // Over loopback the message has often arrived by now: answer
                // without an epoll round trip when it has.
                if (serve(conn)) continue;
                epoll_event cev{};
                cev.events = EPOLLIN;
                cev.data.fd = conn;
                ::epoll_ctl(ep, EPOLL_CTL_ADD, conn, &cev);
            }
        }
    }
}
