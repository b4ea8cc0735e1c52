#include "server/protocol.h"

#include "logging/log_text.h"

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
    if (left >= 2 && at(pos) == 0xC2 && (at(pos + 1) == 0x85 || at(pos + 1) == 0xA0)) return 2;
    if (left >= 3) {
        unsigned a = at(pos), b = at(pos + 1), c = at(pos + 2);
        if (a == 0xE1 && b == 0x9A && c == 0x80) return 3;                 // U+1680
        if (a == 0xE2 && b == 0x80 && ((c >= 0x80 && c <= 0x8A) || c == 0xA8 || c == 0xA9 || c == 0xAF)) return 3;
        if (a == 0xE2 && b == 0x81 && c == 0x9F) return 3;                 // U+205F
        if (a == 0xE3 && b == 0x80 && c == 0x80) return 3;                 // U+3000
    }
    return 0;
}

// Length of the white-space character that ends at `text[end - 1]`, or 0.
std::size_t unicodeSpaceBefore(std::string_view text, std::size_t end) {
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

}  // namespace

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
        std::size_t colon = message.find(':', start);
        if (colon == std::string_view::npos) {
            fields.push_back(message.substr(start));
            return fields;
        }
        fields.push_back(message.substr(start, colon - start));
        start = colon + 1;
    }
}

bool isLoopbackPeer(std::string_view peer) { return peer == "127.0.0.1" || peer == "::1"; }

Outcome firstMessage(std::string_view message, std::string_view peer) {
    if (message.size() >= kPrefix.size() && message.starts_with(kPrefix)) {
        return newProtocol(message, peer);
    }
    return oldProtocol(message, peer);
}

Outcome newProtocol(std::string_view message, std::string_view peer) {
    auto fields = splitFields(message);
    if (fields.size() < 3) {
        return {.reply = kInvalidFormat, .next = Next::Unread};
    }
    std::string_view command = fields[2];
    if (command == "status") {
        return {.logBefore = withPeer("[STATUS] Check from ", peer), .reply = kOnline, .next = Next::Close};
    }
    if (command == "subscribe") {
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
    return {.logBefore = unknownCommandLine(command, peer), .reply = kUnknownCommand, .next = Next::Stay};
}

Outcome subscribedMessage(std::string_view message, std::string_view peer) {
    if (message.size() >= kPrefix.size() && message.starts_with(kPrefix)) {
        auto fields = splitFields(message);
        if (fields.size() > 2) return processCommand(fields[2], peer);
    }
    return {.next = Next::Stay};
}

}  // namespace nrvn::protocol
