#pragma once

#include <optional>
#include <string>

#include <sys/types.h>

namespace nrvn {

// How the server reaches its own files: the configuration and the log.
//
// Normally as the process itself. Run as root with the home of another user
// (the system service is given the home of the user who installed it), it
// touches them only with that user's rights (setfsuid/setfsgid, on the
// calling thread only), follows no symbolic link below the home and takes
// only regular files that belong to the user. So nothing that the user, or
// any program of theirs, plants in the home makes root read or write another
// file, and the files it creates belong to the user, who can still empty or
// remove them.
class UserFiles {
public:
    // Decided from the effective user and the owner of `home`.
    static UserFiles forHome(const std::string& home);
    // forHome(HOME).
    static UserFiles fromEnvironment();

    // The account the files are touched as, when it is not the process's own.
    std::optional<uid_t> actingUser() const;

    // Opens the directory `dir` for the calls below, creating the parts that
    // are missing (mode 755) when `create`. -1 with errno set on failure.
    int openDir(const std::string& dir, bool create) const;
    // Opens `name` in the directory `dirFd`; `flags` as for open(2).
    // -1 with errno set on failure: ELOOP for a link, EPERM for a file of
    // someone else, EINVAL for a file that is not a regular one.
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
};

}  // namespace nrvn
