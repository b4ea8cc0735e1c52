// The in-process server's decisions for one received chunk, without sockets:
// the exact reply bytes, the log entry, the power action and whether the
// connection closes or is registered.

#include <QTest>

#include "services/embedded_protocol.h"

using namespace nrvn::embedded;

// Registers Outcome so it can be a QTest data column.
Q_DECLARE_METATYPE(nrvn::embedded::Outcome)

namespace {

// The source address given to handleMessage; every log line names it.
const QString lan = QStringLiteral("192.168.1.20");

}  // namespace

class EmbeddedProtocolTest : public QObject {
    Q_OBJECT
private slots:
    // Each row gives a chunk, whether the connection is already subscribed and the expected
    // Outcome; fields left out take Outcome's defaults, which decides checks as well.
    void decides_data() {
        QTest::addColumn<QByteArray>("chunk");
        QTest::addColumn<bool>("subscribed");
        QTest::addColumn<Outcome>("expected");
        using A = PowerAction;
        auto row = [](const char* name, QByteArray chunk, bool subscribed, Outcome expected) {
            QTest::newRow(name) << chunk << subscribed << expected;
        };
        row("status", "NRVN:2.2.0:status", false,
            {.reply = "NRVN:online\n", .log = "[STATUS] Check from 192.168.1.20", .close = true});
        // Leading space and the trailing CR LF are trimmed; the middle field becomes the version
        // in the log.
        row("subscribe", " NRVN:3.1.4:subscribe\r\n", false,
            {.reply = "NRVN:ok\n", .log = "[+] Device connected: 192.168.1.20 (app v3.1.4)", .subscribe = true});
        // Subscribing on an already subscribed connection registers the device again.
        row("subscribeAgainRegistersAgain", "NRVN:3.1.4:subscribe", true,
            {.reply = "NRVN:ok\n", .log = "[+] Device connected: 192.168.1.20 (app v3.1.4)", .subscribe = true});
        // Control bytes in the version are logged as \xNN in upper-case hex, e.g. ESC as \x1B, so
        // the entry stays one printable line.
        row("versionWithControls", "NRVN:1\x1b[2J\x85\x7f:subscribe", false,
            {.reply = "NRVN:ok\n", .log = "[+] Device connected: 192.168.1.20 (app v1\\x1B[2J\\x85\\x7F)",
             .subscribe = true});
        // A reply alone: nothing logged, and the connection stays open.
        row("badlyFormedStaysOpen", "NRVN:2.2.0", false, {.reply = "NRVN:error:invalid_format\n"});
        // A power command before subscribing is refused and closed without a log line.
        row("powerBeforeSubscribing", "NRVN:1:shutdown", false,
            {.reply = "NRVN:error:must_subscribe_first\n", .close = true});
        row("shutdown", "NRVN:1:shutdown", true,
            {.reply = "NRVN:ok\n", .log = "[POWER] SHUTDOWN requested by 192.168.1.20", .action = A::shutdown});
        row("restart", "NRVN:1:restart", true,
            {.reply = "NRVN:ok\n", .log = "[RESTART] RESTART requested by 192.168.1.20", .action = A::restart});
        row("sleep", "NRVN:1:sleep", true,
            {.reply = "NRVN:ok\n", .log = "[SLEEP] SLEEP requested by 192.168.1.20", .action = A::sleep});
        // Status closes the connection even when it is subscribed.
        row("statusWhenSubscribedCloses", "NRVN:1:status", true,
            {.reply = "NRVN:online\n", .log = "[STATUS] Check from 192.168.1.20", .close = true});
        row("capitalisedCommand", "NRVN:1:Shutdown", true,
            {.reply = "NRVN:error:unknown_command\n", .log = "[?] Unknown command \"Shutdown\" from 192.168.1.20"});
        // The chunk is handled as one message whose command runs from the second colon to the next
        // one, "status\nNRVN", so nothing is run.
        row("twoMessagesInOneChunk", "NRVN:1:status\nNRVN:1:sleep", true,
            {.reply = "NRVN:error:unknown_command\n",
             .log = "[?] Unknown command \"status\\nNRVN\" from 192.168.1.20"});
        // Legacy replies carry no line feed, and a legacy status is not logged.
        row("legacyStatus", "checkServerStatus", false, {.reply = "online", .close = true});
        // Legacy words act even on a subscribed connection, and always close it.
        row("legacyShutdownEvenWhenSubscribed", "Shutdown\n", true,
            {.reply = "ok", .log = "[POWER] SHUTDOWN requested by 192.168.1.20 (legacy)", .action = A::shutdown,
             .close = true});
        row("legacySleep", "Sleep", false,
            {.reply = "ok", .log = "[SLEEP] SLEEP requested by 192.168.1.20 (legacy)", .action = A::sleep,
             .close = true});
        row("legacyRestart", "Restart", false,
            {.reply = "ok", .log = "[RESTART] RESTART requested by 192.168.1.20 (legacy)", .action = A::restart,
             .close = true});
        // The embedded line feed is escaped in the quote, so the chunk's text cannot appear in the
        // log as an entry of its own.
        row("legacyForgedLine", "x\n2026/12/16 09:00:00 [POWER] SHUTDOWN requested by 192.168.1.66", false,
            {.reply = "error:unknown_command",
             .log = "[?] Unknown command \"x\\n2026/12/16 09:00:00 [POWER] SHUTDOWN requested by 192.168.1.66\" "
                    "from 192.168.1.20",
             .close = true});
        // Built with an explicit length so the NUL byte stays in the chunk; tab is logged as \t
        // and NUL as \x00.
        row("legacyTabsAndNul", QByteArray("a\tb\0c", 5), false,
            {.reply = "error:unknown_command", .log = "[?] Unknown command \"a\\tb\\x00c\" from 192.168.1.20",
             .close = true});
        // White space alone gives an empty Outcome: no reply, no log, no close.
        row("onlyWhiteSpace", " \r\n\t", true, {});
        // A web page's request: never answered, the connection ends at its headers
        // (the body, with a power word in it, may follow in a chunk of its own).
        row("webPageHeaders",
            "POST / HTTP/1.1\r\nHost: 127.0.0.1:8081\r\nOrigin: http://127.0.0.1:8000\r\n"
            "Content-Type: text/plain;charset=UTF-8\r\nContent-Length: 2008\r\n\r\n",
            false, {.log = "🚫 Closed a connection from 192.168.1.20 that is not a phone: \"POST / HTTP/1.1\"", .close = true});
        // A power word in a body sent in the same chunk does not act either.
        row("webPageHeadersAndBody", "POST /x HTTP/1.1\r\nHost: a\r\n\r\nShutdown", false,
            {.log = "🚫 Closed a connection from 192.168.1.20 that is not a phone: \"POST /x HTTP/1.1\"", .close = true});
        // A request closes even a subscribed connection, and its control bytes are escaped in the
        // quote.
        row("webSocketOnASubscribedConnection", "GET /\x1b[2J HTTP/1.1\r\nUpgrade: websocket", true,
            {.log = "🚫 Closed a connection from 192.168.1.20 that is not a phone: \"GET /\\x1B[2J HTTP/1.1\"",
             .close = true});
        // A second line shaped like a header is enough; the quote is the first line, "x".
        row("aHeaderLineAlone", "x\nsec-fetch-mode: no-cors", false,
            {.log = "🚫 Closed a connection from 192.168.1.20 that is not a phone: \"x\"", .close = true});
        // A word, a space and a slash, with no HTTP version, is not taken as a request but as an
        // unknown legacy command.
        row("aWordAndASlashIsNoRequest", "Shutdown /now", false,
            {.reply = "error:unknown_command", .log = "[?] Unknown command \"Shutdown /now\" from 192.168.1.20",
             .close = true});
    }
    void decides() {
        QFETCH(QByteArray, chunk);
        QFETCH(bool, subscribed);
        QFETCH(Outcome, expected);
        // The decision is made from the chunk and the connection's address and subscription state
        // alone, with no socket.
        const Outcome got = handleMessage(chunk, {.ip = lan, .subscribed = subscribed});
        // Each field is compared separately, so a failure names the field that differs.
        QCOMPARE(got.reply, expected.reply);
        QCOMPARE(got.log, expected.log);
        QCOMPARE(got.action, expected.action);
        QCOMPARE(got.close, expected.close);
        QCOMPARE(got.subscribe, expected.subscribe);
    }
};

QTEST_GUILESS_MAIN(EmbeddedProtocolTest)
#include "embedded_protocol_test.moc"
