/*
 * Turns one received chunk into an Outcome value and touches no socket. handleMessage reads the
 * bytes as Latin-1 and trims them. It then screens out other protocols first, sends text starting
 * with "NRVN:" to the newline-terminated protocol and everything else to the legacy one. The
 * legacy protocol replies without a line feed and always closes. authorize is a separate step
 * applied to an Outcome afterwards: it swaps a power action from an untrusted peer for a refusal.
 */
#include "services/embedded_protocol.h"

#include <algorithm>

#include <QStringList>

#include "core/log_text.h"
#include "services/trust_settings.h"

namespace nrvn::embedded {
namespace {

// Used by both protocols; the peer's text is escaped so it cannot inject control characters into
// the log.
QString unknownCommand(const QString& what, const QString& ip) {
    return QStringLiteral("[?] Unknown command \"%1\" from %2").arg(escapeControl(what), ip);
}

// Reached only for a subscribed connection in the new protocol. Power commands answer "NRVN:ok"
// and carry the action without closing, so the phone can send more.
Outcome processCommand(const QString& command, const QString& ip) {
    if (command == QLatin1String("shutdown")) {
        return {.reply = "NRVN:ok\n", .log = QStringLiteral("[POWER] SHUTDOWN requested by %1").arg(ip),
                .action = PowerAction::shutdown};
    }
    if (command == QLatin1String("sleep")) {
        return {.reply = "NRVN:ok\n", .log = QStringLiteral("[SLEEP] SLEEP requested by %1").arg(ip),
                .action = PowerAction::sleep};
    }
    if (command == QLatin1String("restart")) {
        return {.reply = "NRVN:ok\n", .log = QStringLiteral("[RESTART] RESTART requested by %1").arg(ip),
                .action = PowerAction::restart};
    }
    if (command == QLatin1String("status") || command == QLatin1String("subscribe")) return {.reply = "NRVN:ok\n"};
    return {.reply = "NRVN:error:unknown_command\n", .log = unknownCommand(command, ip)};
}

// "NRVN:2.1:shutdown" splits into version "2.1" and command "shutdown"; fields after the third are
// ignored. "NRVN:x" has two fields and gets invalid_format. status closes after its reply,
// subscribe only sets the flag and keeps the connection open, and anything else needs an earlier
// subscribe.
Outcome newProtocol(const QString& message, const ConnectionFacts& facts) {
    const QStringList fields = message.split(QLatin1Char(':'));
    // A badly formed message is answered, and the connection stays open.
    if (fields.size() < 3) return {.reply = "NRVN:error:invalid_format\n"};
    const QString& version = fields[1];
    const QString& command = fields[2];
    if (command == QLatin1String("status")) {
        return {.reply = "NRVN:online\n", .log = QStringLiteral("[STATUS] Check from %1").arg(facts.ip), .close = true};
    }
    if (command == QLatin1String("subscribe")) {
        return {.reply = "NRVN:ok\n",
                .log = QStringLiteral("[+] Device connected: %1 (app v%2)").arg(facts.ip, escapeControl(version)),
                .subscribe = true};
    }
    // An unsubscribed sender of "NRVN:1:shutdown" gets must_subscribe_first and is closed; no
    // action is set.
    if (facts.subscribed) return processCommand(command, facts.ip);
    return {.reply = "NRVN:error:must_subscribe_first\n", .close = true};
}

// Whole-message, case-sensitive matches only. "shutdown" in lower case is not a legacy command and
// gets unknown_command.
Outcome oldProtocol(const QString& message, const QString& ip) {
    if (message == QLatin1String("checkServerStatus")) return {.reply = "online", .close = true};
    if (message == QLatin1String("Shutdown")) {
        return {.reply = "ok", .log = QStringLiteral("[POWER] SHUTDOWN requested by %1 (legacy)").arg(ip),
                .action = PowerAction::shutdown, .close = true};
    }
    if (message == QLatin1String("Sleep")) {
        return {.reply = "ok", .log = QStringLiteral("[SLEEP] SLEEP requested by %1 (legacy)").arg(ip),
                .action = PowerAction::sleep, .close = true};
    }
    if (message == QLatin1String("Restart")) {
        return {.reply = "ok", .log = QStringLiteral("[RESTART] RESTART requested by %1 (legacy)").arg(ip),
                .action = PowerAction::restart, .close = true};
    }
    return {.reply = "error:unknown_command", .log = unknownCommand(message, ip), .close = true};
}

// "GET /path HTTP/1.1", "POST / HTTP/1.1", "OPTIONS * HTTP/1.1", and the
// start of one ("POST /" and what follows may come in a later chunk).
bool isRequestLine(QStringView line) {
    // Counts leading capitals as the method, and 3 to 12 of them must be followed by a space. For
    // "GET /x HTTP/1.1", method is 3, line[3] is ' ' and the target "/x HTTP/1.1" starts with '/'.
    // "POST" alone fails because method equals the size.
    qsizetype method = 0;
    while (method < line.size() && line[method] >= u'A' && line[method] <= u'Z') ++method;
    if (method < 3 || method > 12 || method >= line.size() || line[method] != u' ') return false;
    const QStringView target = line.mid(method + 1);
    return target.startsWith(u'/') || target.startsWith(u'*') || target.startsWith(u"http://") ||
           target.startsWith(u"https://") || target.contains(u" HTTP/");
}

bool isHeaderLine(QStringView line) {
    static const QStringList kHeaders = {
        QStringLiteral("host"), QStringLiteral("origin"), QStringLiteral("upgrade"), QStringLiteral("user-agent"),
        QStringLiteral("accept"), QStringLiteral("accept-encoding"), QStringLiteral("accept-language"),
        QStringLiteral("referer"), QStringLiteral("content-type"), QStringLiteral("content-length"),
        QStringLiteral("connection"), QStringLiteral("cookie"), QStringLiteral("transfer-encoding"),
        QStringLiteral("cache-control"), QStringLiteral("pragma"),
    };
    // A colon at index 0, or no colon at all, gives no header name. Names are compared without
    // regard to case.
    const qsizetype colon = line.indexOf(u':');
    if (colon <= 0) return false;
    const QStringView name = line.left(colon);
    // Sec-Fetch-*, Sec-WebSocket-*, ...
    if (name.size() > 4 && name.startsWith(u"sec-", Qt::CaseInsensitive)) return true;
    return std::any_of(kHeaders.begin(), kHeaders.end(),
                       [name](const QString& header) { return name.compare(header, Qt::CaseInsensitive) == 0; });
}

Outcome foreignProtocol(const QString& message, const QString& ip) {
    // The first line is enough to tell what it was; a page chooses all of it.
    constexpr qsizetype kShown = 80;
    // Only the first line is logged, without its CR and cut to 80 characters, so one log line
    // cannot grow with a page's payload.
    QString line = message.section(QLatin1Char('\n'), 0, 0);
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    return {.log = QStringLiteral("🚫 Closed a connection from %1 that is not a phone: \"%2\"")
                       .arg(ip, escapeControl(line.left(kShown))),
            .close = true};
}

}  // namespace

// Checks every line, including the last one, which has no line feed. A request line counts only as
// the first line, while a known header name counts on any line. "NRVN:1:status" passes: it has no
// capitals followed by a space, and "NRVN" is not a header name.
bool isForeignProtocol(const QString& message) {
    qsizetype start = 0;
    while (start <= message.size()) {
        qsizetype end = message.indexOf(QLatin1Char('\n'), start);
        if (end < 0) end = message.size();
        QStringView line = QStringView(message).mid(start, end - start);
        if (line.endsWith(u'\r')) line.chop(1);
        if ((start == 0 && isRequestLine(line)) || isHeaderLine(line)) return true;
        start = end + 1;
    }
    return false;
}

// The foreign check runs before the prefix test, so "Host: x" is closed silently instead of
// getting a legacy unknown_command reply. An empty chunk yields the default Outcome: no reply, no
// log, the connection open.
Outcome handleMessage(const QByteArray& chunk, const ConnectionFacts& facts) {
    const QString message = QString::fromLatin1(chunk).trimmed();
    if (message.isEmpty()) return {};
    if (isForeignProtocol(message)) return foreignProtocol(message, facts.ip);
    if (message.startsWith(QLatin1String("NRVN:"))) return newProtocol(message, facts);
    return oldProtocol(message, facts.ip);
}

// A refused request is answered in its own protocol. The legacy one is recognised by its bare "ok"
// reply, which only legacy power outcomes carry, and is closed. A new-protocol refusal keeps the
// connection open.
Outcome authorize(const Outcome& outcome, const QString& ip, const QString& mac, const TrustSettings& trust) {
    if (outcome.action == PowerAction::none || mayUsePower(trust, ip, mac)) return outcome;
    const QString who = mac.isEmpty() ? ip : QStringLiteral("%1 (%2)").arg(ip, mac);
    const bool legacy = outcome.reply == "ok";
    return {.reply = legacy ? QByteArrayLiteral("error:unauthorized") : QByteArrayLiteral("NRVN:error:unauthorized\n"),
            .log = QStringLiteral("🔒 Power request refused: %1 is not a trusted phone").arg(who),
            .close = legacy};
}

}  // namespace nrvn::embedded
