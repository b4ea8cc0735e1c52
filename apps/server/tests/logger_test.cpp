// The log line format, the choice of the log directory and the file's modes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <regex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "logging/log_text.h"
#include "logging/logger.h"
#include "support/test_support.h"

namespace nrvn {
namespace {

using test::TempDir;

// Each test starts with HOME, PROGRAMDATA and NRVN_LOG_ROTATE_BYTES unset, so the log directory
// and the rotation limit come only from what the test sets itself.
class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"HOME", "PROGRAMDATA", "NRVN_LOG_ROTATE_BYTES"}) {
            // Only variables that had a value beforehand are saved, so one that was unset stays
            // unset after TearDown.
            if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
            ::unsetenv(name);
        }
    }
    void TearDown() override {
        ::unsetenv("HOME");
        ::unsetenv("PROGRAMDATA");
        ::unsetenv("NRVN_LOG_ROTATE_BYTES");
        // All three are cleared before the saved values are put back, so a variable the test set,
        // which had no earlier value, does not carry over into the next test.
        for (auto& [k, v] : saved_) ::setenv(k.c_str(), v.c_str(), 1);
    }
    // A freshly truncated file stands in for standard output; the Logger is given this descriptor,
    // so a test can read back exactly what it printed.
    int stdoutFile() { return ::open((dir_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644); }

    TempDir dir_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(LoggerTest, LogDirectoryPrefersProgramDataThenHome) {
    // With neither variable set there is no directory. An empty PROGRAMDATA counts as unset, HOME
    // gets .norvane, and a non-empty PROGRAMDATA takes precedence with Norvane.
    EXPECT_EQ(getLogDir(), "");
    ::setenv("HOME", "/home/ana", 1);
    EXPECT_EQ(getLogDir(), "/home/ana/.norvane");
    ::setenv("PROGRAMDATA", "", 1);
    EXPECT_EQ(getLogDir(), "/home/ana/.norvane");
    ::setenv("PROGRAMDATA", "/srv/data", 1);
    EXPECT_EQ(getLogDir(), "/srv/data/Norvane");
}

TEST_F(LoggerTest, WritesTheSameTimestampedLineToStandardOutputAndTheFile) {
    ::setenv("PROGRAMDATA", (dir_ / "data/nested").c_str(), 1);
    int out = stdoutFile();
    {
        Logger logger(out);
        // The directories under PROGRAMDATA do not exist yet; openLogFile creates them, as the
        // S_ISDIR check below confirms.
        logger.openLogFile();
        EXPECT_EQ(logger.LogPath(), dir_ / "data/nested/Norvane/Norvane Server.log");
        logger.Log("[+] Device connected: %s (app v%s)", "10.0.0.7", "2.2.0");
        logger.Log("Listening on port %d", 8081);
        // The formatter leaves a percent sign followed by a space as plain text and fills %v with
        // the argument, giving "100% sure: yes".
        logger.Log("100% sure: %v", "yes");
    }
    ::close(out);

    std::string file = test::readFile(dir_ / "data/nested/Norvane/Norvane Server.log");
    // Each line is written byte for byte to both places.
    EXPECT_EQ(file, test::readFile(dir_ / "stdout"));
    auto got = test::lines(file);
    ASSERT_EQ(got.size(), 3u);
    std::regex stamp(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
    // The stamp "YYYY/MM/DD HH:MM:SS " is 19 characters plus a space, so the message starts at
    // offset 20.
    for (const auto& line : got) EXPECT_TRUE(std::regex_search(line.substr(0, 20), stamp)) << line;
    EXPECT_EQ(got[0].substr(20), "[+] Device connected: 10.0.0.7 (app v2.2.0)");
    EXPECT_EQ(got[1].substr(20), "Listening on port 8081");
    EXPECT_EQ(got[2].substr(20), "100% sure: yes");

    struct stat st{};
    ASSERT_EQ(::stat((dir_ / "data/nested/Norvane/Norvane Server.log").c_str(), &st), 0);
    // umask(umask(0)) reads the process mask without changing it. With the common mask 022 the
    // expected mode stays 0644; with 077 it would be 0600.
    EXPECT_EQ(st.st_mode & 0777, 0644u & ~static_cast<unsigned>(::umask(::umask(0))));
    ASSERT_EQ(::stat((dir_ / "data/nested/Norvane").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(LoggerTest, AppendsToAnExistingFile) {
    ::setenv("HOME", dir_.path().c_str(), 1);
    // The earlier line must survive, so opening the log appends rather than truncating.
    test::writeFile(dir_ / ".norvane/Norvane Server.log", "2026/01/01 00:00:00 earlier\n");
    {
        Logger logger(stdoutFile());
        logger.openLogFile();
        logger.Log("later");
    }
    auto got = test::lines(test::readFile(dir_ / ".norvane/Norvane Server.log"));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "2026/01/01 00:00:00 earlier");
    EXPECT_EQ(got[1].substr(20), "later");
}

TEST_F(LoggerTest, AMissingHomeIsNeverMadeButItsLogDirectoryIs) {
    // A home that exists gets its .norvane directory.
    ::setenv("HOME", (dir_ / "ana").c_str(), 1);
    std::filesystem::create_directory(dir_ / "ana");
    {
        Logger logger(stdoutFile());
        logger.openLogFile();
        logger.Log("kept");
    }
    EXPECT_TRUE(std::filesystem::exists(dir_ / "ana/.norvane/Norvane Server.log"));

    // A home that does not: nothing is created, the lines go to standard output.
    ::setenv("HOME", (dir_ / "gone/ben").c_str(), 1);
    int out = stdoutFile();
    {
        Logger logger(out);
        logger.openLogFile();
        logger.Log("still printed");
    }
    ::close(out);
    // Neither the missing home nor anything below it is created.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "gone"));
    EXPECT_NE(test::readFile(dir_ / "stdout").find("still printed"), std::string::npos);
}

TEST_F(LoggerTest, LinesFromManyThreadsStayWhole) {
    ::setenv("HOME", dir_.path().c_str(), 1);
    {
        Logger logger(stdoutFile());
        logger.openLogFile();
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&logger, t] {
                for (int i = 0; i < 200; ++i) logger.Log("[STATUS] Check from 10.0.0.%d", t);
            });
        }
        for (auto& th : threads) th.join();
    }
    auto got = test::lines(test::readFile(dir_ / ".norvane/Norvane Server.log"));
    // Four threads times 200 lines gives 800. Matching each whole line against the pattern catches
    // two writes interleaved within one line.
    ASSERT_EQ(got.size(), 800u);
    std::regex whole(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} \[STATUS\] Check from 10\.0\.0\.[0-3])");
    for (const auto& line : got) ASSERT_TRUE(std::regex_match(line, whole)) << line;
}

