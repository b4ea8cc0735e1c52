// The wire protocol, black-box, against both servers: nrvn-server and the
// desktop application's in-process server. Where the two agree a case states
// one expectation; where they differ on purpose it states both.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <thread>

#include "support/test_support.h"

namespace nrvn {
namespace {

using namespace std::chrono_literals;
using test::Client;

// Kind picks the server under test: the standalone executable, or the host that runs the
// in-process server.
enum class Kind { Standalone, Embedded };

// Used as the name suffix of each instantiated test.
std::string kindName(Kind k) { return k == Kind::Standalone ? "Standalone" : "Embedded"; }

// SetUp writes a config holding only the port, installs fake power programs that append their
// command lines to root_/calls, and starts a fresh server for every test.
class Wire : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        test::writeFile(root_ / "home/.norvane/server_config.json", "{\"port\": " + std::to_string(port_) + "}");
        // With these fakes alone on PATH, a power action becomes a line in calls instead of a real
        // shutdown.
        for (const char* name : {"shutdown", "systemctl", "dbus-send"}) {
            test::writeFile(root_ / ("bin/" + std::string(name)),
                            "#!/bin/sh\necho \"" + std::string(name) + " $*\" >> '" + (root_ / "calls") + "'\n");
            ::chmod((root_ / ("bin/" + std::string(name))).c_str(), 0755);
        }
        test::ServerProcess::Options options{.env = {{"HOME", root_ / "home"}, {"PATH", root_ / "bin"},
                                                     {"QT_QPA_PLATFORM", "offscreen"}}};
        // The standalone server gets no arguments and takes its port from the config, while the
        // in-process host gets the port as its argument.
        if (standalone()) {
            options.program = test::serverExecutable();
        } else {
            options.program = EMBEDDED_SERVER_HOST;
            options.args = {std::to_string(port_)};
        }
        server_.emplace(options);
        ASSERT_TRUE(server_->waitForOutput("Waiting for connections...")) << server_->out() << server_->err();
    }

    bool standalone() const { return GetParam() == Kind::Standalone; }
    // The expectation for the server under test.
    template <typename T>
    T either(T forStandalone, T forEmbedded) const {
        return standalone() ? forStandalone : forEmbedded;
    }

    // Messages logged after the banner, time stamps removed; a line without a
    // stamp (the rest of a message with a line feed) stays as it is.
    std::vector<std::string> logged() const {
        static const std::regex stamp(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
        std::vector<std::string> out;
        bool afterBanner = false;
        for (const auto& line : test::lines(server_->out())) {
            std::string message = std::regex_replace(line, stamp, "");
            if (afterBanner) out.push_back(message);
            // The flag is set after the push, so the banner itself and every start-up line before
            // it are left out.
            afterBanner = afterBanner || message == "Waiting for connections...";
        }
        return out;
    }
    std::vector<std::string> waitForLogged(std::size_t count) const {
        // The result of eventually is ignored; on a timeout the caller's whole-vector comparison
        // reports what was logged.
        test::eventually([&] { return logged().size() >= count; });
        std::this_thread::sleep_for(50ms);  // room for an unexpected extra line
        return logged();
    }
    // Power programs started so far, one line each.
    std::vector<std::string> calls() const { return test::lines(test::readFile(root_ / "calls")); }
    std::string expectedCall(const std::string& action) const {
        // Standalone runs the system tools: "Reboot" gives "shutdown -r now", and anything other
        // than PowerOff or Reboot gives "systemctl suspend"; the in-process server asks the login
        // manager over D-Bus using the method name itself.
        if (standalone()) return action == "PowerOff" ? "shutdown -h now" : action == "Reboot" ? "shutdown -r now" : "systemctl suspend";
        return "dbus-send --system --print-reply --dest=org.freedesktop.login1 /org/freedesktop/login1 "
               "org.freedesktop.login1.Manager." + action + " boolean:true";
    }

    Client subscribe(const std::string& version = "2.2.0") {
        // Connects from the default source address; the version ends up in the connect log line as
        // "(app vX)".
        Client phone(port_);
        phone.send("NRVN:" + version + ":subscribe");
        EXPECT_EQ(phone.read(8), "NRVN:ok\n");
        return phone;
    }
    // The next reply on a subscribed connection, skipping heartbeats; "" when
    // none comes within `wait` (the message was ignored).
    static std::string reply(Client& phone, std::chrono::milliseconds wait = 1500ms) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            // The remaining time is recomputed on every pass, so heartbeats cannot stretch the
            // total wait beyond `wait`.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left <= 0ms) return "";
            std::string head = phone.read(8, left);
            if (head == "NRVN:hea") {
                // Consumes the rest of "NRVN:heartbeat\n" so the next read starts at a message.
                EXPECT_EQ(phone.read(7), "rtbeat\n");
                continue;
            }
            // Replies of the new protocol end with a line feed: read up to it.
            while (!head.empty() && head.back() != '\n' && !phone.closed()) {
                std::string more = phone.read(1, 300ms);
                if (more.empty()) break;
                head += more;
            }
            return head;
        }
    }

    test::TempDir root_;
    int port_ = test::freePort();
    std::optional<test::ServerProcess> server_;
};

