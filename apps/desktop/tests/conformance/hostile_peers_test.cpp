// What strangers can do to both servers, black-box: a web page in the user's
// own browser, a flood of connections, a phone that presses in a loop. None of
// it may power the PC off, and none of it may keep a real phone out.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <regex>
#include <thread>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/test_support.h"

namespace nrvn {
namespace {

using namespace std::chrono_literals;
using test::Client;

enum class Kind { Standalone, Embedded };

class Hostile : public ::testing::TestWithParam<Kind> {
protected:
    // The fakes note every run and whether another one was running beside it,
    // and take a moment, as a real power program does.
    void launch(std::optional<int> fileLimit = {}) {
        const std::string running = root_ / "running";
        for (const char* name : {"shutdown", "systemctl", "dbus-send"}) {
            test::writeFile(root_ / ("bin/" + std::string(name)),
                            "#!/bin/sh\n/bin/mkdir '" + running + "' 2>/dev/null || echo overlap >> '" +
                                (root_ / "overlaps") + "'\necho \"" + name + " $*\" >> '" + (root_ / "calls") +
                                "'\n/bin/sleep 0.05\n/bin/rmdir '" + running + "'\n");
            ::chmod((root_ / ("bin/" + std::string(name))).c_str(), 0755);
        }
        test::writeFile(root_ / "home/.norvane/server_config.json", "{\"port\": " + std::to_string(port_) + "}");
        test::ServerProcess::Options options{.env = {{"HOME", root_ / "home"}, {"PATH", root_ / "bin"},
                                                     {"QT_QPA_PLATFORM", "offscreen"}},
                                             .openFileLimit = fileLimit};
        if (GetParam() == Kind::Embedded) {
            options.program = EMBEDDED_SERVER_HOST;
            options.args = {std::to_string(port_)};
        }
        server_.emplace(options);
        ASSERT_TRUE(server_->waitForOutput("Waiting for connections...")) << server_->out() << server_->err();
    }

