#pragma once

#include <QByteArray>
#include <QString>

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
Outcome handleMessage(const QByteArray& chunk, const ConnectionFacts& facts);

}  // namespace nrvn::embedded
