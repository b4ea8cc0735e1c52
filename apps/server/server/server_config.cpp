#include "server/server_config.h"

#include <cstdlib>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "logging/logger.h"

namespace nrvn {
namespace {

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The whole file, or none when it cannot be opened or read (a directory included).
std::optional<std::string> readWholeFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string content;
    char chunk[4096];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        content.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

}  // namespace

std::optional<ServerConfig> parseServerConfig(std::string_view content) {
    // Keep the document's key order so that, as with any decoder that walks
    // the text, the last of several matching keys wins.
    nlohmann::ordered_json doc = nlohmann::ordered_json::parse(content, nullptr, /*allow_exceptions=*/false,
                                                               /*ignore_comments=*/false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    ServerConfig config;
    for (const auto& [key, value] : doc.items()) {
        if (!equalsIgnoreCase(key, "port")) continue;
        if (value.is_null()) continue;
        if (value.is_number_integer() && !value.is_number_unsigned()) {
            config.Port = value.get<long long>();
        } else if (value.is_number_unsigned() &&
                   value.get<unsigned long long>() <= static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
            config.Port = static_cast<long long>(value.get<unsigned long long>());
        } else {
            return std::nullopt;
        }
    }
    return config;
}

int loadPort(Logger& logger) {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return kDefaultPort;
    auto content = readWholeFile(std::string(home) + "/.norvane/server_config.json");
    if (!content) return kDefaultPort;
    auto config = parseServerConfig(*content);
    if (!config) {
        logger.Log("⚠️ Invalid config file, using default port %d", kDefaultPort);
        return kDefaultPort;
    }
    if (config->Port >= 1 && config->Port <= 65535) {
        logger.Log("📋 Loaded port %d from config", config->Port);
        return static_cast<int>(config->Port);
    }
    return kDefaultPort;
}

}  // namespace nrvn