// A full file becomes "Norvane Server.log.1" (replacing the one before) and
// a new file is begun. Lines from several threads stay whole, none is split
// between the two files, and the two hold each thread's newest lines without
// a gap.
TEST_F(LoggerTest, RotatesAtTheLimitKeepingTwoFilesOfWholeLines) {
    ::setenv("HOME", dir_.path().c_str(), 1);
    ::setenv("NRVN_LOG_ROTATE_BYTES", "2000", 1);
    // Each line is 52 to 54 bytes: 20 for the stamp, 30 of fixed text, one to three digits and a
    // newline. The 1200 lines therefore come to over 60000 bytes and cross the 2000-byte limit
    // many times.
    constexpr int kThreads = 4, kLines = 300;
    {
        Logger logger(stdoutFile());
        logger.openLogFile();
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&logger, t] {
                for (int i = 0; i < kLines; ++i) logger.Log("[STATUS] Check from 10.0.0.%d #%d", t, i);
            });
        }
        for (auto& th : threads) th.join();
    }
    const std::string current = dir_ / ".norvane/Norvane Server.log";
    const std::string older = current + ".1";
    // Standard output is not rotated and receives all 1200 lines.
    EXPECT_EQ(test::lines(test::readFile(dir_ / "stdout")).size(), std::size_t{kThreads * kLines});

    const auto files = std::distance(std::filesystem::directory_iterator(dir_ / ".norvane"), std::filesystem::directory_iterator{});
    // Only the current file and .1 remain, since each rotation replaced the earlier .1.
    EXPECT_EQ(files, 2);
    for (const auto& path : {older, current}) {
        const std::string text = test::readFile(path);
        // Neither file passes the limit and each ends in a newline, so no line was split across a
        // rotation.
        EXPECT_LE(text.size(), 2000u) << path;
        EXPECT_EQ(text.back(), '\n') << path;
    }

    std::regex whole(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} \[STATUS\] Check from 10\.0\.0\.([0-3]) #(\d+))");
    std::map<int, std::vector<int>> seen;
    // Reading .1 before the current file gives the lines in order. Each thread's numbers must then
    // run consecutively up to 299.
    for (const auto& line : test::lines(test::readFile(older) + test::readFile(current))) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, whole)) << line;
        seen[std::stoi(m[1])].push_back(std::stoi(m[2]));
    }
    for (const auto& [thread, numbers] : seen) {
        EXPECT_EQ(numbers.back(), kLines - 1) << "thread " << thread;
        for (std::size_t k = 1; k < numbers.size(); ++k) ASSERT_EQ(numbers[k], numbers[k - 1] + 1) << "thread " << thread;
    }
}

