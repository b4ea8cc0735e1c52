// Trusted phones, black-box, against both servers: with the switch on only
// the PC itself and the phones in the list can switch the PC off; everyone
// else is told "unauthorized" and starts nothing, and a change of the file is
// taken while the server runs. 127.0.0.2 stands for a stranger's phone,
// 127.0.0.3 for the user's own.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include <sys/stat.h>

#include "support/test_support.h"

namespace nrvn {
namespace {

using namespace std::chrono_literals;
using test::Client;

// Kind picks which server a parameterised test starts: the standalone one, or the host that runs
// the in-process server.
enum class Kind { Standalone, Embedded };

const std::string kStranger = "127.0.0.2";
const std::string kOwn = "127.0.0.3";
// The address the server treats as the PC itself; the malformed-list test shows it is still served
// when the list holds nobody.
const std::string kThisPc = "127.0.0.1";

// Each test calls launch with the JSON members to append to the config, then talks to the server
// from different source addresses; the fake power programs log to root_/calls, so tests can count
// what was actually started.
class Trusted : public ::testing::TestWithParam<Kind> {
protected:
    void launch(const std::string& members) {
        // These three fakes are the only programs on PATH, and each appends one line, its name and
        // arguments, to root_/calls instead of acting, so calls().size() is the number of power
        // actions started.
        for (const char* name : {"shutdown", "systemctl", "dbus-send"}) {
            test::writeFile(root_ / ("bin/" + std::string(name)),
                            "#!/bin/sh\necho \"" + std::string(name) + " $*\" >> '" + (root_ / "calls") + "'\n");
            ::chmod((root_ / ("bin/" + std::string(name))).c_str(), 0755);
        }
        // Written before the server starts: the standalone server is given no port argument, so
        // this file is the only place that names port_ to it.
        writeConfig(members);
        // HOME points the server at the temporary config, PATH at the fakes alone, and offscreen
        // lets the Qt host run without a display.
        test::ServerProcess::Options options{.env = {{"HOME", root_ / "home"}, {"PATH", root_ / "bin"},
                                                     {"QT_QPA_PLATFORM", "offscreen"}}};
        // Only the embedded host takes the port on its command line; for Standalone the default
        // program of Options is kept.
        if (GetParam() == Kind::Embedded) {
            options.program = EMBEDDED_SERVER_HOST;
            options.args = {std::to_string(port_)};
        }
        server_.emplace(options);
        // The banner means the server accepts connections; if it never comes the test stops,
        // printing both output streams.
        ASSERT_TRUE(server_->waitForOutput("Waiting for connections...")) << server_->out() << server_->err();
    }

    // Replaced as a whole, as the desktop application writes it.
    void writeConfig(const std::string& members) {
        const std::string path = root_ / "home/.norvane/server_config.json";
        // Members are either empty or start with a comma, so the text is {"port":N} or
        // {"port":N,...}.
        test::writeFile(path + ".new", "{\"port\":" + std::to_string(port_) + members + "}");
        // The rename swaps the whole file in one step, so a periodic read never sees it half
        // written; the test that wants a half-written file writes the path directly instead.
        std::filesystem::rename(path + ".new", path);
    }

