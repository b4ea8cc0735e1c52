// Root running the server with the home of another user (the system service)
// touches the configuration and the log only as that user: nothing planted in
// the home makes it read or write another file, and what it creates belongs to
// the user. Needs root (as in CI); skipped otherwise.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "logging/logger.h"
#include "logging/user_files.h"
#include "server/server_config.h"
#include "support/test_support.h"

namespace nrvn {
namespace {

using test::TempDir;

// An account that exists nowhere but in the file system's owner fields.
constexpr uid_t kUser = 65534;
constexpr gid_t kGroup = 65534;

uid_t ownerOf(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
}

// What the code under test writes to standard error while `body` runs.
std::string standardErrorOf(const std::function<void()>& body, const std::string& file) {
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(out, 2);
    ::close(out);
    body();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    return test::readFile(file);
}

class RootWithAUsersHome : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"HOME", "PROGRAMDATA", "NRVN_LOG_ROTATE_BYTES", "NRVN_USER_ID"}) {
            if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
            ::unsetenv(name);
        }
        if (::geteuid() != 0) GTEST_SKIP() << "only root can act as another user";
        ASSERT_EQ(::chmod(root_.path().c_str(), 0755), 0);  // the user must reach the home
        std::filesystem::create_directories(home());
        ASSERT_EQ(::chown(home().c_str(), kUser, kGroup), 0);
        ::setenv("HOME", home().c_str(), 1);
        // Root's files: readable by all, so only the server's care keeps them out.
        test::writeFile(secret(), "root's own\n");
        ASSERT_EQ(::chmod(secret().c_str(), 0644), 0);
        test::writeFile(rootConfig(), R"({"port": 9999})");
        std::filesystem::create_directories(root_ / "rootdir");
    }
    void TearDown() override {
        ::unsetenv("HOME");
        ::unsetenv("PROGRAMDATA");
        ::unsetenv("NRVN_LOG_ROTATE_BYTES");
        ::unsetenv("NRVN_USER_ID");
        for (auto& [k, v] : saved_) ::setenv(k.c_str(), v.c_str(), 1);
    }

    std::string home() const { return root_ / "home"; }
    std::string norvane() const { return home() + "/.norvane"; }
    std::string logPath() const { return norvane() + "/Norvane Server.log"; }
    std::string configPath() const { return norvane() + "/server_config.json"; }
    std::string secret() const { return root_ / "secret"; }
    std::string rootConfig() const { return root_ / "config.json"; }

    // Makes ~/.norvane as the user would have it.
    void userDir() {
        std::filesystem::create_directories(norvane());
        ASSERT_EQ(::chown(norvane().c_str(), kUser, kGroup), 0);
    }
    void userFile(const std::string& path, const std::string& content) {
        test::writeFile(path, content);
        ASSERT_EQ(::chown(path.c_str(), kUser, kGroup), 0);
    }

    // loadPort with a logger on a file: the port and what was logged.
    std::pair<int, std::string> load() {
        const std::string out = root_ / "stdout";
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int port;
        {
            Logger logger(fd);
            port = loadPort(logger);
        }
        ::close(fd);
        return {port, test::readFile(out)};
    }

    // A logger that writes `lines` lines; what it said on standard error.
    std::string log(int lines = 1) {
        const int out = ::open((root_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const std::string errors = standardErrorOf(
            [&] {
                Logger logger(out);
                logger.openLogFile();
                for (int i = 0; i < lines; ++i) logger.Log("[STATUS] Check from 10.0.0.%d", i % 10);
            },
            root_ / "stderr");
        ::close(out);
        return errors;
    }

    TempDir root_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(RootWithAUsersHome, ActsAsTheHomesOwnerOnlyThere) {
    EXPECT_EQ(UserFiles::forHome(home()).actingUser(), std::optional<uid_t>(kUser));
    EXPECT_EQ(UserFiles::forHome(root_.path()).actingUser(), std::nullopt);  // root's own
    EXPECT_EQ(UserFiles::forHome(root_ / "missing").actingUser(), std::nullopt);
    EXPECT_EQ(UserFiles::forHome("").actingUser(), std::nullopt);
}

// The user's own files work as they do for the user: the configured port is
// read, the log and its directory are created for the user, and so are both
// files of a rotation (the window's "Clear log" empties them as the user).
TEST_F(RootWithAUsersHome, ReadsTheUsersConfigAndGivesTheUserTheLogFiles) {
    userDir();
    userFile(configPath(), R"({"port": 9000})");
    auto [port, logged] = load();
    EXPECT_EQ(port, 9000);
    EXPECT_NE(logged.find("📋 Loaded port 9000 from config"), std::string::npos) << logged;

    std::filesystem::remove_all(norvane());
    ::setenv("NRVN_LOG_ROTATE_BYTES", "500", 1);
    EXPECT_EQ(log(20), "");
    for (const auto& path : {norvane(), logPath(), logPath() + ".1"}) {
        EXPECT_EQ(ownerOf(path), kUser) << path;
    }
    EXPECT_NE(test::readFile(logPath()).find("[STATUS] Check from 10.0.0.9"), std::string::npos);
    struct stat st{};
    ASSERT_EQ(::stat(logPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, kGroup);
}

// Links (symbolic or hard) and other planted things at the paths the server
// uses lead root nowhere: the root-owned file is neither read nor written, and
// the failure is told.
TEST_F(RootWithAUsersHome, PlantedLinksLeadRootNowhere) {
    struct Case {
        std::string name;
        std::function<void()> plant;
        bool aimsAtConfig;
        std::string error;  // the end of "⚠️ Could not open log file: ..." ("" when the log is not aimed at)
    };
    const std::vector<Case> cases = {
        {"symbolic link at the log path",
         [&] { userDir(); ASSERT_EQ(::symlink(secret().c_str(), logPath().c_str()), 0); }, false,
         "Too many levels of symbolic links"},
        {"hard link at the log path",
         [&] { userDir(); ASSERT_EQ(::link(secret().c_str(), logPath().c_str()), 0); }, false,
         "Permission denied"},
        {"link at the log directory to root's directory",
         [&] { ASSERT_EQ(::symlink((root_ / "rootdir").c_str(), norvane().c_str()), 0); }, false,
         "Not a directory"},
        {"pipe at the log path",
         [&] {
             userDir();
             ASSERT_EQ(::mkfifo(logPath().c_str(), 0666), 0);
             ASSERT_EQ(::chown(logPath().c_str(), kUser, kGroup), 0);
         },
         false, "No such device or address"},
        {"symbolic link at the config path",
         [&] { userDir(); ASSERT_EQ(::symlink(rootConfig().c_str(), configPath().c_str()), 0); }, true, ""},
        {"hard link at the config path",
         [&] { userDir(); ASSERT_EQ(::link(rootConfig().c_str(), configPath().c_str()), 0); }, true, ""},
        {"link at the config directory to root's directory",
         [&] {
             std::filesystem::copy_file(rootConfig(), root_ / "rootdir/server_config.json");
             ASSERT_EQ(::symlink((root_ / "rootdir").c_str(), norvane().c_str()), 0);
         },
         true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(norvane());
        std::filesystem::remove_all(root_ / "rootdir");
        std::filesystem::create_directories(root_ / "rootdir");
        c.plant();
        if (c.aimsAtConfig) {
            EXPECT_EQ(load(), std::make_pair(8081, std::string()));
            continue;
        }
        const std::string errors = log();
        EXPECT_EQ(errors.rfind("⚠️ Could not open log file: open " + logPath() + ": ", 0), 0u) << errors;
        EXPECT_NE(errors.find(c.error), std::string::npos) << errors;
        EXPECT_EQ(test::readFile(secret()), "root's own\n");
        EXPECT_TRUE(std::filesystem::is_empty(root_ / "rootdir"));
        // The lines still reach standard output.
        EXPECT_NE(test::readFile(root_ / "stdout").find("[STATUS] Check from 10.0.0.0"), std::string::npos);
    }
}

// A link planted where the full log goes is replaced by it, not written through.
TEST_F(RootWithAUsersHome, ALinkAtTheRotatedNameIsReplaced) {
    userDir();
    ASSERT_EQ(::symlink(secret().c_str(), (logPath() + ".1").c_str()), 0);
    ::setenv("NRVN_LOG_ROTATE_BYTES", "500", 1);
    EXPECT_EQ(log(20), "");
    EXPECT_EQ(test::readFile(secret()), "root's own\n");
    struct stat st{};
    ASSERT_EQ(::lstat((logPath() + ".1").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, kUser);
}

// Root with its own home: as before, links there are followed.
TEST_F(RootWithAUsersHome, RootsOwnHomeWorksAsBefore) {
    const std::string rootHome = root_ / "roothome";
    std::filesystem::create_directories(rootHome);
    ::setenv("HOME", rootHome.c_str(), 1);
    test::writeFile(root_ / "elsewhere/server_config.json", R"({"port": 9001})");
    ASSERT_EQ(::symlink((root_ / "elsewhere").c_str(), (rootHome + "/.norvane").c_str()), 0);
    EXPECT_EQ(load().first, 9001);
    EXPECT_EQ(log(), "");
    EXPECT_EQ(ownerOf(root_ / "elsewhere/Norvane Server.log"), 0u);
}

// The system service names its user (NRVN_USER_ID): the home's files are
// touched as that user only, and a home of anyone else is refused whole, with
// the reason on standard error and in the log, the config and log as if
// unreadable. Root's own or a shared home no longer turns the care off.
TEST_F(RootWithAUsersHome, TheServiceActsOnlyAsTheUserItNames) {
    struct Case {
        std::string name;
        uid_t homeOwner;
        std::string userId;
        std::string refusal;  // "" when the home is the user's
    };
    const std::vector<Case> cases = {
        {"the user's home", kUser, std::to_string(kUser), ""},
        {"a home of root", 0, std::to_string(kUser),
         "belongs to user 0, not to user " + std::to_string(kUser)},
        {"a home of another user", kUser - 1, std::to_string(kUser),
         "belongs to user " + std::to_string(kUser - 1) + ", not to user " + std::to_string(kUser)},
        {"not a user id", kUser, "65534x", "NRVN_USER_ID is not a user id: 65534x"},
        {"no passwd entry", 4242424, "4242424", "user 4242424 has no passwd entry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(norvane());
        ASSERT_EQ(::chown(home().c_str(), c.homeOwner, kGroup), 0);
        ::setenv("NRVN_USER_ID", c.userId.c_str(), 1);
        std::filesystem::create_directories(norvane());
        ASSERT_EQ(::chown(norvane().c_str(), c.homeOwner, kGroup), 0);
        // In a home that is not the user's, what its owner planted: the log
        // path leads to root's file.
        if (!c.refusal.empty()) {
            ASSERT_EQ(::symlink(secret().c_str(), logPath().c_str()), 0);
        }
        test::writeFile(configPath(), R"({"port": 9000})");
        ASSERT_EQ(::chown(configPath().c_str(), c.homeOwner, kGroup), 0);

        const UserFiles files = UserFiles::forHome(home());
        const std::string errors = log();
        auto [port, logged] = load();
        if (c.refusal.empty()) {
            EXPECT_EQ(files.actingUser(), std::optional<uid_t>(kUser));
            EXPECT_EQ(files.refusal(), std::nullopt);
            EXPECT_EQ(errors, "");
            EXPECT_EQ(ownerOf(logPath()), kUser);
            EXPECT_EQ(port, 9000);
        } else {
            EXPECT_NE(files.refusal().value_or("").find(c.refusal), std::string::npos) << files.refusal().value_or("");
            EXPECT_EQ(errors.rfind("⚠️ Could not open log file: " + logPath() + ": ", 0), 0u) << errors;
            EXPECT_NE(errors.find(c.refusal), std::string::npos) << errors;
            EXPECT_TRUE(std::filesystem::is_symlink(logPath()));
            EXPECT_EQ(port, 8081);
            EXPECT_NE(logged.find("⚠️ Config file not read: "), std::string::npos) << logged;
            EXPECT_NE(logged.find(c.refusal + "; using default port 8081"), std::string::npos) << logged;
        }
        EXPECT_EQ(test::readFile(secret()), "root's own\n");
    }
}

}  // namespace
}  // namespace nrvn