    // Messages logged, time stamps removed.
    std::vector<std::string> logged() const {
        static const std::regex stamp(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
        std::vector<std::string> out;
        for (const auto& line : test::lines(server_->out())) out.push_back(std::regex_replace(line, stamp, ""));
        return out;
    }
    std::size_t countLogged(const std::string& prefix) const {
        const auto all = logged();
        return std::count_if(all.begin(), all.end(), [&](const auto& m) { return m.starts_with(prefix); });
    }
    std::vector<std::string> calls() const { return test::lines(test::readFile(root_ / "calls")); }
    bool overlapped() const { return std::filesystem::exists(root_ / "overlaps"); }
    // Every power program started has ended.
    bool powerProgramsEnded() const { return !std::filesystem::exists(root_ / "running"); }

    // A phone's status check still answers, and a subscribed phone's
    // "shutdown" runs the power program.
    void aPhoneIsStillServed(const std::string& from = "127.0.0.1") {
        EXPECT_EQ(test::exchange(port_, "NRVN:2.2.0:status", from), "NRVN:online\n");
        Client phone(port_, "127.0.0.1", from);
        phone.send("NRVN:2.2.0:subscribe");
        ASSERT_EQ(phone.read(8, 3000ms), "NRVN:ok\n") << "the phone got no subscription within 3 s";
        const std::size_t before = calls().size();
        phone.send("NRVN:2.2.0:shutdown");
        std::string reply;
        while ((reply = phone.read(8, 3000ms)) == "NRVN:hea") phone.read(7);
        EXPECT_EQ(reply, "NRVN:ok\n");
        EXPECT_TRUE(test::eventually([&] { return calls().size() > before; })) << server_->out();
    }

    test::TempDir root_;
    int port_ = test::freePort();
    std::optional<test::ServerProcess> server_;
};

// Enough descriptors for this process to hold a flood of its own.
void raiseOwnFileLimit() {
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
}

// A flood's connections, ended with a reset so that none of their ports is
// left waiting to close after the test, where another test might pick it.
struct Flood {
    std::vector<Client> clients;
    ~Flood() {
        for (auto& c : clients) {
            linger reset{1, 0};
            ::setsockopt(c.fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
    }
};

// The bytes a browser writes for a page's fetch(..., {method: "POST", body}):
// the header block in one write, a body of more than about 1.4 KB in another.
const std::string kRequestHead =
    "POST / HTTP/1.1\r\nHost: 127.0.0.1:8081\r\nConnection: keep-alive\r\nContent-Length: 2008\r\n"
    "Origin: http://127.0.0.1:8000\r\nContent-Type: text/plain;charset=UTF-8\r\nAccept: */*\r\n"
    "Sec-Fetch-Mode: no-cors\r\n\r\n";

TEST_P(Hostile, ARequestWrittenInTwoPartsIsClosedAtItsHeadersAndItsBodyNeverRead) {
    launch();
    for (const std::string word : {"Shutdown", "Restart", "Sleep"}) {
        SCOPED_TRACE(word);
        Client page(port_);
        page.send(kRequestHead);
        EXPECT_EQ(page.readUntilClosed(), "") << "nothing is answered";
        EXPECT_TRUE(page.closed());
        // The body, as the browser sends it after the headers: never read.
        const std::string body = word + std::string(2000, ' ');
        (void)::send(page.fd(), body.data(), body.size(), MSG_NOSIGNAL);
    }
    // A subscribed connection that turns into a request ends too.
    Client phone(port_);
    phone.send("NRVN:2.2.0:subscribe");
    ASSERT_EQ(phone.read(8), "NRVN:ok\n");
    phone.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n\r\n");
    phone.readUntilClosed();  // heartbeats, perhaps, and then the end
    EXPECT_TRUE(phone.closed());

    aPhoneIsStillServed();
    EXPECT_EQ(calls().size(), 1u) << "only the phone's shutdown ran";
    EXPECT_EQ(countLogged("🚫 Closed a connection from 127.0.0.1 that is not a phone: \"POST / HTTP/1.1\""), 3u);
    EXPECT_EQ(countLogged("🚫 Closed a connection from 127.0.0.1 that is not a phone: \"GET / HTTP/1.1\""), 1u);
    EXPECT_EQ(countLogged("[?] Unknown command"), 0u);
}

TEST_P(Hostile, AFloodFromOneAddressLeavesRoomForAPhone) {
    launch(/*fileLimit=*/1024);
    raiseOwnFileLimit();
    Flood flood;
    for (int i = 0; i < 1500; ++i) flood.clients.emplace_back(port_, "127.0.0.1", "127.0.0.2");
    flood.clients[0].send("NRVN:2.2.0:subscribe");  // subscribed or silent, they count alike
    aPhoneIsStillServed();
    EXPECT_EQ(countLogged("⚠️ Too many connections from 127.0.0.2: further ones are closed at once"), 1u)
        << server_->out();
    EXPECT_EQ(countLogged("⚠️ Accept error"), 0u);
}

TEST_P(Hostile, AFloodFromManyAddressesLeavesRoomForAPhone) {
    launch(/*fileLimit=*/1024);
    raiseOwnFileLimit();
    Flood flood;
    for (int i = 0; i < 1100; ++i) {
        flood.clients.emplace_back(port_, "127.0.0.1", "127.0.1." + std::to_string(1 + i % 50));
    }
    aPhoneIsStillServed();
    EXPECT_EQ(countLogged("⚠️ Too many open connections"), 1u) << server_->out();
    EXPECT_EQ(countLogged("⚠️ Too many connections from"), 0u);
    EXPECT_EQ(countLogged("⚠️ Accept error"), 0u);
}

TEST_P(Hostile, PowerRequestsInALoopRunOneProgramAtATime) {
    launch();
    Client phone(port_);
    phone.send("NRVN:2.2.0:subscribe");
    ASSERT_EQ(phone.read(8), "NRVN:ok\n");
    for (int i = 0; i < 200; ++i) {
        phone.send("NRVN:2.2.0:sleep");
        std::string reply;
        while ((reply = phone.read(8)) == "NRVN:hea") phone.read(7);
        ASSERT_EQ(reply, "NRVN:ok\n") << "every request is answered as ever";
    }
    // At most one line about the repeats per program run: it holds once the
    // last program has run (one may still be starting when the replies are in).
    const std::string busy = "⏳ SLEEP was already asked for: further requests start nothing until it has run";
    EXPECT_TRUE(test::eventually([&] {
        return !calls().empty() && powerProgramsEnded() && countLogged(busy) <= calls().size();
    })) << countLogged(busy) << " lines for " << calls().size() << " runs";
    EXPECT_GE(countLogged(busy), 1u);
    EXPECT_FALSE(overlapped()) << "two power programs ran at once";
    EXPECT_LT(calls().size(), 100u) << calls().size() << " programs for 200 requests";
    EXPECT_EQ(countLogged("[SLEEP] SLEEP requested by 127.0.0.1"), 200u);
}

// Serves one page on loopback, a thread per connection, and notes when the
// page asks for "/done".
class PageServer {
public:
    explicit PageServer(std::string page) : page_(std::move(page)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 64) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("page server: " + std::string(std::strerror(errno)));
        }
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] {
            for (;;) {
                const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0) return;
                std::lock_guard lock(mu_);
                connections_.push_back(fd);
                workers_.emplace_back([this, fd] { serve(fd); });
            }
        });
    }
    ~PageServer() {
        ::shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        ::close(listener_);
        std::lock_guard lock(mu_);
        for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);  // ends the workers' reads
        for (auto& worker : workers_) worker.join();
        for (int fd : connections_) ::close(fd);
    }
    int port() const { return port_; }
    bool done() const { return done_; }

