#pragma once

#include <optional>
#include <string_view>

namespace nrvn {

class Logger;

inline constexpr int kDefaultPort = 8081;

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
