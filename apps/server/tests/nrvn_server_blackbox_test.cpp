// nrvn-server as a phone and the desktop application see it: the real
// executable with a temporary HOME, recording fakes of the power programs
// first on PATH, and clients over loopback. The exchanges that both servers
// share are in the desktop application's wire conformance suite, which runs
// them against this program too; these are the program's own behaviours.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <tuple>
#include <ostream>
#include <regex>
#include <sys/socket.h>
#include <thread>

#include "support/test_support.h"

namespace nrvn {
namespace {

using namespace std::chrono_literals;
using test::Client;

constexpr const char* kBanner = "Waiting for connections...";

// Log lines without their time stamp ("2026/12/16 06:45:28 "); a line that
// does not start with one (the rest of a message that held a line feed) stays whole.
std::vector<std::string> messages(const std::string& log) {
    static const std::regex stamp(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
    std::vector<std::string> out;
    for (const auto& line : test::lines(log)) {
        bool stamped = line.size() >= 20 && std::regex_match(line.substr(0, 20), stamp);
        out.push_back(stamped ? line.substr(20) : line);
    }
    return out;
}

class BlackBox : public ::testing::Test {
protected:
    void SetUp() override { writeConfig(R"({"port": )" + std::to_string(port_) + "}"); }

    void writeConfig(const std::string& json) { test::writeFile(home_ / ".norvane/server_config.json", json); }

    test::ServerProcess& launch(std::map<std::string, std::string> env = {}, std::optional<int> fileLimit = {}) {
        env.emplace("HOME", home_.path());
        env.emplace("PATH", fakes_.binDir());
        server_.emplace(test::ServerProcess::Options{env, fileLimit});
        EXPECT_TRUE(server_->waitForOutput(kBanner)) << server_->out() << server_->err();
        return *server_;
    }

    std::string logFile() const { return test::readFile(home_ / ".norvane/Norvane Server.log"); }
    // Messages logged after the start-up banner.
    std::vector<std::string> logged() const {
        auto all = messages(logFile());
        auto banner = std::find(all.begin(), all.end(), kBanner);
        return banner == all.end() ? all : std::vector<std::string>(banner + 1, all.end());
    }
    bool waitForLogged(std::size_t count) const {
        return test::eventually([&] { return logged().size() >= count; });
    }

    test::TempDir home_;
    test::FakePowerPrograms fakes_{home_};
    int port_ = test::freePort();
    std::optional<test::ServerProcess> server_;
};

TEST_F(BlackBox, StopFromAnotherHostIsRefusedAndTheServerKeepsRunning) {
    launch();
    EXPECT_EQ(test::exchange(port_, "NRVN:2.2.0:stop_server", "127.0.0.2"), "NRVN:error:unauthorized\n");
    EXPECT_FALSE(server_->waitForExit(300ms));
    EXPECT_EQ(test::exchange(port_, "NRVN:2.2.0:status", "127.0.0.2"), "NRVN:online\n");
    EXPECT_EQ(logged(), std::vector<std::string>{"[STATUS] Check from 127.0.0.2"});
}

TEST_F(BlackBox, LoopbackStopRequestEndsTheServerWithStatusZero) {
    launch();
    Client subscriber(port_);
    subscriber.send("NRVN:1:subscribe");
    EXPECT_EQ(subscriber.read(8), "NRVN:ok\n");

    EXPECT_EQ(test::exchange(port_, "NRVN:2.2.0:stop_server"), "NRVN:ok\n");
    EXPECT_EQ(server_->waitForExit(), 0);
    EXPECT_TRUE(subscriber.peerClosed());
    auto got = logged();
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[got.size() - 2], "Stop requested via TCP");
    EXPECT_EQ(got.back(), "Stopping server...");
    EXPECT_EQ(test::readFile(home_ / ".norvane/Norvane Server.log"), server_->out()) << "both outputs carry each line";
}

TEST_F(BlackBox, IPv6LoopbackPeersAreShownAsIPv6AndMayStopTheServer) {
    launch();
    Client probe(port_, "::1");  // the listener is dual-stack
    probe.send("NRVN:2.2.0:status");
    EXPECT_EQ(probe.readUntilClosed(), "NRVN:online\n");
    Client stopper(port_, "::1");
    stopper.send("NRVN:2.2.0:stop_server");
    EXPECT_EQ(stopper.readUntilClosed(), "NRVN:ok\n");
    EXPECT_EQ(server_->waitForExit(), 0);
    EXPECT_EQ(logged().front(), "[STATUS] Check from ::1");
}

class Signals : public BlackBox, public ::testing::WithParamInterface<int> {};

TEST_P(Signals, EndTheServerWithStatusZero) {
    launch();
    server_->signal(GetParam());
    EXPECT_EQ(server_->waitForExit(), 0);
    EXPECT_EQ(logged(), std::vector<std::string>{"Received shutdown signal, stopping server..."});
}

INSTANTIATE_TEST_SUITE_P(InterruptAndTerminate, Signals, ::testing::Values(SIGINT, SIGTERM));

TEST_F(BlackBox, APortInUseEndsTheServerWithStatusOneAndTheReason) {
    launch();
    test::ServerProcess second({.env = {{"HOME", home_.path()}, {"PATH", fakes_.binDir()}}});
    EXPECT_EQ(second.waitForExit(), 1);
    EXPECT_EQ(second.err(), "❌ Server error: failed to listen on 0.0.0.0:" + std::to_string(port_) +
                                ": Address already in use\n");
    EXPECT_EQ(second.out().find("=== Norvane Server ==="), std::string::npos);
    // The log file says why too (where the desktop application and a service's
    // user look), and it is the last thing the second server wrote there.
    EXPECT_EQ(messages(logFile()).back(),
              "❌ Server error: failed to listen on 0.0.0.0:" + std::to_string(port_) + ": Address already in use");
    EXPECT_EQ(second.out().find("Server error"), std::string::npos) << "the error goes to standard error only";
}

// The file that tells the desktop application which process serves on which
// port: where the environment says, written once the port is open and
// removed when the server ends, however it is asked to.
struct StatePlace {
    const char* name;
    const char* variable;  // set to a directory of its own; empty: only HOME
    const char* file;      // below that directory (or HOME)
};

void PrintTo(const StatePlace& place, std::ostream* out) { *out << place.name; }

class StateFiles : public BlackBox, public ::testing::WithParamInterface<std::tuple<StatePlace, int>> {};

TEST_P(StateFiles, SayWhoServesWhereWhileTheServerListens) {
    const auto [place, ending] = GetParam();
    test::TempDir runtime;
    std::map<std::string, std::string> env;
    std::string path = home_ / place.file;
    if (*place.variable) {
        env[place.variable] = runtime.path();
        path = runtime / place.file;
    }
    auto& server = launch(env);
    ASSERT_TRUE(test::eventually([&] { return !test::readFile(path).empty(); })) << path;
    EXPECT_EQ(test::readFile(path),
              R"({"pid":)" + std::to_string(server.pid()) + R"(,"port":)" + std::to_string(port_) + "}\n");

    if (ending == 0) {
        EXPECT_EQ(test::exchange(port_, "NRVN:2.2.0:stop_server"), "NRVN:ok\n");
    } else {
        server.signal(ending);
    }
    EXPECT_EQ(server.waitForExit(), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

INSTANTIATE_TEST_SUITE_P(
    Places, StateFiles,
    ::testing::Combine(::testing::Values(StatePlace{"Service", "RUNTIME_DIRECTORY", "nrvn-server.state"},
                                         StatePlace{"UserRuntime", "XDG_RUNTIME_DIR", "norvane/nrvn-server.state"},
                                         StatePlace{"Home", "", ".norvane/nrvn-server.state"}),
                       ::testing::Values(0, SIGTERM)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) == 0 ? "StopRequest" : "Sigterm");
    });

TEST_F(BlackBox, AServerThatCannotListenWritesNoStateAndLeavesTheRunningOnesAlone) {
    auto& first = launch();
    const std::string path = home_ / ".norvane/nrvn-server.state";
    ASSERT_TRUE(test::eventually([&] { return !test::readFile(path).empty(); }));
    const std::string state = test::readFile(path);
    test::ServerProcess second({.env = {{"HOME", home_.path()}, {"PATH", fakes_.binDir()}}});
    EXPECT_EQ(second.waitForExit(), 1);
    EXPECT_EQ(test::readFile(path), state);
    EXPECT_NE(state.find(std::to_string(first.pid())), std::string::npos);
}

TEST_F(BlackBox, TheConfiguredPortIsAnnouncedBeforeTheBanner) {
    launch();
    auto got = messages(server_->out());
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got[0], "📋 Loaded port " + std::to_string(port_) + " from config");
    EXPECT_EQ(got[1], "=== Norvane Server ===");
    EXPECT_EQ(got[2], "Listening on port " + std::to_string(port_));
    EXPECT_EQ(got[3], "Waiting for connections...");
}

TEST_F(BlackBox, AnInvalidConfigurationFallsBackTo8081) {
    if (!test::portIsFree(8081)) GTEST_SKIP() << "port 8081 is in use on this machine";
    writeConfig(R"({"port": "9000"})");
    launch();
    auto got = messages(server_->out());
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[0], "⚠️ Invalid config file, using default port 8081");
    EXPECT_EQ(got[2], "Listening on port 8081");
}

