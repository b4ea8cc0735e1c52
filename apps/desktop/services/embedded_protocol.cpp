#include "services/embedded_protocol.h"

#include <QStringList>

#include "core/log_text.h"

namespace nrvn::embedded {
namespace {

QString unknownCommand(const QString& what, const QString& ip) {
    return QStringLiteral("[?] Unknown command \"%1\" from %2").arg(escapeControl(what), ip);
}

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
    if (facts.subscribed) return processCommand(command, facts.ip);
    return {.reply = "NRVN:error:must_subscribe_first\n", .close = true};
}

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

}  // namespace

Outcome handleMessage(const QByteArray& chunk, const ConnectionFacts& facts) {
    const QString message = QString::fromLatin1(chunk).trimmed();
    if (message.isEmpty()) return {};
    if (message.startsWith(QLatin1String("NRVN:"))) return newProtocol(message, facts);
    return oldProtocol(message, facts.ip);
}

}  // namespace nrvn::embedded
