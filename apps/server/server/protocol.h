#pragma once

// The wire protocol's decisions, kept free of sockets: what a message means,
// what is replied and logged, and what happens to the connection afterwards.
// The session code in server.cpp only carries the bytes.

#include <string>
#include <string_view>
#include <vector>

namespace nrvn {
struct TrustSettings;
}

namespace nrvn::protocol {

inline constexpr std::string_view kPrefix = "NRVN:";

inline constexpr std::string_view kOk = "NRVN:ok\n";
inline constexpr std::string_view kOnline = "NRVN:online\n";
inline constexpr std::string_view kHeartbeat = "NRVN:heartbeat\n";
inline constexpr std::string_view kInvalidFormat = "NRVN:error:invalid_format\n";
inline constexpr std::string_view kMustSubscribeFirst = "NRVN:error:must_subscribe_first\n";
inline constexpr std::string_view kUnknownCommand = "NRVN:error:unknown_command\n";
inline constexpr std::string_view kUnauthorized = "NRVN:error:unauthorized\n";
inline constexpr std::string_view kLegacyOk = "ok";
inline constexpr std::string_view kLegacyOnline = "online";
inline constexpr std::string_view kLegacyUnknown = "error:unknown_command";
inline constexpr std::string_view kLegacyUnauthorized = "error:unauthorized";

inline constexpr std::size_t kReadUnit = 1024;

enum class PowerAction { None, PowerOff, Reboot, Suspend };

// "SHUTDOWN", "RESTART", "SLEEP", as the request lines name them.
std::string_view actionName(PowerAction action);

// What the connection does once the reply is out.
enum class Next {
    Close,       // close the connection
    Subscribe,   // register the device, log `log`, then serve its read loop
    StopServer,  // close the connection, log `log`, raise the stop signal
    Unread,      // read nothing more; the connection ends with its task
    Stay,        // subscribed connection: keep reading
};

struct Outcome {
    std::string logBefore{};      // logged before the reply
    std::string_view reply{};     // empty: nothing is written
    std::string log{};            // logged after the reply (and after registering, for Subscribe)
    PowerAction action = PowerAction::None;  // started last, without waiting
    Next next = Next::Close;
    std::string version{};        // the client's version, for Subscribe

    bool operator==(const Outcome&) const = default;
};

// Leading and trailing white space removed: ASCII blanks, tabs, CR, LF, VT, FF
// and the Unicode white-space characters in their UTF-8 form.
std::string_view trimSpace(std::string_view text);

// Every colon splits; empty fields count.
std::vector<std::string_view> splitFields(std::string_view message);

// ASCII letters compared without regard to case; other bytes exactly.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

bool isLoopbackPeer(std::string_view peer);

// Whether the message is plainly another protocol's: an HTTP request line or a
// header line that browsers write ("Host:", "Origin:", "Upgrade:", ...). No
// phone sends these; a web page the user opens can, with a body of its own
// choosing in a later read.
bool isForeignProtocol(std::string_view message);

// What is done about such a message: no reply, one log line naming the peer,
// and the connection closed, so nothing that follows on it is read.
Outcome foreignProtocol(std::string_view message, std::string_view peer);

// The first message of a connection (already trimmed, not empty). Text the
// peer supplied appears in log lines with its control characters escaped.
// A message of another protocol closes the connection (foreignProtocol).
Outcome firstMessage(std::string_view message, std::string_view peer);

// A new-protocol first message.
Outcome newProtocol(std::string_view message, std::string_view peer);

// A legacy first message; the connection is always closed afterwards.
Outcome oldProtocol(std::string_view message, std::string_view peer);

// A command on a subscribed connection; the connection stays open.
Outcome processCommand(std::string_view command, std::string_view peer);

// A later message of a subscribed connection (already trimmed): only
// well-formed new-protocol messages are handled, everything else is dropped
// (an Outcome with no reply, no log and Next::Stay), but a message of another
// protocol closes the connection.
Outcome subscribedMessage(std::string_view message, std::string_view peer);

// The outcome for a peer that may not start power actions (mayUsePower): a
// power request is answered as unauthorized and starts nothing, a subscribed
// connection stays, a legacy one is closed, and one line names the peer (with
// its hardware address when known). Every other outcome passes unchanged.
Outcome authorize(Outcome outcome, std::string_view peer, std::string_view peerMac, const TrustSettings& trust);

}  // namespace nrvn::protocol
