#pragma once

// Helpers shared by the server tests: temporary trees, recording fakes of the
// power programs, loopback clients and a child process running nrvn-server.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace nrvn::test {

using namespace std::chrono_literals;

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);
std::vector<std::string> lines(const std::string& text);

// Polls `done` until it holds or `timeout` passes.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5000ms);

// A directory under /tmp that is removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A directory of fake "shutdown" and "systemctl" programs that append their
// arguments, one call per line, to a file. Put it first on PATH.
class FakePowerPrograms {
public:
    explicit FakePowerPrograms(const TempDir& root);
    const std::string& binDir() const { return bin_; }
    std::vector<std::string> calls() const;  // "shutdown -h now", ...

private:
    std::string bin_;
    std::string record_;
};

// A port that was free a moment ago (the kernel's pick, released at once).
int freePort();
// Whether a listener could bind `port` on all addresses right now.
bool portIsFree(int port);

// A blocking loopback TCP client.
class Client {
public:
    // Connects to 127.0.0.1 (or `host`), optionally from the local address `from`.
    explicit Client(int port, const std::string& host = "127.0.0.1", const std::string& from = {},
                    int receiveBuffer = 0);
    ~Client();
    Client(Client&& other) noexcept;
    Client(const Client&) = delete;

    void send(const std::string& bytes);
    // Exactly n bytes, or fewer if the peer closes or `timeout` passes.
    std::string read(std::size_t n, std::chrono::milliseconds timeout = 3000ms);
    // Everything until the peer closes (or `timeout`); closed() tells which.
    std::string readUntilClosed(std::chrono::milliseconds timeout = 3000ms);
    // True once the peer has closed its end (reads end of stream or reset).
    bool peerClosed(std::chrono::milliseconds timeout = 3000ms);
    bool closed() const { return closed_; }
    void close();
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    bool closed_ = false;
};

// One exchange: connect, send, read everything until the server closes.
std::string exchange(int port, const std::string& message, const std::string& from = {});

// Path of the nrvn-server executable under test.
std::string serverExecutable();

// A server program (nrvn-server unless told otherwise) started as a child
// with its own environment; its standard output and error go to files.
class ServerProcess {
public:
    struct Options {
        std::map<std::string, std::string> env;  // added to a minimal environment
        std::optional<int> openFileLimit = {};
        std::string program = serverExecutable();
        std::vector<std::string> args = {};
    };
    explicit ServerProcess(Options options);
    ~ServerProcess();  // kills the server if it still runs

    pid_t pid() const { return pid_; }
    std::string out() const;  // standard output so far
    std::string err() const;  // standard error so far
    bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout = 5000ms) const;
    // Exit status, or none if it has not exited within `timeout`.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = 5000ms);
    void signal(int signo) const;
    // utime + stime of the process, in seconds.
    double cpuSeconds() const;
    // Children of the server that have finished but were not collected.
    int zombieChildren() const;

private:
    TempDir dir_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace nrvn::test
