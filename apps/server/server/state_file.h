#pragma once

#include <string>

#include <sys/types.h>

namespace nrvn {

// A small file that says which process serves on which port, for the desktop
// application: written once the listener is open, removed when the server
// stops. It lives where no peer can write and where clearing the log does
// not reach: the service's runtime directory under systemd, else the user's
// runtime directory, else the user's ".norvane" directory.
class StateFile {
public:
    StateFile() = default;
    ~StateFile() { Remove(); }
    StateFile(const StateFile&) = delete;
    StateFile& operator=(const StateFile&) = delete;

    // "{RUNTIME_DIRECTORY}/nrvn-server.state", "{XDG_RUNTIME_DIR}/norvane/…",
    // "{HOME}/.norvane/…", or empty when none of them is set.
    static std::string path();

    // Writes {"pid": …, "port": …} in one step (a reader never sees half of it).
    // False when it could not be written; the server serves anyway.
    bool Write(int port);
    // Removes the file if it is still this process's.
    void Remove();

private:
    std::string path_;
};

}  // namespace nrvn
