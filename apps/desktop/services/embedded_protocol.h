#pragma once

#include <QByteArray>
#include <QString>

namespace nrvn {
struct TrustSettings;
}

namespace nrvn::embedded {

// The in-process server's protocol decisions, kept free of sockets: what one
// received chunk means and what is done about it. TcpServerService only
// carries the bytes out.

enum class PowerAction { none, shutdown, restart, sleep };

// What the server knows about the connection the chunk came from.
struct ConnectionFacts {
    QString ip{};             // the peer's address text
    bool subscribed = false;  // registered by an earlier subscribe
};

struct Outcome {
    QByteArray reply{};                      // queued first; empty: nothing is written
    QString log{};                           // one log-channel entry; empty: none
    PowerAction action = PowerAction::none;  // started last, not awaited
    bool close = false;                      // the sending side closes after the reply
    bool subscribe = false;                  // the connection is registered (log says so)

    bool operator==(const Outcome&) const = default;
};

// One chunk as the socket delivered it: each byte is one character, white
// space at both ends is trimmed, and an empty message does nothing. Text the
// peer supplied appears in the log with its control characters escaped.
// A chunk of another protocol (see isForeignProtocol) is not answered: it
// closes the connection, with one log line naming the peer.
Outcome handleMessage(const QByteArray& chunk, const ConnectionFacts& facts);

// Whether the (trimmed) message is plainly another protocol's: an HTTP request
// line or a header line that browsers write ("Host:", "Origin:", "Upgrade:",
// ...). No phone sends these; a web page the user opens can, with a body of
// its own choosing in a later chunk.
bool isForeignProtocol(const QString& message);

// The outcome for a peer that may not start power actions (mayUsePower): a
// power request is answered as unauthorized and starts nothing, a subscribed
// connection stays, a legacy one is closed, and one line names the peer (with
// its hardware address when known). Every other outcome passes unchanged.
Outcome authorize(const Outcome& outcome, const QString& ip, const QString& mac, const TrustSettings& trust);

}  // namespace nrvn::embedded