struct Exchange {
    const char* name;
    std::string message;
    // Read with readUntilClosed, so a legacy reply without a line feed is compared byte for byte.
    std::string reply;  // every byte until the server closes
    std::vector<std::string> logged;
    std::string action;  // login-manager method name of the power action, or ""
};

TEST_P(Wire, FirstMessagesAreAnsweredAndClosedAlike) {
    const std::vector<Exchange> exchanges = {
        {"status", "NRVN:2.2.0:status", "NRVN:online\n", {"[STATUS] Check from 127.0.0.1"}, ""},
        {"status with more fields", "NRVN::status:x", "NRVN:online\n", {"[STATUS] Check from 127.0.0.1"}, ""},
        {"legacy status", "checkServerStatus", "online", {}, ""},
        {"legacy shutdown", "  Shutdown \r\n", "ok", {"[POWER] SHUTDOWN requested by 127.0.0.1 (legacy)"}, "PowerOff"},
        {"legacy restart", "Restart", "ok", {"[RESTART] RESTART requested by 127.0.0.1 (legacy)"}, "Reboot"},
        {"legacy sleep", "Sleep", "ok", {"[SLEEP] SLEEP requested by 127.0.0.1 (legacy)"}, "Suspend"},
        {"legacy unknown", "shutdown", "error:unknown_command", {"[?] Unknown command \"shutdown\" from 127.0.0.1"}, ""},
        {"lower-case prefix", "nrvn:1:status", "error:unknown_command",
         {"[?] Unknown command \"nrvn:1:status\" from 127.0.0.1"}, ""},
        {"power without subscription", "NRVN:2.2.0:shutdown", "NRVN:error:must_subscribe_first\n", {}, ""},
        {"heartbeat as a command", "NRVN:2.2.0:heartbeat", "NRVN:error:must_subscribe_first\n", {}, ""},
    };
    // Logs and calls are gathered over all rows and checked once at the end, each row having used
    // its own connection.
    std::vector<std::string> expectedLog, expectedCalls;
    for (const auto& e : exchanges) {
        SCOPED_TRACE(e.name);
        Client phone(port_);
        phone.send(e.message);
        EXPECT_EQ(phone.readUntilClosed(), e.reply);
        EXPECT_TRUE(phone.closed());
        expectedLog.insert(expectedLog.end(), e.logged.begin(), e.logged.end());
        if (!e.action.empty()) expectedCalls.push_back(expectedCall(e.action));
    }
    EXPECT_EQ(waitForLogged(expectedLog.size()), expectedLog);
    test::eventually([&] { return calls().size() >= expectedCalls.size(); });
    auto got = calls();
    // Sorted because the programs can finish in any order.
    std::sort(got.begin(), got.end());
    std::sort(expectedCalls.begin(), expectedCalls.end());
    EXPECT_EQ(got, expectedCalls);
}

