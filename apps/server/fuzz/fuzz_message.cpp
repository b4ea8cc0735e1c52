// One read from a phone, as the server gets it, through the protocol's pure
// decisions. Input layout: byte 0 picks the peer address text, the rest (at
// most one read unit) is the received data.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "logging/log_text.h"
#include "server/protocol.h"

namespace {

namespace proto = nrvn::protocol;
using proto::Next;
using proto::Outcome;
using proto::PowerAction;

[[noreturn]] void fail(const char* what, int line) {
    std::fprintf(stderr, "fuzz_message: invariant broken at line %d: %s\n", line, what);
    std::abort();
}
#define CHECK(cond)                              \
    do {                                         \
        if (!(cond)) fail(#cond, __LINE__);      \
    } while (0)

// The first two are the only texts the loopback rule may accept; the others
// look like the local machine in some way and must still be refused.
constexpr std::array<std::string_view, 8> kPeers = {
    "127.0.0.1", "::1", "127.0.0.2", "192.168.1.20", "::ffff:127.0.0.1", "0:0:0:0:0:0:0:1", "fe80::1", "127.0.0.1 ",
};

constexpr std::array<std::string_view, 10> kReplies = {
    proto::kOk,
    proto::kOnline,
    proto::kHeartbeat,
    proto::kInvalidFormat,
    proto::kMustSubscribeFirst,
    proto::kUnknownCommand,
    proto::kUnauthorized,
    proto::kLegacyOk,
    proto::kLegacyOnline,
    proto::kLegacyUnknown,
};

bool isReplyConstant(std::string_view reply) {
    for (auto r : kReplies) {
        if (reply == r) return true;
    }
    return false;
}

std::size_t count(std::string_view text, char c) {
    std::size_t n = 0;
    for (char x : text) n += (x == c);
    return n;
}

bool isNewProtocolReply(std::string_view reply) {
    return reply.starts_with(proto::kPrefix) && reply.ends_with('\n') && count(reply, '\n') == 1;
}

bool isLegacyReply(std::string_view reply) {
    return (reply == proto::kLegacyOk || reply == proto::kLegacyOnline || reply == proto::kLegacyUnknown) &&
           count(reply, '\n') == 0 && count(reply, '\r') == 0;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool within(std::string_view inner, std::string_view outer) {
    return inner.data() >= outer.data() && inner.data() + inner.size() <= outer.data() + outer.size();
}

// --- An independent white-space trim: decode UTF-8 strictly into code points
// and test each against the Unicode White_Space list, instead of matching
// encoded byte patterns as the server does.

bool isWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

struct Rune {
    char32_t code;  // kNotARune for a byte that starts no well-formed sequence
    std::size_t size;
};
constexpr char32_t kNotARune = 0xFFFFFFFF;

Rune decodeAt(std::string_view s, std::size_t pos) {
    auto b = [&](std::size_t i) -> unsigned { return pos + i < s.size() ? static_cast<unsigned char>(s[pos + i]) : 0x100; };
    auto cont = [&](std::size_t i) { return b(i) >= 0x80 && b(i) <= 0xBF; };
    unsigned b0 = b(0);
    if (b0 < 0x80) return {b0, 1};
    if (b0 >= 0xC2 && b0 <= 0xDF && cont(1)) return {((b0 & 0x1F) << 6) | (b(1) & 0x3F), 2};
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
        if (b(1) >= lo && b(1) <= hi && cont(2)) return {((b0 & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F), 3};
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        unsigned lo = b0 == 0xF0 ? 0x90 : 0x80, hi = b0 == 0xF4 ? 0x8F : 0xBF;
        if (b(1) >= lo && b(1) <= hi && cont(2) && cont(3)) {
            return {((b0 & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F), 4};
        }
    }
    return {kNotARune, 1};
}

std::string_view referenceTrim(std::string_view s) {
    std::vector<Rune> runes;
    for (std::size_t pos = 0; pos < s.size();) {
        runes.push_back(decodeAt(s, pos));
        pos += runes.back().size;
    }
    std::size_t first = 0, last = runes.size();
    std::size_t begin = 0, end = s.size();
    while (first < last && isWhiteSpace(runes[first].code)) begin += runes[first++].size;
    while (last > first && isWhiteSpace(runes[last - 1].code)) end -= runes[--last].size;
    return s.substr(begin, end - begin);
}

bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view checkTrim(std::string_view read) {
    std::string_view trimmed = proto::trimSpace(read);
    CHECK(within(trimmed, read));
    CHECK(trimmed.empty() || (!isAsciiSpace(trimmed.front()) && !isAsciiSpace(trimmed.back())));
    std::string_view expected = referenceTrim(read);
    CHECK(trimmed.size() == expected.size() && (trimmed.empty() || trimmed.data() == expected.data()));
    std::string_view again = proto::trimSpace(trimmed);
    CHECK(again.size() == trimmed.size());
    return trimmed;
}

std::vector<std::string_view> checkSplit(std::string_view message) {
    auto fields = proto::splitFields(message);
    CHECK(fields.size() == count(message, ':') + 1);
    // The fields must tile the message exactly, one colon between neighbours,
    // so that field 1 and 2 are really the version and the command.
    const char* at = message.data();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        CHECK(fields[i].data() == at);
        CHECK(count(fields[i], ':') == 0);
        at += fields[i].size();
        if (i + 1 < fields.size()) {
            CHECK(*at == ':');
            ++at;
        }
    }
    CHECK(at == message.data() + message.size());
    return fields;
}

PowerAction actionOf(std::string_view word, std::string_view off, std::string_view reboot, std::string_view suspend) {
    if (word == off) return PowerAction::PowerOff;
    if (word == reboot) return PowerAction::Reboot;
    if (word == suspend) return PowerAction::Suspend;
    return PowerAction::None;
}

bool hasControlByte(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// A log line names the peer, so that an operator can tell who asked, and
// holds no control byte, so that a peer cannot break it or forge another.
void checkLogLines(const Outcome& o, std::string_view peer) {
    CHECK(o.logBefore.empty() || contains(o.logBefore, peer));
    CHECK(o.log.empty() || o.next == Next::StopServer || contains(o.log, peer));
    CHECK(!hasControlByte(o.logBefore));
    CHECK(!hasControlByte(o.log));
}

// Another protocol's bytes (a web page's request) are never answered or
// carried out: the connection closes, and the log names the peer.
bool checkForeign(const Outcome& o, std::string_view message, std::string_view peer) {
    if (!proto::isForeignProtocol(message)) return false;
    CHECK(o == proto::foreignProtocol(message, peer));
    CHECK(o.reply.empty());
    CHECK(o.action == PowerAction::None);
    CHECK(o.next == Next::Close);
    CHECK(contains(o.logBefore, peer));
    CHECK(!hasControlByte(o.logBefore));
    CHECK(!message.starts_with(proto::kPrefix) || count(message, '\n') > 0);
    return true;
}

void checkFirst(std::string_view message, std::string_view peer, bool loopback) {
    Outcome o = proto::firstMessage(message, peer);
    if (checkForeign(o, message, peer)) return;
    CHECK(isReplyConstant(o.reply));
    CHECK(!o.reply.empty());
    CHECK(o.next != Next::Stay);
    CHECK(o.next == Next::Subscribe || o.version.empty());
    checkLogLines(o, peer);

    if (message.starts_with(proto::kPrefix)) {
        CHECK(o == proto::newProtocol(message, peer));
        CHECK(isNewProtocolReply(o.reply));
        // Power commands are honoured only once a connection has subscribed.
        CHECK(o.action == PowerAction::None);
        CHECK(o.reply != proto::kHeartbeat && o.reply != proto::kUnknownCommand);
        auto fields = checkSplit(message);
        bool badlyFormed = fields.size() < 3;
        CHECK(badlyFormed == (o.reply == proto::kInvalidFormat));
        CHECK(badlyFormed == (o.next == Next::Unread));
        if (badlyFormed) return;
        std::string_view command = fields[2];
        CHECK((o.next == Next::Subscribe) == (command == "subscribe"));
        CHECK((o.next == Next::StopServer) == (command == "stop_server" && loopback));
        CHECK((o.reply == proto::kUnauthorized) == (command == "stop_server" && !loopback));
        CHECK((o.reply == proto::kOnline) == (command == "status"));
        CHECK((o.reply == proto::kOk) == (o.next == Next::Subscribe || o.next == Next::StopServer));
        if (o.next == Next::Subscribe) CHECK(o.version == fields[1]);
        if (o.reply != proto::kOk) CHECK(o.next == Next::Close);
    } else {
        CHECK(o == proto::oldProtocol(message, peer));
        CHECK(isLegacyReply(o.reply));
        CHECK(o.next == Next::Close);
        CHECK(o.action == actionOf(message, "Shutdown", "Restart", "Sleep"));
        CHECK((o.reply == proto::kLegacyOk) == (o.action != PowerAction::None));
        CHECK((o.reply == proto::kLegacyOnline) == (message == "checkServerStatus"));
        CHECK((o.action != PowerAction::None) == !o.log.empty());
    }
}

void checkSubscribed(std::string_view message, std::string_view peer) {
    Outcome o = proto::subscribedMessage(message, peer);
    if (checkForeign(o, message, peer)) return;
    CHECK(o.next == Next::Stay);
    CHECK(o.version.empty());
    checkLogLines(o, peer);
    bool handled = message.starts_with(proto::kPrefix) && count(message, ':') >= 2;
    if (!handled) {
        // Dropped: no reply, no log, no action.
        CHECK(o == Outcome{.next = Next::Stay});
        return;
    }
    auto fields = checkSplit(message);
    std::string_view command = fields[2];
    CHECK(o == proto::processCommand(command, peer));
    CHECK(o.reply == proto::kOk || o.reply == proto::kUnknownCommand);
    PowerAction expected = actionOf(command, "shutdown", "restart", "sleep");
    CHECK(o.action == expected);
    bool accepted = expected != PowerAction::None || command == "status" || command == "subscribe";
    CHECK((o.reply == proto::kOk) == accepted);
    CHECK((expected != PowerAction::None) == !o.log.empty());
    // The unknown command is quoted in the log whole, not cut at some byte.
    if (!accepted) CHECK(contains(o.logBefore, nrvn::escapeControl(command)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::size_t peerIndex = data[0] % kPeers.size();
    std::string_view peer = kPeers[peerIndex];
    bool loopback = peerIndex < 2;
    CHECK(proto::isLoopbackPeer(peer) == loopback);

    // An exact-size heap copy, so that AddressSanitizer sees any read past
    // the bytes the socket delivered.
    std::size_t n = std::min(size - 1, proto::kReadUnit);
    std::unique_ptr<char[]> buffer(new char[n]);
    if (n > 0) std::memcpy(buffer.get(), data + 1, n);
    std::string_view read(buffer.get(), n);

    std::string_view message = checkTrim(read);
    if (!message.empty()) {  // the server drops an empty message before deciding anything
        checkFirst(message, peer, loopback);
        checkSubscribed(message, peer);
    }
    checkSplit(read);
    return 0;
}
