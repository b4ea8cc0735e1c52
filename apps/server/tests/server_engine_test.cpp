// The engine in this process with short timings: registry, heartbeats,
// slow peers, stop handling.

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include "logging/logger.h"
#include "server/server.h"
#include "support/test_support.h"

namespace nrvn {
namespace {

using namespace std::chrono_literals;
using test::Client;

// Runs a Server on an io_context driven by one background thread. The server logs into a file
// under dir_, which tests search for expected lines.
class Engine : public ::testing::Test {
protected:
    void start(ServerOptions timings) {
        // Port 0 is passed, and start then waits until boundPort() is nonzero, so tests connect
        // only once the port is known.
        server_ = std::make_unique<Server>(io_.get_executor(), logger_, 0, timings);
        // The handler runs on the runner thread when Start finishes. The atomics let the test
        // thread read whether Start ended with a ServerError.
        asio::co_spawn(io_, server_->Start(), [this](std::exception_ptr, std::optional<ServerError> error) {
            startError_ = error.has_value();
            startReturned_ = true;
        });
        runner_ = std::thread([this] { io_.run(); });
        ASSERT_TRUE(test::eventually([&] { return server_->boundPort() != 0; }));
    }

    void TearDown() override {
        // Order matters: stop the server, stop the io_context, then join the runner before closing
        // the descriptor the logger writes to.
        if (server_) stop();
        io_.stop();
        if (runner_.joinable()) runner_.join();
        ::close(logFd_);
    }

    // Stop is posted so it runs on the runner thread with the rest of the server's work.
    void stop() { asio::post(io_, [this] { server_->Stop(); }); }
    int port() const { return server_->boundPort(); }
    std::string log() const { return test::readFile(dir_ / "log"); }
    int countInLog(const std::string& text) const {
        int n = 0;
        std::string all = log();
        // Restarting the search at pos + 1 counts overlapping matches: "aa" in "aaa" gives 2.
        for (auto pos = all.find(text); pos != std::string::npos; pos = all.find(text, pos + 1)) ++n;
        return n;
    }
    Client subscribe(int receiveBuffer = 0) {
        // A receiveBuffer of 0 leaves the socket's default. subscribe returns only after the
        // 8-byte "NRVN:ok\n" reply.
        Client c(port(), "127.0.0.1", {}, receiveBuffer);
        c.send("NRVN:2.2.0:subscribe");
        EXPECT_EQ(c.read(8), "NRVN:ok\n");
        return c;
    }
    // The next whole message on a subscribed connection: a heartbeat or "NRVN:ok\n";
    // anything else (a mix of the two, say) comes back as it is.
    static std::string nextMessage(Client& c) {
        std::string head = c.read(8, 2s);
        // "NRVN:ok\n" is exactly 8 bytes and a heartbeat is 15, so a head of "NRVN:hea" is
        // completed with 7 more bytes.
        return head == "NRVN:hea" ? head + c.read(7, 2s) : head;
    }
    std::size_t subscribers() const { return server_->Clients().Count(); }

