// The protocol's decisions, without sockets: every exchange a client can
// perform, with the exact reply bytes, log lines, action and connection fate.

#include <gtest/gtest.h>

#include "server/protocol.h"

namespace nrvn::protocol {
namespace {

using A = PowerAction;
using N = Next;

// One exchange. The name serves as the test's name and in failure output, and expected sets only
// the Outcome fields that matter; the rest keep their default values.
struct Case {
    const char* name;
    std::string message;  // as received, before trimming
    std::string peer;
    Outcome expected;
};

// Makes GoogleTest print a case by its name rather than as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FirstMessage : public ::testing::TestWithParam<Case> {};

TEST_P(FirstMessage, RepliesLogsActsAndEndsAsSpecified) {
    const Case& c = GetParam();
    // firstMessage is given text that is already trimmed, so the test applies trimSpace itself;
    // the cases with padding or a trailing \r\n exercise that step.
    Outcome got = firstMessage(trimSpace(c.message), c.peer);
    // The two log fields are compared separately, so a line expected in logBefore fails the test
    // if it arrives in log instead.
    EXPECT_EQ(got.logBefore, c.expected.logBefore);
    EXPECT_EQ(got.reply, c.expected.reply);
    EXPECT_EQ(got.log, c.expected.log);
    EXPECT_EQ(got.action, c.expected.action);
    EXPECT_EQ(got.next, c.expected.next);
    // Only the subscribe cases expect a version: the second field exactly as received, while the
    // log line shows it escaped.
    EXPECT_EQ(got.version, c.expected.version);
}

// A non-loopback peer, used wherever the address should not matter.
const std::string lan = "192.168.1.20";

INSTANTIATE_TEST_SUITE_P(
    Exchanges, FirstMessage,
    ::testing::Values(
        Case{"status", "NRVN:2.2.0:status", lan,
             {.logBefore = "[STATUS] Check from 192.168.1.20", .reply = "NRVN:online\n", .next = N::Close}},
        Case{"statusWithFourthField", "NRVN:1:status:extra", lan,
             {.logBefore = "[STATUS] Check from 192.168.1.20", .reply = "NRVN:online\n", .next = N::Close}},
        Case{"statusWithEmptyVersion", "NRVN::status", lan,
             {.logBefore = "[STATUS] Check from 192.168.1.20", .reply = "NRVN:online\n", .next = N::Close}},
        Case{"subscribe", "NRVN:3.1.4:subscribe\r\n", lan,
             {.reply = "NRVN:ok\n", .log = "[+] Device connected: 192.168.1.20 (app v3.1.4)", .next = N::Subscribe,
              .version = "3.1.4"}},
        Case{"subscribeEmptyVersion", "NRVN::subscribe", lan,
             {.reply = "NRVN:ok\n", .log = "[+] Device connected: 192.168.1.20 (app v)", .next = N::Subscribe}},
        Case{"onlyPrefix", "NRVN:", lan, {.reply = "NRVN:error:invalid_format\n", .next = N::Unread}},
        Case{"prefixAndVersion", "NRVN:2.2.0", lan, {.reply = "NRVN:error:invalid_format\n", .next = N::Unread}},
        Case{"powerWithoutSubscription", "NRVN:1:shutdown", lan,
             {.reply = "NRVN:error:must_subscribe_first\n", .next = N::Close}},
        Case{"sleepWithoutSubscription", "NRVN:1:sleep", lan,
             {.reply = "NRVN:error:must_subscribe_first\n", .next = N::Close}},
        Case{"unknownWithoutSubscription", "NRVN:1:heartbeat", lan,
             {.reply = "NRVN:error:must_subscribe_first\n", .next = N::Close}},
        Case{"stopFromIPv4Loopback", "NRVN:2.2.0:stop_server", "127.0.0.1",
             {.reply = "NRVN:ok\n", .log = "Stop requested via TCP", .next = N::StopServer}},
        Case{"stopFromIPv6Loopback", "NRVN:2.2.0:stop_server", "::1",
             {.reply = "NRVN:ok\n", .log = "Stop requested via TCP", .next = N::StopServer}},
        Case{"stopFromOtherLoopbackAddress", "NRVN:2.2.0:stop_server", "127.0.0.2",
             {.reply = "NRVN:error:unauthorized\n", .next = N::Close}},
        Case{"stopFromLan", "NRVN:2.2.0:stop_server", lan, {.reply = "NRVN:error:unauthorized\n", .next = N::Close}},
        Case{"legacyStatus", "checkServerStatus", lan, {.reply = "online", .next = N::Close}},
        Case{"legacyShutdownPadded", "  Shutdown \r\n", lan,
             {.reply = "ok", .log = "[POWER] SHUTDOWN requested by 192.168.1.20 (legacy)", .action = A::PowerOff,
              .next = N::Close}},
        Case{"legacyRestart", "Restart", lan,
             {.reply = "ok", .log = "[RESTART] RESTART requested by 192.168.1.20 (legacy)", .action = A::Reboot,
              .next = N::Close}},
        Case{"legacySleep", "Sleep", lan,
             {.reply = "ok", .log = "[SLEEP] SLEEP requested by 192.168.1.20 (legacy)", .action = A::Suspend,
              .next = N::Close}},
        Case{"legacyLowerCaseWord", "shutdown", lan,
             {.logBefore = "[?] Unknown command \"shutdown\" from 192.168.1.20", .reply = "error:unknown_command",
              .next = N::Close}},
        // Peer text never starts a line of its own in the log.
        Case{"legacyForgedLine", "x\n2026/12/16 09:00:00 [POWER] SHUTDOWN requested by 192.168.1.66", lan,
             {.logBefore = "[?] Unknown command \"x\\n2026/12/16 09:00:00 [POWER] SHUTDOWN requested by "
                           "192.168.1.66\" from 192.168.1.20",
              .reply = "error:unknown_command", .next = N::Close}},
        Case{"subscribeVersionWithControls", "NRVN:1\r\n\x1b[2J\x7f:subscribe", lan,
             {.reply = "NRVN:ok\n", .log = "[+] Device connected: 192.168.1.20 (app v1\\r\\n\\x1B[2J\\x7F)",
              .next = N::Subscribe, .version = "1\r\n\x1b[2J\x7f"}},
        Case{"lowerCasePrefixIsLegacy", "nrvn:1:status", lan,
             {.logBefore = "[?] Unknown command \"nrvn:1:status\" from 192.168.1.20",
              .reply = "error:unknown_command", .next = N::Close}}),
    [](const auto& info) { return std::string(info.param.name); });

// The same kind of cases, sent to a connection that has already subscribed.
class Subscribed : public ::testing::TestWithParam<Case> {};

TEST_P(Subscribed, HandlesOnlyWellFormedNewProtocolMessages) {
    const Case& c = GetParam();
    Outcome got = subscribedMessage(trimSpace(c.message), c.peer);
    EXPECT_EQ(got.logBefore, c.expected.logBefore);
    EXPECT_EQ(got.reply, c.expected.reply);
    EXPECT_EQ(got.log, c.expected.log);
    EXPECT_EQ(got.action, c.expected.action);
    // The case's expected next is not compared, because every case here must stay open.
    EXPECT_EQ(got.next, N::Stay) << "a subscribed connection stays open";
}

// Here status and a repeated subscribe just answer ok, and stop_server is unknown even from
// loopback. Malformed, legacy or empty text gets an empty Outcome: no reply, no log line and no
// action. Because every colon splits, two messages in one read yield the command "status\nNRVN".
INSTANTIATE_TEST_SUITE_P(
    Commands, Subscribed,
    ::testing::Values(
        Case{"shutdown", "NRVN:1:shutdown", lan,
             {.reply = "NRVN:ok\n", .log = "[POWER] SHUTDOWN requested by 192.168.1.20", .action = A::PowerOff}},
        Case{"restart", "NRVN:1:restart\n", lan,
             {.reply = "NRVN:ok\n", .log = "[RESTART] RESTART requested by 192.168.1.20", .action = A::Reboot}},
        Case{"sleep", "NRVN:1:sleep", lan,
             {.reply = "NRVN:ok\n", .log = "[SLEEP] SLEEP requested by 192.168.1.20", .action = A::Suspend}},
        Case{"status", "NRVN:1:status", lan, {.reply = "NRVN:ok\n"}},
        Case{"subscribeAgain", "NRVN:1:subscribe", lan, {.reply = "NRVN:ok\n"}},
        Case{"capitalisedCommand", "NRVN:1:Shutdown", lan,
             {.logBefore = "[?] Unknown command \"Shutdown\" from 192.168.1.20",
              .reply = "NRVN:error:unknown_command\n"}},
        Case{"heartbeatIsUnknown", "NRVN:1:heartbeat", lan,
             {.logBefore = "[?] Unknown command \"heartbeat\" from 192.168.1.20",
              .reply = "NRVN:error:unknown_command\n"}},
        Case{"stopIsUnknownWhenSubscribed", "NRVN:1:stop_server", "127.0.0.1",
             {.logBefore = "[?] Unknown command \"stop_server\" from 127.0.0.1",
              .reply = "NRVN:error:unknown_command\n"}},
        // Two messages in one read: the command field runs into the second.
        Case{"twoMessagesInOneRead", "NRVN:1:status\nNRVN:1:sleep", lan,
             {.logBefore = "[?] Unknown command \"status\\nNRVN\" from 192.168.1.20",
              .reply = "NRVN:error:unknown_command\n"}},
        Case{"badlyFormedIgnored", "NRVN:1", lan, {}},
        Case{"legacyIgnored", "Shutdown", lan, {}},
        Case{"emptyIgnored", " \r\n", lan, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// What a web page's request looks like on the wire: nothing of it is ever
// answered or carried out, on a fresh connection or a subscribed one.
TEST(ForeignProtocol, AnHttpRequestClosesTheConnectionWithOneEscapedLine) {
    // foreign says whether isForeignProtocol should flag the message; only flagged messages are
    // then run through both entry points.
    struct {
        const char* name;
        std::string message;
        bool foreign;
    } cases[] = {
        {"fetch headers", "POST / HTTP/1.1\r\nHost: 127.0.0.1:8081\r\nOrigin: http://127.0.0.1:8000\r\n"
                          "Content-Type: text/plain;charset=UTF-8\r\nContent-Length: 1507", true},
        {"headers and body in one read", "POST /x HTTP/1.1\r\nHost: a\r\n\r\nShutdown", true},
        {"websocket", "GET /chat HTTP/1.1\r\nHost: a\r\nUpgrade: websocket\r\nSec-WebSocket-Key: x", true},
        {"request line cut short", "POST /", true},
        {"preflight", "OPTIONS * HTTP/1.1", true},
        {"proxy form", "GET http://127.0.0.1:8081/ HTTP/1.1", true},
        {"a header line alone", "Origin: http://evil.example", true},
        {"a header in another case", "nrvn\r\nuPgRaDe: h2c", true},
        {"fetch metadata", "x\nSec-Fetch-Mode: no-cors", true},
        // What phones send, and unknown words, stay what they were.
        {"subscribe", "NRVN:2.2.0:subscribe", false},
        {"status", "NRVN:1:status", false},
        {"legacy word", "Shutdown", false},
        {"legacy status", "checkServerStatus", false},
        {"a word and a slash", "Shutdown /now", false},
        {"lower-case method", "post / HTTP/1.1", false},
        {"colon without a known header", "Hostname: x", false},
        {"empty header name", ": x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages that are not flagged stop after this check.
        EXPECT_EQ(isForeignProtocol(trimSpace(c.message)), c.foreign);
        if (!c.foreign) continue;
        // A fresh connection and a subscribed one must treat foreign text the same way.
        for (const Outcome& got : {firstMessage(trimSpace(c.message), lan), subscribedMessage(trimSpace(c.message), lan)}) {
            EXPECT_EQ(got.reply, "") << "never answered";
            EXPECT_EQ(got.action, A::None);
            EXPECT_EQ(got.next, N::Close);
            EXPECT_TRUE(got.logBefore.starts_with("🚫 Closed a connection from 192.168.1.20 that is not a phone: \""))
                << got.logBefore;
            // Carriage returns and line feeds from the request are escaped, so the log receives a
            // single line.
            EXPECT_EQ(got.logBefore.find('\n'), std::string::npos);
        }
    }
    // The first line only, cut short and escaped: a page chooses all of it.
    EXPECT_EQ(firstMessage("GET /\x1b[2J" + std::string(200, 'a') + " HTTP/1.1\r\nHost: x", lan).logBefore,
              "🚫 Closed a connection from 192.168.1.20 that is not a phone: \"GET /\\x1B[2J" + std::string(71, 'a') +
                  "\"");
}

// Trims ASCII white space and Unicode spaces such as no-break and ideographic space from both
// ends. Inner spaces are kept, zero-width space and cut-off UTF-8 are left alone, and all-space
// text becomes empty.
TEST(TrimSpace, RemovesAsciiAndUnicodeWhiteSpaceAtBothEndsOnly) {
    struct {
        std::string in, out;
    } cases[] = {
        {" \t\r\n\v\fShutdown\r\n", "Shutdown"},
        {"a b", "a b"},
        {"\xC2\xA0NRVN:1:status\xE3\x80\x80", "NRVN:1:status"},  // no-break space, ideographic space
        {"\xE2\x80\x8B", "\xE2\x80\x8B"},                        // zero-width space is not white space
        {"\xC2", "\xC2"},                                        // a cut-off sequence stays
        {"   ", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(trimSpace(c.in), c.out) << c.in;
}

// Splits at each colon without a limit, so a trailing colon adds an empty last field and text
// without a colon is one field.
TEST(SplitFields, EveryColonSplitsAndEmptyFieldsCount) {
    EXPECT_EQ(splitFields("NRVN::status").size(), 3u);
    EXPECT_EQ(splitFields("NRVN:").size(), 2u);
    // Four colons give five fields, the last of them empty.
    EXPECT_EQ(splitFields("a:b:c:d:").size(), 5u);
    EXPECT_EQ(splitFields("x").size(), 1u);
}

}  // namespace
}  // namespace nrvn::protocol
