#include "logging/user_files.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>
#include <optional>
#include <string>
#include <vector>

namespace nrvn {
namespace {

// mkdir -p; errors are left for the open that follows to report.
void makeDirs(const std::string& dir, mode_t mode) {
    for (std::size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos == dir.size() || dir[pos] == '/') {
            ::mkdir(dir.substr(0, pos).c_str(), mode);
        }
    }
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The file-system identity of the calling thread, switched for a scope. The
// kernel drops root's file capabilities while the fsuid is not 0, so
// permissions are checked exactly as for the user.
class ActingAs {
public:
    template <typename Account>
    explicit ActingAs(const std::optional<Account>& account) {
        if (!account) return;
        active_ = true;
        previousGid_ = static_cast<gid_t>(::setfsgid(account->gid));
        previousUid_ = static_cast<uid_t>(::setfsuid(account->uid));
        // Neither call reports a failure; asking with an invalid id answers the current one.
        switched_ = static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) == account->uid &&
                    static_cast<gid_t>(::setfsgid(static_cast<gid_t>(-1))) == account->gid;
    }
    ~ActingAs() {
        if (!active_) return;
        const int saved = errno;
        ::setfsuid(previousUid_);
        ::setfsgid(previousGid_);
        errno = saved;
    }
    ActingAs(const ActingAs&) = delete;
    ActingAs& operator=(const ActingAs&) = delete;

    // False when the switch did not happen: then nothing may be touched.
    bool ok() const { return !active_ || switched_; }

private:
    bool active_ = false;
    bool switched_ = false;
    uid_t previousUid_ = 0;
    gid_t previousGid_ = 0;
};

// The login group of `uid`, or none for an account without a passwd entry.
std::optional<gid_t> loginGroup(uid_t uid) {
    struct passwd entry{};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
    return found->pw_gid;
}

// NRVN_USER_ID as a user id: decimal digits only, in range.
std::optional<uid_t> parseUserId(const char* text) {
    if (!text || !*text) return std::nullopt;
    unsigned long long value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(*c - '0');
        if (value >= static_cast<uid_t>(-1)) return std::nullopt;
    }
    return static_cast<uid_t>(value);
}

}  // namespace

UserFiles UserFiles::forHome(const std::string& home) {
    UserFiles files;
    files.home_ = withoutTrailingSlashes(home);
    if (::geteuid() != 0 || home.empty()) return files;
    struct stat st{};
    const bool isDir = ::stat(files.home_.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (const char* named = std::getenv("NRVN_USER_ID"); named && *named) {
        // The service: the user is the one named, whoever owns the home. A
        // refusal leaves owner_ set, so that nothing is touched as root.
        const auto uid = parseUserId(named);
        const auto gid = uid ? loginGroup(*uid) : std::nullopt;
        files.owner_ = Account{uid.value_or(static_cast<uid_t>(-1)), gid.value_or(static_cast<gid_t>(-1))};
        if (!uid) {
            files.refusal_ = "NRVN_USER_ID is not a user id: " + std::string(named);
        } else if (!gid) {
            files.refusal_ = "user " + std::to_string(*uid) + " has no passwd entry";
        } else if (!isDir) {
            files.refusal_ = "the home " + files.home_ + " is not a directory";
        } else if (st.st_uid != *uid) {
            files.refusal_ = "the home " + files.home_ + " belongs to user " + std::to_string(st.st_uid) +
                             ", not to user " + std::to_string(*uid);
        }
        return files;
    }
    if (!isDir || st.st_uid == 0) return files;
    // The user's own group, as their login has it; the home's group if the
    // account is unknown.
    files.owner_ = Account{st.st_uid, loginGroup(st.st_uid).value_or(st.st_gid)};
    return files;
}

UserFiles UserFiles::fromEnvironment() {
    const char* home = std::getenv("HOME");
    return forHome(home ? home : "");
}

std::optional<uid_t> UserFiles::actingUser() const {
    if (!owner_) return std::nullopt;
    return owner_->uid;
}

int UserFiles::openDir(const std::string& dir, bool create) const {
    constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    if (refusal_) {
        errno = EPERM;
        return -1;
    }
    ActingAs as(owner_);
    if (!as.ok()) {
        errno = EPERM;
        return -1;
    }
    const bool belowHome = owner_ && (dir == home_ || dir.compare(0, home_.size() + 1, home_ + "/") == 0);
    if (!belowHome) {
        // The system's own path (or, for the user, one they chose): links are followed.
        if (create) makeDirs(dir, 0755);
        return ::open(dir.c_str(), kDirFlags);
    }
    // The home itself was given by root; every step below it is taken
    // without following a link, each relative to the last, so that no
    // directory can be swapped for a link between two steps.
    int fd = ::open(home_.c_str(), kDirFlags);
    std::size_t pos = home_.size();
    while (fd >= 0 && pos < dir.size()) {
        const std::size_t end = std::min(dir.find('/', pos + 1), dir.size());
        const std::string step = dir.substr(pos + 1, end - pos - 1);
        pos = end;
        if (step.empty() || step == ".") continue;
        int next = -1;
        if (step == "..") {
            errno = EACCES;
        } else {
            if (create) ::mkdirat(fd, step.c_str(), 0755);
            next = ::openat(fd, step.c_str(), kDirFlags | O_NOFOLLOW);
        }
        const int saved = errno;
        ::close(fd);
        errno = saved;
        fd = next;
    }
    return fd;
}

int UserFiles::openFile(int dirFd, const std::string& name, int flags, mode_t mode) const {
    if (!owner_) return ::openat(dirFd, name.c_str(), flags | O_CLOEXEC, mode);
    if (refusal_) {
        errno = EPERM;
        return -1;
    }
    ActingAs as(owner_);
    if (!as.ok()) {
        errno = EPERM;
        return -1;
    }
    // Non-blocking, so that a pipe planted in the file's place cannot hold
    // the server up; regular files do not notice.
    const int fd = ::openat(dirFd, name.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, mode);
    if (fd < 0) return -1;
    struct stat st{};
    int error = 0;
    if (::fstat(fd, &st) != 0) {
        error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        error = EINVAL;
    } else if (st.st_uid != owner_->uid) {
        error = EPERM;  // a hard link to a file of someone else
    } else if (!(flags & O_NONBLOCK) && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

int UserFiles::rename(int dirFd, const std::string& from, const std::string& to) const {
    if (refusal_) {
        errno = EPERM;
        return -1;
    }
    ActingAs as(owner_);
    if (!as.ok()) {
        errno = EPERM;
        return -1;
    }
    return ::renameat(dirFd, from.c_str(), dirFd, to.c_str());
}

}  // namespace nrvn