    test::TempDir dir_;
    // Member order matters: dir_ exists before this open, and logFd_ is set before logger_ is
    // built from it.
    int logFd_ = ::open((dir_ / "log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Logger logger_{logFd_};
    asio::io_context io_;
    std::unique_ptr<Server> server_;
    std::thread runner_;
    std::atomic<bool> startReturned_{false};
    std::atomic<bool> startError_{false};
};

TEST_F(Engine, TwoPhonesFromOneAddressAreTwoDevicesEachWithItsOwnHeartbeatsAndDisconnection) {
    start({.heartbeatPeriod = 20ms});
    Client a = subscribe();
    Client b = subscribe();
    ASSERT_TRUE(test::eventually([&] { return subscribers() == 2; }));
    EXPECT_EQ(countInLog("[+] Device connected: 127.0.0.1 (app v2.2.0)"), 2);
    // With a 20 ms period, 30 bytes is two 15-byte heartbeats on each connection.
    for (Client* c : {&a, &b}) EXPECT_EQ(c->read(30), "NRVN:heartbeat\nNRVN:heartbeat\n");

    a.close();
    ASSERT_TRUE(test::eventually([&] { return countInLog("[-] Device disconnected: 127.0.0.1") == 1; }));
    EXPECT_EQ(subscribers(), 1u);
    EXPECT_EQ(b.read(15), "NRVN:heartbeat\n");
}

TEST_F(Engine, ADroppedSubscriberIsLoggedOnceWhetherItsReadLoopOrTheHeartbeatNoticesFirst) {
    constexpr int kPhones = 40;
    // perPeerLimit is raised to kPhones so all 40 loopback connections are admitted. A 1 ms
    // heartbeat makes the heartbeat writer race the read loop to notice each drop.
    start({.heartbeatPeriod = 1ms, .perPeerLimit = kPhones});
    std::vector<Client> phones;
    for (int i = 0; i < kPhones; ++i) phones.push_back(subscribe());
    ASSERT_TRUE(test::eventually([&] { return subscribers() == kPhones; }));
    for (auto& p : phones) {
        // linger {1, 0} makes close send a reset instead of a normal shutdown.
        linger reset{1, 0};  // close with a reset: reads and writes fail together
        ::setsockopt(p.fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        p.close();
    }
    ASSERT_TRUE(test::eventually([&] { return subscribers() == 0; }));
    std::this_thread::sleep_for(50ms);  // room for a wrong second line to show up
    EXPECT_EQ(countInLog("[-] Device disconnected: "), kPhones);
}

TEST_F(Engine, ASubscriberThatStopsReadingHoldsBackNobodyAndIsDroppedWhenItsDataCannotDrain) {
    // A 4096-byte send buffer and a 1024-byte receive buffer let the stalled peer's queue fill
    // quickly, so drainLimit comes into play.
    start({.heartbeatPeriod = 2ms, .drainLimit = 300ms, .sendBuffer = 4096});
    Client stalled = subscribe(/*receiveBuffer=*/1024);  // subscribes, then never reads again
    Client phone = subscribe();

    // While the stalled peer's buffers fill up and it is finally dropped, the
    // other phone gets its heartbeats and its replies all the time.
    int heartbeats = 0;
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (countInLog("[-] Device disconnected: 127.0.0.1") == 0 && std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(phone.read(15, 1s), "NRVN:heartbeat\n");
        // Every 200th heartbeat also checks that a status request is answered, skipping any
        // heartbeats queued ahead of the reply.
        if (++heartbeats % 200 == 0) {
            phone.send("NRVN:2.2.0:status");
            std::string got;
            while ((got = nextMessage(phone)) == "NRVN:heartbeat\n") {
            }
            ASSERT_EQ(got, "NRVN:ok\n");
        }
    }
    ASSERT_EQ(countInLog("[-] Device disconnected: 127.0.0.1"), 1) << "the stalled subscriber was never dropped";
    EXPECT_EQ(subscribers(), 1u);
    // More than 50 heartbeats shows the other phone kept receiving while the stalled peer filled
    // up.
    EXPECT_GT(heartbeats, 50);
    EXPECT_TRUE(stalled.peerClosed(5s));
    EXPECT_EQ(phone.read(15, 1s), "NRVN:heartbeat\n");
}

TEST_F(Engine, RepliesAndHeartbeatsArriveAsWholeMessages) {
    start({.heartbeatPeriod = 1ms});
    Client phone = subscribe();
    for (int i = 0; i < 300; ++i) {
        phone.send("NRVN:2.2.0:status");
        // Every message on the stream must be one of the two, never a mix.
        std::string got;
        // nextMessage returns the raw 8-byte head when it is neither the reply nor the start of a
        // heartbeat, so a reply spliced into a heartbeat fails the assertion.
        while ((got = nextMessage(phone)) == "NRVN:heartbeat\n") {
        }
        ASSERT_EQ(got, "NRVN:ok\n");
    }
}

TEST_F(Engine, StopClosesTheListenerAndEverySubscriberAndStartReturnsWithoutError) {
    start({.heartbeatPeriod = 20ms});
    Client a = subscribe();
    Client b = subscribe();
    ASSERT_TRUE(test::eventually([&] { return subscribers() == 2; }));
    stop();
    ASSERT_TRUE(test::eventually([&] { return startReturned_.load(); }));
    EXPECT_FALSE(startError_);
    EXPECT_TRUE(a.peerClosed());
    EXPECT_TRUE(b.peerClosed());
    ASSERT_TRUE(test::eventually([&] { return subscribers() == 0; }));
    EXPECT_EQ(countInLog("[-] Device disconnected: 127.0.0.1"), 2);
    EXPECT_EQ(countInLog("Accept error"), 0);
    // Client throws when connect fails, so this checks that nothing listens on the old port any
    // more.
    EXPECT_THROW(Client{port()}, std::runtime_error);
}

TEST_F(Engine, AStopRequestIsAnsweredAndClosedBeforeTheStopSignalIsRaised) {
    start({});
    Client c(port());
    c.send("NRVN:2.2.0:stop_server");
    EXPECT_EQ(c.readUntilClosed(), "NRVN:ok\n");
    EXPECT_TRUE(c.closed());
    ASSERT_TRUE(test::eventually([&] { return server_->StopRequested().raised(); }));
    EXPECT_EQ(countInLog("Stop requested via TCP"), 1);

    // A second request while the first is being carried out does no harm.
    EXPECT_EQ(test::exchange(port(), "NRVN:2.2.0:stop_server"), "NRVN:ok\n");
    EXPECT_EQ(test::exchange(port(), "NRVN:2.2.0:status"), "NRVN:online\n");
}

TEST_F(Engine, AConnectionThatSendsNothingIsClosedAtTheFirstMessageDeadline) {
    // Only firstMessageDeadline is shortened. The idle client should read nothing, see a close
    // within 3 s, and leave no "Check from" line.
    start({.firstMessageDeadline = 100ms});
    Client idle(port());
    EXPECT_EQ(idle.readUntilClosed(3s), "");
    EXPECT_TRUE(idle.closed());
    EXPECT_EQ(countInLog("Check from"), 0);
}

}  // namespace
}  // namespace nrvn