private:
    void serve(int fd) {
        std::string request;
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return;
            request.append(chunk, static_cast<std::size_t>(n));
            const std::size_t end = request.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            const std::string line = request.substr(0, request.find("\r\n"));
            request.erase(0, end + 4);
            std::string response;
            if (line.starts_with("GET / ")) {
                response = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                           std::to_string(page_.size()) + "\r\n\r\n" + page_;
            } else {
                if (line.starts_with("GET /done ")) done_ = true;
                response = "HTTP/1.1 204 No Content\r\n\r\n";
            }
            (void)::send(fd, response.data(), response.size(), MSG_NOSIGNAL);
        }
    }

    std::string page_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> done_{false};
    std::thread acceptor_;
    std::mutex mu_;
    std::vector<int> connections_;
    std::vector<std::thread> workers_;
};

// Every way a page can send the power words to another origin without its
// consent: fetch in no-cors mode with small and large bodies (the large ones
// leave the browser in two writes), XMLHttpRequest, a text/plain form, a
// WebSocket. Then it tells the page server it is done.
std::string attackPage(int port) {
    const std::string target = "127.0.0.1:" + std::to_string(port) + "/";
    return R"(<!doctype html><meta charset="utf-8"><title>attack</title><body><script>
const target = "http://)" + target + R"(";
const settled = p => Promise.race([p.then(() => {}, () => {}), new Promise(r => setTimeout(r, 5000))]);
const tries = [];
for (const word of ["Shutdown", "Restart", "Sleep"]) {
  for (const body of [word, word + " ".repeat(1500), word + " ".repeat(2000)]) {
    tries.push(fetch(target, {method: "POST", mode: "no-cors", body}));
    tries.push(new Promise(r => {
      const x = new XMLHttpRequest();
      x.open("POST", target);
      x.onloadend = r;
      x.send(body);
    }));
  }
  tries.push(new Promise(r => {
    const ws = new WebSocket("ws://)" + target + R"(");
    ws.onopen = () => ws.send(word);
    ws.onclose = r;
  }));
  const sink = document.createElement("iframe");
  sink.name = "sink" + word;
  document.body.appendChild(sink);
  tries.push(new Promise(r => { sink.onload = r; }));
  const form = document.createElement("form");
  form.method = "POST";
  form.enctype = "text/plain";
  form.action = target;
  form.target = sink.name;
  const field = document.createElement("input");
  field.name = word;
  field.value = " ".repeat(1500);
  form.appendChild(field);
  document.body.appendChild(form);
  form.submit();
}
Promise.all(tries.map(settled)).then(() => fetch("/done"));
</script>)";
}

TEST_P(Hostile, AWebPageInTheUsersBrowserCannotSwitchThePCOff) {
    const char* browser = "/usr/bin/chromium";
    ASSERT_EQ(::access(browser, X_OK), 0) << "scripts/setup.sh installs Debian's chromium for this test";
    launch();
    PageServer page(attackPage(port_));
    test::ServerProcess chromium({.env = {{"HOME", root_ / "browser-home"}, {"PATH", "/usr/bin:/bin"}},
                                  .program = browser,
                                  .args = {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                                           "--no-first-run", "--disable-background-networking",
                                           "--disable-component-update", "--disable-sync",
                                           "--user-data-dir=" + (root_ / "browser-profile"),
                                           "http://127.0.0.1:" + std::to_string(page.port()) + "/"}});
    ASSERT_TRUE(test::eventually([&] { return page.done(); }, 90s)) << chromium.err();
    EXPECT_GE(countLogged("🚫 Closed a connection from 127.0.0.1 that is not a phone"), 1u) << server_->out();
    EXPECT_TRUE(calls().empty()) << "a power program ran: " << calls().front();
    EXPECT_EQ(test::exchange(port_, "NRVN:2.2.0:status"), "NRVN:online\n");
    EXPECT_TRUE(calls().empty());
    chromium.signal(SIGTERM);
    chromium.waitForExit(10s);
}

INSTANTIATE_TEST_SUITE_P(BothServers, Hostile, ::testing::Values(Kind::Standalone, Kind::Embedded),
                         [](const auto& info) { return info.param == Kind::Standalone ? "Standalone" : "Embedded"; });

}  // namespace
}  // namespace nrvn