    std::vector<std::string> logged() const {
        // Each server line starts with a date and time in the form YYYY/MM/DD hh:mm:ss and a
        // space; removing it lets expectations be plain message text.
        static const std::regex stamp(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
        std::vector<std::string> out;
        for (const auto& line : test::lines(server_->out())) out.push_back(std::regex_replace(line, stamp, ""));
        return out;
    }
    std::size_t countLogged(const std::string& prefix) const {
        const auto all = logged();
        // A prefix match, so "🔒" counts every locked-state line, while a full message counts only
        // lines that begin with it.
        return std::count_if(all.begin(), all.end(), [&](const auto& m) { return m.starts_with(prefix); });
    }
    // The file is looked at once a second: a change shows within two, and a
    // busy machine gets one more.
    bool loggedSoon(const std::string& line, std::size_t times = 1) const {
        // times lets a caller wait for a line that should appear more than once; 3000ms is the two
        // seconds plus the spare one.
        return test::eventually([&] { return countLogged(line) >= times; }, 3000ms);
    }
    // One line per started program, in the order the fakes appended them.
    std::vector<std::string> calls() const { return test::lines(test::readFile(root_ / "calls")); }

    Client subscribe(const std::string& from) {
        Client phone(port_, "127.0.0.1", from);
        phone.send("NRVN:2.2.0:subscribe");
        // "NRVN:ok\n" is exactly 8 bytes, so the subscription is confirmed before any command is
        // sent.
        EXPECT_EQ(phone.read(8), "NRVN:ok\n");
        return phone;
    }
    // The next reply on a subscribed connection, heartbeats skipped.
    static std::string reply(Client& phone) {
        for (;;) {
            // Every heartbeat begins with these 8 bytes, and an ok reply is exactly 8, so one read
            // either identifies a heartbeat or already holds a short reply.
            std::string head = phone.read(8, 3000ms);
            if (head != "NRVN:hea") {
                // Longer replies are read a byte at a time up to the line feed; the loop also
                // stops at a closed connection or after 300ms without a byte.
                while (!head.empty() && head.back() != '\n' && !phone.closed()) {
                    std::string more = phone.read(1, 300ms);
                    if (more.empty()) break;
                    head += more;
                }
                return head;
            }
            // Consumes the remaining 7 bytes of "NRVN:heartbeat\n" so the next read starts at a
            // message boundary.
            EXPECT_EQ(phone.read(7), "rtbeat\n");
        }
    }
    // A power command on a subscription of its own.
    std::string command(const std::string& from, const std::string& word) {
        // Each command gets a fresh subscription, so one case's refusal cannot affect the next.
        Client phone = subscribe(from);
        phone.send("NRVN:2.2.0:" + word);
        return reply(phone);
    }

    // Holds home, bin and the calls file; port_ is chosen before launch writes it into the config.
    test::TempDir root_;
    int port_ = test::freePort();
    // Optional so the server starts only in launch, after the config and fakes exist.
    std::optional<test::ServerProcess> server_;
};

// Switch on, with one entry (the user's own phone), so the start-up line reports "1 in the list".
const std::string kOnWithOwnPhone =
    R"(,"onlyTrustedPhones":true,"trustedPhones":[{"address":"127.0.0.3","name":"My phone"}])";

struct Case {
    const char* name;
    std::string from;
    std::string message;  // after a subscription unless legacy
    // A legacy row is sent as the only message on a new connection through test::exchange; any
    // other row goes through command on a subscription.
    bool legacy;
    std::string reply;
    std::string logged;  // the one line it causes, or ""
};

TEST_P(Trusted, OnlyThePcAndTrustedPhonesSwitchItOffWhenTheSwitchIsOn) {
    launch(kOnWithOwnPhone);
    // The locked-state line is checked before any request is sent.
    EXPECT_TRUE(loggedSoon("🔒 Only trusted phones can switch this PC off (1 in the list)"));
    const std::string refused = "🔒 Power request refused: 127.0.0.2 is not a trusted phone";
    const std::vector<Case> cases = {
        {"stranger's status", kStranger, "NRVN:2.2.0:status", true, "NRVN:online\n", "[STATUS] Check from 127.0.0.2"},
        {"stranger's legacy status", kStranger, "checkServerStatus", true, "online", ""},
        {"stranger's shutdown", kStranger, "shutdown", false, "NRVN:error:unauthorized\n", refused},
        {"stranger's restart", kStranger, "restart", false, "NRVN:error:unauthorized\n", refused},
        {"stranger's sleep", kStranger, "sleep", false, "NRVN:error:unauthorized\n", refused},
        {"stranger's legacy Shutdown", kStranger, "Shutdown", true, "error:unauthorized", refused},
        {"stranger's legacy Restart", kStranger, "Restart", true, "error:unauthorized", refused},
        {"stranger's legacy Sleep", kStranger, "Sleep", true, "error:unauthorized", refused},
        {"stranger's unknown command", kStranger, "bogus", false, "NRVN:error:unknown_command\n",
         "[?] Unknown command \"bogus\" from 127.0.0.2"},
        {"own phone's shutdown", kOwn, "shutdown", false, "NRVN:ok\n", "[POWER] SHUTDOWN requested by 127.0.0.3"},
        {"own phone's legacy Restart", kOwn, "Restart", true, "ok", "[RESTART] RESTART requested by 127.0.0.3 (legacy)"},
        {"this PC's legacy Sleep", kThisPc, "Sleep", true, "ok", "[SLEEP] SLEEP requested by 127.0.0.1 (legacy)"},
    };
    // Counts the rows expected to log a refusal (the six stranger power rows), so the total number
    // of refusal lines can be compared exactly.
    std::size_t refusals = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.legacy) {
            EXPECT_EQ(test::exchange(port_, c.message, c.from), c.reply);
        } else {
            EXPECT_EQ(command(c.from, c.message), c.reply);
        }
        if (c.logged == refused) ++refusals;
        if (!c.logged.empty()) {
            // Each expected line is awaited, since logging can trail the reply.
            EXPECT_TRUE(test::eventually([&] { return countLogged(c.logged) >= 1; })) << server_->out();
        }
    }
    // The exact count fails if a refusal is logged twice, or for a status check or an unknown
    // command.
    EXPECT_EQ(countLogged(refused), refusals);
    EXPECT_EQ(countLogged("🔒 Only trusted phones"), 1u) << "said once, at start";
    // Only the three accepted requests ran, one program each.
    ASSERT_TRUE(test::eventually([&] { return calls().size() >= 3; })) << server_->out();
    // The three accepted rows are the own phone's shutdown, its legacy Restart and this PC's
    // legacy Sleep; waiting for three and then requiring exactly three catches a fourth program.
    EXPECT_EQ(calls().size(), 3u);
}

TEST_P(Trusted, ARefusedPhoneStaysSubscribedAndIsRefusedAgain) {
    launch(kOnWithOwnPhone);
    Client phone = subscribe(kStranger);
    for (const char* word : {"shutdown", "shutdown", "sleep"}) {
        phone.send(std::string("NRVN:2.2.0:") + word);
        EXPECT_EQ(reply(phone), "NRVN:error:unauthorized\n") << word;
    }
    // A heartbeat arriving within 2.5s after three refusals shows the subscription was kept.
    EXPECT_EQ(phone.read(15, 2500ms), "NRVN:heartbeat\n");
    EXPECT_FALSE(phone.closed());
    EXPECT_EQ(countLogged("[-] Device disconnected"), 0u);
    EXPECT_TRUE(calls().empty());
}

TEST_P(Trusted, AChangedFileIsTakenWhileRunning) {
    launch(R"(,"trustedPhones":[{"address":"127.0.0.3"}])");  // a list, but the switch is off
    // With the list present but onlyTrustedPhones missing, a stranger is still served.
    EXPECT_EQ(command(kStranger, "shutdown"), "NRVN:ok\n");
    ASSERT_TRUE(test::eventually([&] { return calls().size() == 1; }));

    writeConfig(kOnWithOwnPhone);
    // Proof that the new file was taken: the locked-state line appears while the server is
    // running.
    ASSERT_TRUE(loggedSoon("🔒 Only trusted phones can switch this PC off (1 in the list)")) << server_->out();
    EXPECT_EQ(command(kStranger, "restart"), "NRVN:error:unauthorized\n");
    EXPECT_EQ(command(kOwn, "restart"), "NRVN:ok\n");
    ASSERT_TRUE(test::eventually([&] { return calls().size() == 2; }));

    // A file caught half written keeps what is in force.
    test::writeFile(root_ / "home/.norvane/server_config.json", "{\"port\":");
    ASSERT_TRUE(loggedSoon("⚠️ Invalid config file, trusted phones unchanged")) << server_->out();
    EXPECT_EQ(test::exchange(port_, "Sleep", kStranger), "error:unauthorized");

    // The members gone: every phone as before.
    writeConfig("");
    ASSERT_TRUE(loggedSoon("🔓 Any phone can switch this PC off")) << server_->out();
    EXPECT_EQ(test::exchange(port_, "Sleep", kStranger), "ok");
    ASSERT_TRUE(test::eventually([&] { return calls().size() == 3; }));
    // Two refusals: the stranger's restart and the stranger's Sleep; the three calls are the first
    // shutdown, the own restart and the final Sleep.
    EXPECT_EQ(countLogged("🔒 Power request refused"), 2u);
}

TEST_P(Trusted, AMalformedListTrustsNothingButThePcAndTheServerGoesOn) {
    // trustedPhones is a string, not a list: the server warns, counts 0 entries and keeps the
    // switch on, so even the own phone is refused, while status and this PC are still served.
    launch(R"(,"onlyTrustedPhones":true,"trustedPhones":"127.0.0.3")");
    EXPECT_TRUE(loggedSoon("⚠️ Trusted phones in the config file not understood: \"trustedPhones\" is not a list"))
        << server_->out();
    EXPECT_TRUE(loggedSoon("🔒 Only trusted phones can switch this PC off (0 in the list)"));
    EXPECT_EQ(command(kOwn, "shutdown"), "NRVN:error:unauthorized\n");
    EXPECT_EQ(test::exchange(port_, "NRVN:2.2.0:status", kOwn), "NRVN:online\n");
    EXPECT_EQ(command(kThisPc, "shutdown"), "NRVN:ok\n");
    EXPECT_TRUE(test::eventually([&] { return calls().size() == 1; }));
}

TEST_P(Trusted, WithoutTheMembersNothingIsSaidAndEveryoneIsServed) {
    launch("");
    EXPECT_EQ(command(kStranger, "sleep"), "NRVN:ok\n");
    EXPECT_EQ(test::exchange(port_, "Shutdown", kStranger), "ok");
    EXPECT_TRUE(test::eventually([&] { return calls().size() == 2; }));
    // With neither member present the server logs no lock, unlock or warning line at all.
    EXPECT_EQ(countLogged("🔒"), 0u);
    EXPECT_EQ(countLogged("🔓"), 0u);
    EXPECT_EQ(countLogged("⚠️"), 0u);
}

INSTANTIATE_TEST_SUITE_P(BothServers, Trusted, ::testing::Values(Kind::Standalone, Kind::Embedded),
                         [](const auto& info) { return info.param == Kind::Standalone ? "Standalone" : "Embedded"; });

}  // namespace
}  // namespace nrvn
