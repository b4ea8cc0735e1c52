// One chunk received by the desktop application's in-process server, through
// its pure protocol decisions. Input layout: byte 0 picks whether the
// connection has subscribed (bit 0) and the peer address text (bits 1-2); the
// rest is the chunk as the socket delivered it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "services/embedded_protocol.h"

namespace {

using namespace nrvn::embedded;

[[noreturn]] void fail(const char* what, int line) {
    std::fprintf(stderr, "fuzz_embedded_message: invariant broken at line %d: %s\n", line, what);
    std::abort();
}
#define CHECK(cond)                         \
    do {                                    \
        if (!(cond)) fail(#cond, __LINE__); \
    } while (0)

const std::array<QString, 4> kPeers = {
    QStringLiteral("127.0.0.1"), QStringLiteral("192.168.1.20"), QStringLiteral("10.0.0.255"),
    QStringLiteral("172.16.4.2"),
};

bool isControl(QChar c) { return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F); }

PowerAction legacyAction(const QString& m) {
    if (m == QLatin1String("Shutdown")) return PowerAction::shutdown;
    if (m == QLatin1String("Restart")) return PowerAction::restart;
    if (m == QLatin1String("Sleep")) return PowerAction::sleep;
    return PowerAction::none;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool subscribed = data[0] & 1;
    const QString& ip = kPeers[(data[0] >> 1) & 3];
    const QByteArray chunk(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    const Outcome o = handleMessage(chunk, {.ip = ip, .subscribed = subscribed});
    CHECK(o == handleMessage(chunk, {.ip = ip, .subscribed = subscribed}));

    // The message as the server sees it: one character per byte, trimmed.
    const QString message = QString::fromLatin1(chunk).trimmed();
    if (message.isEmpty()) {
        CHECK((o == Outcome{}));
        return 0;
    }
    // One event, one line: nothing the peer sent may break the log entry.
    for (QChar c : o.log) CHECK(!isControl(c));
    // Another protocol's bytes (a web page's request) are never answered or
    // carried out: the connection closes, and the log names the peer.
    if (isForeignProtocol(message)) {
        CHECK(o.reply.isEmpty() && o.close && !o.subscribe && o.action == PowerAction::none);
        CHECK(o.log.contains(ip));
        return 0;
    }
    // Every other message is answered.
    CHECK(!o.reply.isEmpty());
    CHECK(o.log.isEmpty() || o.log.contains(ip));
    CHECK(!(o.subscribe && o.close));

    if (message.startsWith(QLatin1String("NRVN:"))) {
        CHECK(o.reply.endsWith('\n') && o.reply.count('\n') == 1);
        const auto fields = message.split(QLatin1Char(':'));
        if (fields.size() < 3) {
            CHECK((o == Outcome{.reply = "NRVN:error:invalid_format\n"}));
            return 0;
        }
        const QString& command = fields[2];
        CHECK(o.subscribe == (command == QLatin1String("subscribe")));
        // Power only for a subscribed connection, and only for the three words.
        const bool power = command == QLatin1String("shutdown") || command == QLatin1String("restart") ||
                           command == QLatin1String("sleep");
        CHECK((o.action != PowerAction::none) == (subscribed && power));
        if (!subscribed && command != QLatin1String("status") && command != QLatin1String("subscribe")) {
            CHECK((o == Outcome{.reply = "NRVN:error:must_subscribe_first\n", .close = true}));
        }
        CHECK(o.close == (command == QLatin1String("status") || (!subscribed && command != QLatin1String("subscribe"))));
        if (o.reply == "NRVN:error:unknown_command\n") {
            // Quoted whole, with only its control characters written out.
            bool plain = true;
            for (QChar c : command) plain = plain && !isControl(c);
            if (plain) CHECK(o.log.contains(QLatin1Char('"') + command + QLatin1Char('"')));
        }
    } else {
        // A legacy message always closes and never registers.
        CHECK(o.close && !o.subscribe);
        CHECK(!o.reply.contains('\n'));
        CHECK(o.action == legacyAction(message));
        CHECK((o.reply == "ok") == (o.action != PowerAction::none));
        CHECK((o.reply == "online") == (message == QLatin1String("checkServerStatus")));
    }
    return 0;
}