// The desktop application's "Clear log" empties the file under the server:
// the file is rotated when it is full, not when the lines written in all
// add up to the limit.
TEST_F(LoggerTest, AFileEmptiedByOthersIsNotRotatedEarly) {
    ::setenv("HOME", dir_.path().c_str(), 1);
    ::setenv("NRVN_LOG_ROTATE_BYTES", "1000", 1);
    const std::string current = dir_ / ".norvane/Norvane Server.log";
    Logger logger(stdoutFile());
    logger.openLogFile();
    for (int i = 0; i < 20; ++i) logger.Log("before clearing %d", i);  // 20 * 38 bytes
    // The file is emptied here as another program would empty it. The logger must go by the file's
    // real size, not by the total it has written itself.
    ASSERT_EQ(::truncate(current.c_str(), 0), 0);
    for (int i = 0; i < 10; ++i) logger.Log("after clearing %d", i);
    // The ten lines after clearing are 37 bytes each. That puts 370 bytes in the file even though
    // over 1100 have been written in all, so there is no rotation yet.
    EXPECT_FALSE(std::filesystem::exists(current + ".1"));
    auto got = test::lines(test::readFile(current));
    ASSERT_EQ(got.size(), 10u);
    EXPECT_EQ(got[0].substr(20), "after clearing 0");

    // Thirty more lines of 38 bytes add 1140, taking the file well past 1000, so it now rotates.
    for (int i = 0; i < 30; ++i) logger.Log("after clearing %d", 10 + i);
    EXPECT_TRUE(std::filesystem::exists(current + ".1"));
}

TEST(EscapeControl, WritesOutWhatCouldBreakForgeOrReorderALine) {
    struct {
        std::string in, out;
    } cases[] = {
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {std::string("\0\x01\x1b\x1f\x7f", 5), "\\x00\\x01\\x1B\\x1F\\x7F"},
        // C1 controls (U+0085 is a line break to some readers)
        {"a\xC2\x80" "b\xC2\x85" "c\xC2\x9F", "a\\x80b\\x85c\\x9F"},
        // line and paragraph separators, and every bidirectional control
        {"x\xE2\x80\xA8y\xE2\x80\xA9", "x\\u2028y\\u2029"},
        {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAE", "\\u202A\\u202B\\u202C\\u202D\\u202E"},
        {"\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", "\\u2066\\u2067\\u2068\\u2069"},
        // their neighbours, other text and cut-off sequences stay as they are
        {"\xC2\xA0\xC3\xA9\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA \xF0\x9F\x9A\x80",
         "\xC2\xA0\xC3\xA9\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA \xF0\x9F\x9A\x80"},
        {"back\\slash \"quoted\" \xE2\x80", "back\\slash \"quoted\" \xE2\x80"},
        {"\xC2", "\xC2"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(escapeControl(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace nrvn