TEST_P(Wire, ABadlyFormedFirstMessageEndsTheStandaloneConversationOnly) {
    Client phone(port_);
    phone.send("NRVN:2.2.0");
    // Reads exactly the 26 bytes of the error reply, leaving anything after it to the branches
    // below.
    EXPECT_EQ(phone.read(26), "NRVN:error:invalid_format\n");
    // Gives the standalone server time to close before peerClosed is checked.
    std::this_thread::sleep_for(100ms);
    if (standalone()) {
        // Standalone ends the conversation; the in-process server keeps it open and answers the
        // next message as a first message.
        EXPECT_TRUE(phone.peerClosed(1s));
    } else {
        phone.send("NRVN:2.2.0:status");
        EXPECT_EQ(phone.readUntilClosed(), "NRVN:online\n");
    }
}

TEST_P(Wire, AStopRequestIsHonouredByTheStandaloneServerOnly) {
    EXPECT_EQ(test::exchange(port_, "NRVN:2.2.0:stop_server"),
              either<std::string>("NRVN:ok\n", "NRVN:error:must_subscribe_first\n"));
    if (standalone()) {
        // Standalone honours the request and exits with status 0.
        EXPECT_EQ(server_->waitForExit(), 0);
    } else {
        // The in-process server treats it as needing a subscription and must still be running
        // after 300ms and answering status.
        EXPECT_FALSE(server_->waitForExit(300ms));
        EXPECT_EQ(test::exchange(port_, "NRVN:2.2.0:status"), "NRVN:online\n");
    }
}

TEST_P(Wire, ASubscribedPhoneGetsHeartbeatsAndItsPowerCommandsCarriedOut) {
    Client phone = subscribe("3.0.1");
    // The first heartbeat has to arrive within 2.5s of subscribing.
    EXPECT_EQ(phone.read(15, 2500ms), "NRVN:heartbeat\n");
    EXPECT_EQ(reply(phone), "");  // no answer to a heartbeat is expected
    phone.send("NRVN:3.0.1:shutdown");
    EXPECT_EQ(reply(phone), "NRVN:ok\n");
    phone.send("NRVN:3.0.1:restart");
    EXPECT_EQ(reply(phone), "NRVN:ok\n");
    phone.send("NRVN:3.0.1:sleep");
    EXPECT_EQ(reply(phone), "NRVN:ok\n");
    // A capitalised word, stop_server on a subscription, and two messages in one send are all
    // unknown; the log shows the chunk taken as one message whose command runs to the next colon,
    // "status\nNRVN".
    for (const char* unknown : {"NRVN:3.0.1:Shutdown", "NRVN:3.0.1:stop_server", "NRVN:3.0.1:status\nNRVN:3.0.1:sleep"}) {
        phone.send(unknown);
        EXPECT_EQ(reply(phone), "NRVN:error:unknown_command\n") << unknown;
    }
    // Subscribing again is answered ok on the same connection.
    phone.send("NRVN:3.0.1:subscribe");
    EXPECT_EQ(reply(phone), "NRVN:ok\n");
    phone.close();

    std::vector<std::string> expected = {
        "[+] Device connected: 127.0.0.1 (app v3.0.1)",
        "[POWER] SHUTDOWN requested by 127.0.0.1",
        "[RESTART] RESTART requested by 127.0.0.1",
        "[SLEEP] SLEEP requested by 127.0.0.1",
        "[?] Unknown command \"Shutdown\" from 127.0.0.1",
        "[?] Unknown command \"stop_server\" from 127.0.0.1",
        "[?] Unknown command \"status\\nNRVN\" from 127.0.0.1",
    };
    // The in-process server registers the device again and says so.
    if (!standalone()) expected.push_back("[+] Device connected: 127.0.0.1 (app v3.0.1)");
    // Closing the client is logged as one disconnect.
    expected.push_back("[-] Device disconnected: 127.0.0.1");
    EXPECT_EQ(waitForLogged(expected.size()), expected);
    // The three power commands above must start one program each.
    test::eventually([&] { return calls().size() >= 3; });
    auto got = calls();
    std::sort(got.begin(), got.end());
    std::vector<std::string> want = {expectedCall("PowerOff"), expectedCall("Reboot"), expectedCall("Suspend")};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
}

