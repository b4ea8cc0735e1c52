#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "server/trusted_phones.h"

namespace nrvn {

class Logger;

inline constexpr int kDefaultPort = 8081;
// A configuration file larger than this is refused unread (the desktop
// application writes a few bytes).
inline constexpr std::size_t kMaxConfigBytes = 64 * 1024;

// The record of "{home}/.norvane/server_config.json".
struct ServerConfig {
    long long Port = 0;
};

// Decodes the file's content. None when it is not a JSON object whose "port"
// (matched without regard to case) is absent, null or an integer.
std::optional<ServerConfig> parseServerConfig(std::string_view content);

// The port from the configuration file, or 8081.
int loadPort(Logger& logger);

// The configuration file as last seen: a file that is rewritten, replaced,
// created or removed gives a different stamp.
struct ConfigStamp {
    bool exists = false;
    unsigned long long device = 0, inode = 0;
    long long size = 0, modifiedSeconds = 0, modifiedNanoseconds = 0;

    bool operator==(const ConfigStamp&) const = default;
};
ConfigStamp configStamp();

// The trust members of the configuration file, read now.
struct TrustLoad {
    enum class State { Absent, TooLarge, Invalid, Read };
    State state = State::Absent;  // Absent: no home, no file, or one that cannot be read
    TrustReading reading{};
};
TrustLoad loadTrust();

}  // namespace nrvn
