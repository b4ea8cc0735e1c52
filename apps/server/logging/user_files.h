#pragma once

#include <optional>
#include <string>

#include <sys/types.h>

namespace nrvn {

// How the server reaches its own files: the configuration and the log.
//
// Normally as the process itself. Run as root with the home of another user,
// it touches them only with that user's rights (setfsuid/setfsgid, on the
// calling thread only), follows no symbolic link below the home and takes
// only regular files that belong to the user. So nothing that the user, or
// any program of theirs, plants in the home makes root read or write another
// file, and the files it creates belong to the user, who can still empty or
// remove them.
//
// The system service is told whose home it is given: NRVN_USER_ID holds that
// user's id (systemd sets it, beside HOME, from the drop-in written when the
// user installed the service). Then the files are touched as that user, and a
// home that belongs to anyone else (root included) is refused as a whole: its
// files count as unreadable, and refusal() says why.
class UserFiles {
public:
    // Decided from the effective user, NRVN_USER_ID and the owner of `home`.
    static UserFiles forHome(const std::string& home);
    // forHome(HOME).
    static UserFiles fromEnvironment();

    // The account the files are touched as, when it is not the process's own.
    std::optional<uid_t> actingUser() const;
    // Why nothing in the home may be touched, or none.
    const std::optional<std::string>& refusal() const { return refusal_; }

    // Opens the directory `dir` for the calls below, creating the parts that
    // are missing (mode 755) when `create`. -1 with errno set on failure.
    int openDir(const std::string& dir, bool create) const;
    // Opens `name` in the directory `dirFd`; `flags` as for open(2).
    // -1 with errno set on failure: ELOOP for a link, EPERM for a file of
    // someone else or a refused home, EINVAL for a file that is not a
    // regular one.
    int openFile(int dirFd, const std::string& name, int flags, mode_t mode = 0) const;
    // renameat(2) within `dirFd`.
    int rename(int dirFd, const std::string& from, const std::string& to) const;

private:
    struct Account {
        uid_t uid;
        gid_t gid;
    };

    std::string home_;
    std::optional<Account> owner_;
    std::optional<std::string> refusal_;
};

}  // namespace nrvn