TEST_P(Wire, LaterMessagesOfASubscribedPhoneFollowEachServersRules) {
    Client phone = subscribe();
    // Badly formed: ignored, or answered and kept open.
    phone.send("NRVN:2.2.0");
    // Standalone ignores a badly formed message from a subscribed phone; the in-process server
    // answers invalid_format and keeps the connection.
    EXPECT_EQ(reply(phone, 500ms), either<std::string>("", "NRVN:error:invalid_format\n"));
    // A legacy word: ignored, or a legacy command that ends the connection.
    phone.send("Sleep");
    if (standalone()) {
        EXPECT_EQ(reply(phone, 500ms), "");
        // A status check: a plain ok, the connection stays.
        phone.send("NRVN:2.2.0:status");
        // Standalone answers a status check on a subscription with a plain ok, not online, and
        // starts nothing.
        EXPECT_EQ(reply(phone), "NRVN:ok\n");
        EXPECT_TRUE(calls().empty());
    } else {
        // The in-process server treats Sleep as a legacy command even here: it replies "ok",
        // closes and suspends.
        EXPECT_EQ(phone.readUntilClosed(), "ok");
        test::eventually([&] { return calls().size() == 1; });
        EXPECT_EQ(calls(), std::vector<std::string>{expectedCall("Suspend")});
    }
}

TEST_P(Wire, AStatusCheckOnASubscribedConnectionEndsItOnlyInTheInProcessServer) {
    Client phone = subscribe();
    phone.send("NRVN:2.2.0:status");
    if (standalone()) {
        EXPECT_EQ(reply(phone), "NRVN:ok\n");
        return;
    }
    EXPECT_EQ(reply(phone), "NRVN:online\n");
    // After answering online, the in-process server closes a subscribed connection, and the
    // disconnect is logged.
    EXPECT_TRUE(phone.peerClosed());
    phone.close();
    const std::vector<std::string> expected = {"[+] Device connected: 127.0.0.1 (app v2.2.0)",
                                               "[STATUS] Check from 127.0.0.1", "[-] Device disconnected: 127.0.0.1"};
    EXPECT_EQ(waitForLogged(expected.size()), expected);
}

TEST_P(Wire, AConnectionThatSendsNothingIsClosedByTheStandaloneServerOnly) {
    Client idle(port_);
    // Waits up to 6.5s for the server to close a silent connection; only standalone does.
    EXPECT_EQ(idle.readUntilClosed(6500ms), "");
    EXPECT_EQ(idle.closed(), standalone());
    if (!standalone()) {
        // The connection left open by the in-process server still takes a first message.
        idle.send("NRVN:2.2.0:status");
        EXPECT_EQ(idle.readUntilClosed(), "NRVN:online\n");
    }
}

TEST_P(Wire, TwoPhonesFromOneAddressAreTwoDevices) {
    Client a = subscribe();
    Client b = subscribe();
    EXPECT_EQ(a.read(15, 2500ms), "NRVN:heartbeat\n");
    EXPECT_EQ(b.read(15, 2500ms), "NRVN:heartbeat\n");
    a.close();
    // Closing a leaves b's heartbeats running, so the two connections are separate devices
    // although they share one address.
    EXPECT_EQ(b.read(15, 2500ms), "NRVN:heartbeat\n");
    b.close();
    // Four lines: two connects and two disconnects, both disconnects naming the same address.
    const auto got = waitForLogged(4);
    EXPECT_EQ(std::count(got.begin(), got.end(), "[-] Device disconnected: 127.0.0.1"), 2);
}

INSTANTIATE_TEST_SUITE_P(BothServers, Wire, ::testing::Values(Kind::Standalone, Kind::Embedded),
                         [](const auto& info) { return kindName(info.param); });

}  // namespace
}  // namespace nrvn
