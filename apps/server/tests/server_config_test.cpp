// Reading the port from ~/.norvane/server_config.json.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <unistd.h>

#include "logging/logger.h"
#include "server/server_config.h"
#include "support/test_support.h"

namespace nrvn {
namespace {

using test::TempDir;

// One parameter row: the config body to write (no file when content is null), the port loadPort
// must return, and the one log line expected after its first 20 characters (an empty log when
// logLine is null).
struct ConfigCase {
    const char* content;  // null: no file
    int port;
    const char* logLine;  // null: nothing logged
};

// Each test gets a fresh TempDir as HOME, so loadPort resolves .norvane/server_config.json inside
// it. SetUp swaps HOME in and TearDown puts the saved value back.
class LoadPort : public ::testing::TestWithParam<ConfigCase> {
protected:
    void SetUp() override {
        // The getenv result is copied into a string before setenv replaces HOME, so the saved
        // value does not depend on the environment's storage.
        saved_ = std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt;
        ::setenv("HOME", home_.path().c_str(), 1);
    }
    void TearDown() override {
        // Restoring here also undoes tests that blank or unset HOME partway through.
        if (saved_) ::setenv("HOME", saved_->c_str(), 1);
    }

    // Runs loadPort with a logger that writes into a file, and returns the
    // port and what was logged.
    std::pair<int, std::string> load() {
        std::string logPath = home_ / "stdout";
        // O_TRUNC empties the log on every call, so each load() returns only the lines of its own
        // loadPort call.
        int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int port;
        {
            // The inner block ends the logger's lifetime before fd is closed and the file is read
            // back.
            Logger logger(fd);
            port = loadPort(logger);
        }
        ::close(fd);
        return {port, test::readFile(logPath)};
    }

    TempDir home_;
    std::optional<std::string> saved_;
};

TEST_P(LoadPort, FallsBackTo8081AndLogsOnlyWhatIsSpecified) {
    const ConfigCase& c = GetParam();
    if (c.content) test::writeFile(home_ / ".norvane/server_config.json", c.content);
    auto [port, logged] = load();
    EXPECT_EQ(port, c.port);
    if (c.logLine) {
        auto got = test::lines(logged);
        ASSERT_EQ(got.size(), 1u) << logged;
        // Guards the substr(20) below, which throws std::out_of_range on a line shorter than 20
        // characters.
        ASSERT_GE(got[0].size(), 20u);
        EXPECT_EQ(got[0].substr(20), c.logLine);
    } else {
        EXPECT_EQ(logged, "");
    }
}

// The key matches as port, Port or PORT, and extra members are ignored. Values 1 to 65535 are
// accepted. Values 0, 65536 and -5, null, and a missing key fall back to 8081 with no log line. A
// string value, broken or empty JSON, a non-object, trailing data, a fraction or a 20-digit number
// fall back with a warning.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadPort,
    ::testing::Values(ConfigCase{nullptr, 8081, nullptr},                                   //
                      ConfigCase{R"({"port": 9000})", 9000, "📋 Loaded port 9000 from config"},   //
                      ConfigCase{R"({"Port": 9000})", 9000, "📋 Loaded port 9000 from config"},   //
                      ConfigCase{R"({"PORT": 1, "other": [1, 2]})", 1, "📋 Loaded port 1 from config"},
                      ConfigCase{R"({"port": 65535})", 65535, "📋 Loaded port 65535 from config"},
                      ConfigCase{R"({"port": 65536})", 8081, nullptr},  //
                      ConfigCase{R"({"port": 0})", 8081, nullptr},      //
                      ConfigCase{R"({"port": -5})", 8081, nullptr},     //
                      ConfigCase{R"({"port": null})", 8081, nullptr},   //
                      ConfigCase{"{}", 8081, nullptr},                  //
                      ConfigCase{R"({"port": "9000"})", 8081, "⚠️ Invalid config file, using default port 8081"},
                      ConfigCase{"{", 8081, "⚠️ Invalid config file, using default port 8081"},
                      ConfigCase{"", 8081, "⚠️ Invalid config file, using default port 8081"},
                      ConfigCase{"[9000]", 8081, "⚠️ Invalid config file, using default port 8081"},
                      ConfigCase{R"({"port": 9000} {})", 8081, "⚠️ Invalid config file, using default port 8081"},
                      ConfigCase{R"({"port": 9000.5})", 8081, "⚠️ Invalid config file, using default port 8081"},
                      ConfigCase{R"({"port": 99999999999999999999})", 8081,
                                 "⚠️ Invalid config file, using default port 8081"}));

TEST_F(LoadPort, AFileLargerThan64KBIsRefusedUnread) {
    const std::string path = home_ / ".norvane/server_config.json";
    // At the limit: read as usual.
    test::writeFile(path, R"({"port": 9000})" + std::string(64 * 1024 - 14, ' '));
    EXPECT_EQ(load().first, 9000);
    // One byte more, or 600 MB that take no disk: never read into memory.
    for (off_t size : {off_t{64 * 1024 + 1}, off_t{600} * 1024 * 1024}) {
        // truncate grows the file with zero bytes after the valid JSON. Expecting the size warning
        // rather than a parse warning shows the file was refused by its size.
        ASSERT_EQ(::truncate(path.c_str(), size), 0);
        auto [port, logged] = load();
        EXPECT_EQ(port, 8081);
        auto got = test::lines(logged);
        ASSERT_EQ(got.size(), 1u) << logged;
        EXPECT_EQ(got[0].substr(20), "⚠️ Config file larger than 64 KB, using default port 8081");
    }
}

TEST_F(LoadPort, UnreadableFileOrUnknownHomeGiveTheDefaultSilently) {
    // A directory at the config path cannot be read as a file. The expected pair is the default
    // port with nothing logged.
    std::filesystem::create_directories(home_ / ".norvane/server_config.json");  // a directory: unreadable
    EXPECT_EQ(load(), std::make_pair(8081, std::string()));

    ::setenv("HOME", "", 1);
    EXPECT_EQ(load(), std::make_pair(8081, std::string()));
    ::unsetenv("HOME");
    EXPECT_EQ(load(), std::make_pair(8081, std::string()));
}

}  // namespace
}  // namespace nrvn