TEST_F(BlackBox, WithProgramDataTheLogMovesThereWhileTheConfigStaysInHome) {
    test::TempDir data;
    launch({{"PROGRAMDATA", data.path()}});
    EXPECT_EQ(test::exchange(port_, "NRVN:1:status"), "NRVN:online\n");
    ASSERT_TRUE(test::eventually([&] { return server_->out().find("Check from") != std::string::npos; }));
    std::string log = test::readFile(data / "Norvane/Norvane Server.log");
    EXPECT_NE(log.find("📋 Loaded port " + std::to_string(port_) + " from config"), std::string::npos);
    EXPECT_EQ(log, server_->out());
    EXPECT_EQ(logFile(), "") << "nothing is written under HOME";
}

TEST_F(BlackBox, ALogFileThatCannotBeOpenedLeavesStandardOutputOnly) {
    test::writeFile(home_ / "blocker", "a file where the log directory should be");
    launch({{"PROGRAMDATA", home_ / "blocker"}});
    EXPECT_TRUE(server_->err().starts_with("⚠️ Could not open log file: ")) << server_->err();
    EXPECT_EQ(test::exchange(port_, "NRVN:1:status"), "NRVN:online\n");
    EXPECT_TRUE(server_->waitForOutput("[STATUS] Check from 127.0.0.1"));
}

