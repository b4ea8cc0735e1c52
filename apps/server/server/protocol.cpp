/*
 * Turns one read's text into an Outcome without touching sockets. firstMessage routes a
 * connection's first message to foreignProtocol, newProtocol or oldProtocol. subscribedMessage
 * handles later messages through processCommand. authorize can rewrite a power request from a peer
 * that mayUsePower rejects. Helpers in the anonymous namespace recognise HTTP request lines,
 * browser header lines and UTF-8 spaces, so that trimSpace and isForeignProtocol can work on raw
 * bytes. Peer-supplied text placed in log lines passes through escapeControl.
 */
#include "server/protocol.h"

#include <algorithm>

#include "logging/log_text.h"
#include "server/trusted_phones.h"

namespace nrvn::protocol {
namespace {

bool isAsciiSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Length of the UTF-8 encoded Unicode white-space character that starts at
// `text[pos]`, or 0.
std::size_t unicodeSpaceAt(std::string_view text, std::size_t pos) {
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::size_t left = text.size() - pos;
    // U+0085 and U+00A0 are the only two-byte spaces recognised; the UTF-8 forms of both start
    // with 0xC2.
    if (left >= 2 && at(pos) == 0xC2 && (at(pos + 1) == 0x85 || at(pos + 1) == 0xA0)) return 2;
    if (left >= 3) {
        unsigned a = at(pos), b = at(pos + 1), c = at(pos + 2);
        if (a == 0xE1 && b == 0x9A && c == 0x80) return 3;                 // U+1680
        // U+2000 to U+200A, U+2028, U+2029 and U+202F share the lead bytes E2 80 and differ only
        // in the third byte.
        if (a == 0xE2 && b == 0x80 && ((c >= 0x80 && c <= 0x8A) || c == 0xA8 || c == 0xA9 || c == 0xAF)) return 3;
        if (a == 0xE2 && b == 0x81 && c == 0x9F) return 3;                 // U+205F
        if (a == 0xE3 && b == 0x80 && c == 0x80) return 3;                 // U+3000
    }
    return 0;
}

// Length of the white-space character that ends at `text[end - 1]`, or 0.
std::size_t unicodeSpaceBefore(std::string_view text, std::size_t end) {
    // Tries a two-byte space, then a three-byte one, ending exactly at end. Requiring the result
    // to equal len rejects a character that would run past end. Example: for "a\xC2\xA0" with end
    // 3, len 2 checks position 1 and finds a two-byte space.
    for (std::size_t len : {std::size_t{2}, std::size_t{3}}) {
        if (end >= len && unicodeSpaceAt(text, end - len) == len) return len;
    }
    return 0;
}

std::string unknownCommandLine(std::string_view what, std::string_view peer) {
    std::string line = "[?] Unknown command \"";
    line += escapeControl(what);
    line += "\" from ";
    line += peer;
    return line;
}

std::string withPeer(std::string_view head, std::string_view peer, std::string_view tail = {}) {
    std::string line(head);
    line += peer;
    line += tail;
    return line;
}

// "GET /path HTTP/1.1", "POST / HTTP/1.1", "OPTIONS * HTTP/1.1", and the
// start of one ("POST /" and what follows may come in a later read).
bool isRequestLine(std::string_view line) {
    std::size_t method = 0;
    while (method < line.size() && line[method] >= 'A' && line[method] <= 'Z') ++method;
    // The method must be 3 to 12 capital letters followed by a space, as in "GET " or "OPTIONS ".
    // "Sleep" stops at its lowercase second letter, and "SLEEP" fails because no space follows.
    if (method < 3 || method > 12 || method >= line.size() || line[method] != ' ') return false;
    const std::string_view target = line.substr(method + 1);
    // Only the start of the target is checked, so a request cut short by a read, like "POST /", is
    // still caught.
    return target.starts_with('/') || target.starts_with('*') || target.starts_with("http://") ||
           target.starts_with("https://") || target.find(" HTTP/") != std::string_view::npos;
}

bool isHeaderLine(std::string_view line) {
    static constexpr std::string_view kHeaders[] = {
        "host", "origin", "upgrade", "user-agent", "accept", "accept-encoding", "accept-language", "referer",
        "content-type", "content-length", "connection", "cookie", "transfer-encoding", "cache-control", "pragma",
    };
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string_view name = line.substr(0, colon);
    // Any name starting with "sec-" and having at least one more character counts, which covers
    // whole header families without listing them.
    if (name.size() > 4 && equalsIgnoringCase(name.substr(0, 4), "sec-")) return true;  // Sec-Fetch-*, Sec-WebSocket-*
    // A new-protocol message such as "NRVN:1:status" has the name "NRVN", which is in neither set,
    // so it is not taken for a header.
    for (std::string_view header : kHeaders) {
        if (equalsIgnoringCase(name, header)) return true;
    }
    return false;
}

}  // namespace

bool isForeignProtocol(std::string_view message) {
    bool first = true;
    while (!message.empty()) {
        // min turns npos into the message length, so a last line without a newline is still
        // examined. The capped remove_prefix below then empties the view.
        const std::size_t end = std::min(message.find('\n'), message.size());
        std::string_view line = message.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        // The request-line test applies to the first line only, while the header test applies to
        // every line, so "NRVN:x" followed by "Host: y" is still foreign.
        if ((first && isRequestLine(line)) || isHeaderLine(line)) return true;
        first = false;
        message.remove_prefix(std::min(end + 1, message.size()));
    }
    return false;
}

Outcome foreignProtocol(std::string_view message, std::string_view peer) {
    // The first line is enough to tell what it was; a page chooses all of it.
    constexpr std::size_t kShown = 80;
    std::string_view line = message.substr(0, std::min(message.find_first_of("\r\n"), message.size()));
    if (line.size() > kShown) {
        std::size_t cut = kShown;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
        line = line.substr(0, cut);
    }
    std::string log = "🚫 Closed a connection from ";
    log += peer;
    log += " that is not a phone: \"";
    log += escapeControl(line);
    log += '"';
    return {.logBefore = std::move(log), .next = Next::Close};
}

std::string_view trimSpace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        if (isAsciiSpace(static_cast<unsigned char>(text[begin]))) {
            ++begin;
        } else if (std::size_t n = unicodeSpaceAt(text, begin)) {
            begin += n;
        } else {
            break;
        }
    }
    std::size_t end = text.size();
    while (end > begin) {
        if (isAsciiSpace(static_cast<unsigned char>(text[end - 1]))) {
            --end;
        } else if (std::size_t n = unicodeSpaceBefore(text.substr(begin), end - begin)) {
            end -= n;
        } else {
            break;
        }
    }
    return text.substr(begin, end - begin);
}

