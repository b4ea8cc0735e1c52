// The in-process server under faults, as a black box: the embedded server
// host with a temporary HOME, recording fakes first on PATH and loopback
// clients.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

#include "support/test_support.h"

namespace nrvn {
namespace {

using namespace std::chrono_literals;
using test::Client;

class EmbeddedFaults : public ::testing::Test {
protected:
    void launch(std::optional<int> fileLimit = {}) {
        test::writeFile(root_ / "bin/dbus-send", "#!/bin/sh\necho \"$*\" >> '" + (root_ / "calls") + "'\n");
        ::chmod((root_ / "bin/dbus-send").c_str(), 0755);
        server_.emplace(test::ServerProcess::Options{
            .env = {{"HOME", root_ / "home"}, {"PATH", root_ / "bin"}},
            .openFileLimit = fileLimit,
            .program = EMBEDDED_SERVER_HOST,
            .args = {std::to_string(port_)},
        });
        ASSERT_TRUE(server_->waitForOutput("Waiting for connections...")) << server_->out() << server_->err();
    }
    std::vector<std::string> entries() const { return test::lines(server_->out()); }

    test::TempDir root_;
    int port_ = test::freePort();
    std::optional<test::ServerProcess> server_;
};

TEST_F(EmbeddedFaults, IdleConnectionsUnderALowFileLimitNeverTakeTheLastDescriptors) {
    launch(/*fileLimit=*/32);
    // More idle connections than the limit allows: the longest silent ones
    // make room, so that accepting never fails for want of a descriptor.
    std::vector<Client> idle;
    for (int i = 0; i < 60; ++i) idle.emplace_back(port_);
    EXPECT_EQ(test::exchange(port_, "NRVN:1:status"), "NRVN:online\n") << "a phone is served meanwhile";

    double cpuBefore = server_->cpuSeconds();
    std::this_thread::sleep_for(2s);
    EXPECT_LT(server_->cpuSeconds() - cpuBefore, 0.4) << "the accept loop spins";

    auto all = entries();
    auto count = [&](const std::string& prefix) {
        return std::count_if(all.begin(), all.end(), [&](const auto& m) { return m.starts_with(prefix); });
    };
    EXPECT_EQ(count("⚠️ Too many open connections ("), 1);
    EXPECT_EQ(count("⚠️ Accept error"), 0);
    EXPECT_EQ(std::find(all.begin(), all.end(), "Server socket closed"), all.end()) << "the listener stays";
}

TEST_F(EmbeddedFaults, AForgedLineFeedMakesNoEntryOfItsOwn) {
    launch();
    EXPECT_EQ(test::exchange(port_, "x\n2026/12/16 09:00:00 [POWER] SHUTDOWN requested by 192.168.1.66"),
              "error:unknown_command");
    ASSERT_TRUE(server_->waitForOutput("from 127.0.0.1"));
    auto all = entries();
    EXPECT_EQ(all.back(), "[?] Unknown command \"x\\n2026/12/16 09:00:00 [POWER] SHUTDOWN requested by 192.168.1.66\" "
                          "from 127.0.0.1");
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const auto& m) { return m.starts_with("2026/12/16"); }), 0);
}

}  // namespace
}  // namespace nrvn