TEST_F(BlackBox, AMissingPowerProgramStillGetsOkAndIsReportedInTheLog) {
    test::TempDir empty;
    launch({{"PATH", empty.path()}});
    Client phone(port_);
    phone.send("NRVN:1:subscribe");
    EXPECT_EQ(phone.read(8), "NRVN:ok\n");
    phone.send("NRVN:1:shutdown");
    EXPECT_EQ(phone.read(8), "NRVN:ok\n");
    EXPECT_TRUE(server_->waitForOutput("❌ Command failed: exec: \"shutdown\": No such file or directory"));
    // Where the window shows it, too.
    EXPECT_NE(logFile().find("❌ Command failed: exec: \"shutdown\""), std::string::npos);
    EXPECT_EQ(test::exchange(port_, "NRVN:1:status"), "NRVN:online\n") << "the server goes on";
}

TEST_F(BlackBox, FinishedPowerCommandsLeaveNoZombies) {
    launch();
    Client phone(port_);
    phone.send("NRVN:1:subscribe");
    ASSERT_EQ(phone.read(8), "NRVN:ok\n");
    // Five runs, one after the other: a request while the last program has
    // not yet been collected starts nothing, so the phone presses again.
    ASSERT_TRUE(test::eventually([&] {
        const std::size_t before = fakes_.calls().size();
        phone.send("NRVN:1:sleep");
        std::string reply;
        while ((reply = phone.read(8)) == "NRVN:hea") phone.read(7);  // a heartbeat in between
        if (reply != "NRVN:ok\n") return true;  // fails below
        test::eventually([&] { return fakes_.calls().size() > before; }, 500ms);
        return fakes_.calls().size() >= 5;
    }, 20s));
    ASSERT_GE(fakes_.calls().size(), 5u);
    EXPECT_TRUE(test::eventually([&] { return server_->zombieChildren() == 0; }));
}

