#include "server/server_config.h"

#include <cstdlib>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "logging/logger.h"
#include "logging/user_files.h"
#include "server/protocol.h"

namespace nrvn {
namespace {

struct ConfigFile {
    std::optional<std::string> content{};  // none: missing or unreadable
    bool tooLarge = false;
    std::optional<std::string> refusal{};   // why the home was not looked into
};

// "{home}/.norvane/server_config.json" in full; nothing when it cannot be
// opened or read (a directory included) or is larger than any real
// configuration, which is never read into memory.
ConfigFile readConfigFile(const std::string& home) {
    const UserFiles files = UserFiles::forHome(home);
    if (files.refusal()) return {.refusal = files.refusal()};
    const int dir = files.openDir(home + "/.norvane", /*create=*/false);
    if (dir < 0) return {};
    const int fd = files.openFile(dir, "server_config.json", O_RDONLY);
    ::close(dir);
    if (fd < 0) return {};
    struct stat st{};
    if (::fstat(fd, &st) == 0 && st.st_size > static_cast<off_t>(kMaxConfigBytes)) {
        ::close(fd);
        return {.tooLarge = true};
    }
    std::string content;
    char chunk[4096];
    for (;;) {
        // A file whose size said otherwise (one that grows while it is read).
        if (content.size() > kMaxConfigBytes) {
            ::close(fd);
            return {.tooLarge = true};
        }
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return {};
        }
        if (n == 0) break;
        content.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return {.content = std::move(content)};
}

}  // namespace

std::optional<ServerConfig> parseServerConfig(std::string_view content) {
    // Members are taken in text order, as by a decoder that fills the record
    // while it reads: the last matching key wins, null leaves the value as it
    // was, any other non-integer fails the file. The finished document can't
    // be used for this: it keeps one entry per exact key, in the place of its
    // first occurrence, with the last value ({"port":1,"Port":2,"port":3}
    // would give 2, {"port":1,"port":null} 0, {"port":"x","port":1} 1).
    using json = nlohmann::json;
    ServerConfig config;
    bool portNext = false;
    bool invalid = false;
    json::parser_callback_t walk = [&](int depth, json::parse_event_t event, json& parsed) {
        if (depth != 1) return true;  // only the top-level object's own members
        if (event == json::parse_event_t::key) {
            portNext = protocol::equalsIgnoringCase(parsed.get_ref<const std::string&>(), "port");
            return true;
        }
        if (!portNext) return true;
        portNext = false;  // this event starts the value of that key
        if (event != json::parse_event_t::value) {
            invalid = true;  // an object or an array
        } else if (parsed.is_number_integer() && !parsed.is_number_unsigned()) {
            config.Port = parsed.get<long long>();
        } else if (parsed.is_number_unsigned() &&
                   parsed.get<unsigned long long>() <= static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
            config.Port = static_cast<long long>(parsed.get<unsigned long long>());
        } else if (!parsed.is_null()) {
            invalid = true;
        }
        return true;
    };
    json doc = json::parse(content, walk, /*allow_exceptions=*/false, /*ignore_comments=*/false);
    if (doc.is_discarded() || !doc.is_object() || invalid) return std::nullopt;
    return config;
}

ConfigStamp configStamp() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return {};
    const UserFiles files = UserFiles::forHome(home);
    const int dir = files.openDir(std::string(home) + "/.norvane", /*create=*/false);
    if (dir < 0) return {};
    struct stat st{};
    const bool found = ::fstatat(dir, "server_config.json", &st, AT_SYMLINK_NOFOLLOW) == 0;
    ::close(dir);
    if (!found) return {};
    return {.exists = true, .device = st.st_dev, .inode = st.st_ino, .size = st.st_size,
            .modifiedSeconds = st.st_mtim.tv_sec, .modifiedNanoseconds = st.st_mtim.tv_nsec};
}

TrustLoad loadTrust() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return {};
    auto file = readConfigFile(home);
    if (file.tooLarge) return {.state = TrustLoad::State::TooLarge};
    if (!file.content) return {};
    auto reading = parseTrustSettings(*file.content);
    if (!reading.settings) return {.state = TrustLoad::State::Invalid};
    return {.state = TrustLoad::State::Read, .reading = std::move(reading)};
}

int loadPort(Logger& logger) {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return kDefaultPort;
    auto file = readConfigFile(home);
    if (file.refusal) {
        logger.Log("⚠️ Config file not read: %s; using default port %d", *file.refusal, kDefaultPort);
        return kDefaultPort;
    }
    if (file.tooLarge) {
        logger.Log("⚠️ Config file larger than %d KB, using default port %d", kMaxConfigBytes / 1024, kDefaultPort);
        return kDefaultPort;
    }
    if (!file.content) return kDefaultPort;
    auto config = parseServerConfig(*file.content);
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
