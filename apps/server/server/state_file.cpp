#include "server/state_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include <nlohmann/json.hpp>

#include "logging/user_files.h"

namespace nrvn {
namespace {

const std::string kName = "nrvn-server.state";

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

struct Place {
    std::string dir;
    UserFiles files;
};

// Where the file goes, and as whom it is touched there: in the home (the
// system service may be given the user's), as the home's owner.
Place place() {
    if (std::string runtime = env("RUNTIME_DIRECTORY"); !runtime.empty()) {
        // systemd lists several directories separated by colons; the unit names one.
        return {runtime.substr(0, runtime.find(':')), {}};
    }
    if (std::string runtime = env("XDG_RUNTIME_DIR"); !runtime.empty()) return {runtime + "/norvane", {}};
    if (std::string home = env("HOME"); !home.empty()) return {home + "/.norvane", UserFiles::forHome(home)};
    return {};
}

std::string readAll(int fd) {
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < 4096) text.append(buffer, std::size_t(n));
    return text;
}

}  // namespace

std::string StateFile::path() {
    const Place where = place();
    return where.dir.empty() ? std::string() : where.dir + "/" + kName;
}

bool StateFile::Write(int port) {
    const Place where = place();
    if (where.dir.empty()) return false;
    // Only the user's runtime directory gets its own subdirectory made; the
    // others exist when the server has a log or a configuration there.
    const bool create = where.dir == env("XDG_RUNTIME_DIR") + "/norvane";
    if (create) ::mkdir(where.dir.c_str(), 0700);
    const int dirFd = where.files.openDir(where.dir, /*create=*/false);
    if (dirFd < 0) return false;
    const std::string text = nlohmann::json{{"pid", ::getpid()}, {"port", port}}.dump() + "\n";
    const std::string temporary = kName + "." + std::to_string(::getpid());
    bool written = false;
    const int fd = where.files.openFile(dirFd, temporary, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
        written = written && where.files.rename(dirFd, temporary, kName) == 0;
        if (!written) ::unlinkat(dirFd, temporary.c_str(), 0);
    }
    ::close(dirFd);
    if (written) path_ = where.dir + "/" + kName;
    return written;
}

void StateFile::Remove() {
    if (path_.empty()) return;
    const std::string path = std::exchange(path_, {});
    const Place where = place();
    const int dirFd = where.files.openDir(where.dir, /*create=*/false);
    if (dirFd < 0) return;
    // Another server may have written its own since.
    if (const int fd = where.files.openFile(dirFd, kName, O_RDONLY); fd >= 0) {
        const std::string text = readAll(fd);
        ::close(fd);
        const auto state = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
        const bool ours = state.is_object() && state.contains("pid") && state["pid"].is_number_integer() &&
                          state["pid"].get<long long>() == ::getpid();
        if (ours) ::unlinkat(dirFd, kName.c_str(), 0);
    }
    ::close(dirFd);
}

}  // namespace nrvn
