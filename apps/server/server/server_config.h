#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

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

}  // namespace nrvn