TEST_F(BlackBox, APowerCommandThatFailsIsReportedWithItsReasonAfterTheOk) {
    // Fakes that refuse the way the real programs do: a reason on standard
    // error (one that tries to forge a second log line) or just a status.
    test::writeFile(fakes_.binDir() + "/shutdown",
                    "#!/bin/sh\nprintf 'Access denied\\n2026/12/16 09:00:00 [POWER] forged\\n' >&2\nexit 1\n");
    test::writeFile(fakes_.binDir() + "/systemctl", "#!/bin/sh\nkill -TERM $$\n");
    launch();
    Client phone(port_);
    phone.send("NRVN:1:subscribe");
    ASSERT_EQ(phone.read(8), "NRVN:ok\n");
    phone.send("NRVN:1:shutdown");
    EXPECT_EQ(phone.read(8), "NRVN:ok\n");
    ASSERT_TRUE(waitForLogged(3));
    phone.send("NRVN:1:sleep");
    EXPECT_EQ(phone.read(8), "NRVN:ok\n");
    ASSERT_TRUE(waitForLogged(5));
    EXPECT_EQ(logged(), (std::vector<std::string>{
                            "[+] Device connected: 127.0.0.1 (app v1)",
                            "[POWER] SHUTDOWN requested by 127.0.0.1",
                            "⚠️ The system refused to power off: Access denied\\n2026/12/16 09:00:00 [POWER] forged",
                            "[SLEEP] SLEEP requested by 127.0.0.1",
                            "⚠️ The system refused to suspend: killed by signal 15",
                        }));
    EXPECT_TRUE(test::eventually([&] { return server_->zombieChildren() == 0; }));
}

TEST_F(BlackBox, APeerCannotForgeALogLine) {
    launch();
    EXPECT_EQ(test::exchange(port_, "x\n2026/12/16 09:00:00 [POWER] SHUTDOWN requested by 192.168.1.66"),
              "error:unknown_command");
    ASSERT_TRUE(waitForLogged(1));
    EXPECT_EQ(logged(), std::vector<std::string>{"[?] Unknown command \"x\\n2026/12/16 09:00:00 [POWER] SHUTDOWN "
                                                 "requested by 192.168.1.66\" from 127.0.0.1"});
}

TEST_F(BlackBox, IdleConnectionsUnderALowFileLimitNeverTakeTheLastDescriptors) {
    launch({}, /*fileLimit=*/24);
    // More idle connections than the limit allows: the longest silent ones
    // make room, so that accepting never fails for want of a descriptor.
    std::vector<Client> idle;
    for (int i = 0; i < 40; ++i) idle.emplace_back(port_);
    EXPECT_EQ(test::exchange(port_, "NRVN:1:status"), "NRVN:online\n") << "a phone is served meanwhile";

    double cpuBefore = server_->cpuSeconds();
    std::this_thread::sleep_for(1500ms);
    EXPECT_LT(server_->cpuSeconds() - cpuBefore, 0.3) << "the accept loop spins";

    auto all = logged();
    auto count = [&](const std::string& prefix) {
        return std::count_if(all.begin(), all.end(), [&](const auto& m) { return m.starts_with(prefix); });
    };
    EXPECT_EQ(count("⚠️ Too many open connections ("), 1);
    EXPECT_EQ(count("⚠️ Accept error"), 0);
}

}  // namespace
}  // namespace nrvn