std::vector<std::string_view> splitFields(std::string_view message) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        // Every colon splits, with no limit. "NRVN:1.2:subscribe:x" gives four fields,
        // "NRVN::status" gives an empty version field, and text without colons gives one field.
        std::size_t colon = message.find(':', start);
        if (colon == std::string_view::npos) {
            fields.push_back(message.substr(start));
            return fields;
        }
        fields.push_back(message.substr(start, colon - start));
        start = colon + 1;
    }
}

std::string_view actionName(PowerAction action) {
    switch (action) {
        case PowerAction::PowerOff: return "SHUTDOWN";
        case PowerAction::Reboot: return "RESTART";
        case PowerAction::Suspend: return "SLEEP";
        case PowerAction::None: break;
    }
    // Reached for None and for values outside the listed enumerators.
    return "";
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool isLoopbackPeer(std::string_view peer) { return peer == "127.0.0.1" || peer == "::1"; }

Outcome firstMessage(std::string_view message, std::string_view peer) {
    if (isForeignProtocol(message)) return foreignProtocol(message, peer);
    // The prefix "NRVN:" selects the new protocol. Any other text, including lowercase "nrvn:",
    // goes to the legacy handler.
    if (message.size() >= kPrefix.size() && message.starts_with(kPrefix)) {
        return newProtocol(message, peer);
    }
    return oldProtocol(message, peer);
}

Outcome newProtocol(std::string_view message, std::string_view peer) {
    auto fields = splitFields(message);
    // At least a prefix, a version and a command are needed. "NRVN:1.0" gives two fields and is
    // answered invalid_format with Next::Unread, which leaves the connection to end with its task.
    if (fields.size() < 3) {
        return {.reply = kInvalidFormat, .next = Next::Unread};
    }
    std::string_view command = fields[2];
    if (command == "status") {
        return {.logBefore = withPeer("[STATUS] Check from ", peer), .reply = kOnline, .next = Next::Close};
    }
    if (command == "subscribe") {
        // fields[1] is the client version: "NRVN:2.1:subscribe" logs "(app v2.1)" and stores "2.1"
        // in Outcome::version.
        std::string line = withPeer("[+] Device connected: ", peer, " (app v");
        line += escapeControl(fields[1]);
        line += ')';
        return {.reply = kOk, .log = std::move(line), .next = Next::Subscribe, .version = std::string(fields[1])};
    }
    if (command == "stop_server") {
        if (isLoopbackPeer(peer)) {
            return {.reply = kOk, .log = "Stop requested via TCP", .next = Next::StopServer};
        }
        return {.reply = kUnauthorized, .next = Next::Close};
    }
    // A first message is never from a registered connection, so any other
    // command is refused.
    return {.reply = kMustSubscribeFirst, .next = Next::Close};
}

Outcome oldProtocol(std::string_view message, std::string_view peer) {
    // Legacy commands match whole and with case, so "sleep" here is unknown. Every legacy outcome
    // leaves next at its default, Close.
    if (message == "Sleep") {
        return {.reply = kLegacyOk, .log = withPeer("[SLEEP] SLEEP requested by ", peer, " (legacy)"),
                .action = PowerAction::Suspend};
    }
    if (message == "Restart") {
        return {.reply = kLegacyOk, .log = withPeer("[RESTART] RESTART requested by ", peer, " (legacy)"),
                .action = PowerAction::Reboot};
    }
    if (message == "Shutdown") {
        return {.reply = kLegacyOk, .log = withPeer("[POWER] SHUTDOWN requested by ", peer, " (legacy)"),
                .action = PowerAction::PowerOff};
    }
    if (message == "checkServerStatus") {
        return {.reply = kLegacyOnline};
    }
    return {.logBefore = unknownCommandLine(message, peer), .reply = kLegacyUnknown};
}

Outcome processCommand(std::string_view command, std::string_view peer) {
    if (command == "sleep") {
        return {.reply = kOk, .log = withPeer("[SLEEP] SLEEP requested by ", peer), .action = PowerAction::Suspend,
                .next = Next::Stay};
    }
    // On a subscribed connection these are only acknowledged with kOk. Next::Stay means nothing is
    // registered or logged again.
    if (command == "status" || command == "subscribe") {
        return {.reply = kOk, .next = Next::Stay};
    }
    if (command == "restart") {
        return {.reply = kOk, .log = withPeer("[RESTART] RESTART requested by ", peer), .action = PowerAction::Reboot,
                .next = Next::Stay};
    }
    if (command == "shutdown") {
        return {.reply = kOk, .log = withPeer("[POWER] SHUTDOWN requested by ", peer), .action = PowerAction::PowerOff,
                .next = Next::Stay};
    }
    // Unlike the legacy path, an unknown command keeps the subscription open.
    return {.logBefore = unknownCommandLine(command, peer), .reply = kUnknownCommand, .next = Next::Stay};
}

Outcome subscribedMessage(std::string_view message, std::string_view peer) {
    if (isForeignProtocol(message)) return foreignProtocol(message, peer);
    if (message.size() >= kPrefix.size() && message.starts_with(kPrefix)) {
        auto fields = splitFields(message);
        // A prefixed message with fewer than three fields, or text without the prefix, falls
        // through to the bare Stay outcome. listenForCommands recognises that outcome and skips it
        // silently.
        if (fields.size() > 2) return processCommand(fields[2], peer);
    }
    return {.next = Next::Stay};
}

Outcome authorize(Outcome outcome, std::string_view peer, std::string_view peerMac, const TrustSettings& trust) {
    // Outcomes without a power action never consult the trust settings.
    if (outcome.action == PowerAction::None || mayUsePower(trust, peer, peerMac)) return outcome;
    std::string line = withPeer("🔒 Power request refused: ", peer);
    if (!peerMac.empty()) {
        line += " (";
        line += peerMac;
        line += ')';
    }
    line += " is not a trusted phone";
    // A legacy request is recognised by its kLegacyOk reply, which among these functions only
    // oldProtocol sets, so the refusal is given in the dialect the phone spoke.
    const bool legacy = outcome.reply == kLegacyOk;
    return {.reply = legacy ? kLegacyUnauthorized : kUnauthorized, .log = std::move(line),
            .next = legacy ? Next::Close : Next::Stay};
}

}  // namespace nrvn::protocol
