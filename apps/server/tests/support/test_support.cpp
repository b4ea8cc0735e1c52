/*
 * Support code for the server tests: file and line helpers, a polling wait, self-removing
 * temporary directories, shell-script fakes that record their calls, port probes, a blocking TCP
 * client built on poll and recv, and a wrapper that forks and execs a server program. Client keeps
 * one socket and a closed_ flag, which read sets when the peer ends the stream; readUntilClosed
 * and peerClosed build on read. ServerProcess owns a TempDir whose stdout and stderr files the
 * child writes and out() and err() read back. waitForExit reaps the child with WNOHANG and caches
 * the status, which the destructor checks before killing.
 */
#include "support/test_support.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace nrvn::test {

std::string readFile(const std::string& path) {
    // A file that cannot be opened yields an empty string rather than an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& content) {
    // Parents are created first, so a nested path such as .norvane/server_config.json can be
    // written into a fresh directory. The stream truncates an existing file.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // getline drops each newline, and a trailing one adds no empty entry: "a\nb\n" gives {"a",
    // "b"}, and empty text gives none.
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // done is checked before any sleep, so a condition that already holds returns at once.
    // Otherwise it polls every 10 ms and gives up at the first failed check past the deadline.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

TempDir::TempDir() {
    char pattern[] = "/tmp/nrvn-test-XXXXXX";
    // mkdtemp fills in the six X characters in place, so the pattern must be a writable array.
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing if removal fails.
    std::filesystem::remove_all(path_, ignored);
}

FakePowerPrograms::FakePowerPrograms(const TempDir& root) : bin_(root / "fakebin"), record_(root / "power-calls") {
    for (const char* name : {"shutdown", "systemctl"}) {
        // Each script appends its own name and arguments as one line, for example "shutdown -h
        // now", to the record file named in single quotes.
        std::string script = "#!/bin/sh\necho \"" + std::string(name) + " $*\" >> '" + record_ + "'\n";
        writeFile(bin_ + "/" + name, script);
        ::chmod((bin_ + "/" + name).c_str(), 0755);
    }
}

// Before any call the record file does not exist, so the list is empty.
std::vector<std::string> FakePowerPrograms::calls() const { return lines(readFile(record_)); }

// Binding with port 0 lets the kernel choose. The socket is closed at once, so another process may
// take the port before it is used.
int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Free on every address, as the servers bind it: a port still held on
    // another loopback address (a test's clients from 127.0.0.2) is not.
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

bool portIsFree(int port) {
    // A dual-stack IPv6 socket with IPV6_V6ONLY off, bound to the zeroed any-address, tests IPv4
    // and IPv6 together. SO_REUSEADDR keeps connections left in TIME_WAIT from counting as busy.
    int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    int off = 0, on = 1;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_port = htons(static_cast<uint16_t>(port));
    bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return free;
}

Client::Client(int port, const std::string& host, const std::string& from, int receiveBuffer) {
    // A colon in host picks IPv6. The from address is bound only as IPv4.
    bool v6 = host.find(':') != std::string::npos;
    fd_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The receive buffer is set before connect, when the TCP window is set up.
    if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (!from.empty()) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            throw std::runtime_error("bind to " + from + " failed");
        }
    }
    int rc;
    if (v6) {
        sockaddr_in6 addr{};
        addr.sin6_family = AF_INET6;
        addr.sin6_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET6, host.c_str(), &addr.sin6_addr);
        rc = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } else {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
        rc = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    if (rc != 0) throw std::runtime_error(std::string("connect failed: ") + std::strerror(errno));
}

Client::~Client() { close(); }

// The source gives up its descriptor, so its destructor does not close the moved socket. This lets
// a Client be returned from a function or stored in a vector.
Client::Client(Client&& other) noexcept : fd_(other.fd_), closed_(other.closed_) { other.fd_ = -1; }

void Client::close() {
    // A second close does nothing because fd_ is already -1. closed_ is left alone, since it
    // records only the peer's close.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void Client::send(const std::string& bytes) {
    // MSG_NOSIGNAL turns a write to a reset peer into an error instead of SIGPIPE. A short send
    // also counts as failure.
    if (::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) {
        throw std::runtime_error("send failed");
    }
}

std::string Client::read(std::size_t n, std::chrono::milliseconds timeout) {
    std::string out;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (out.size() < n && !closed_) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buf[4096];
        // Each recv asks for at most the bytes still wanted, so the next message stays in the
        // socket for the following read.
        ssize_t got = ::recv(fd_, buf, std::min(sizeof buf, n - out.size()), 0);
        // Zero means end of stream and a negative result an error such as a reset; both mark the
        // peer closed. A poll timeout leaves closed_ false.
        if (got <= 0) {
            closed_ = true;
            break;
        }
        out.append(buf, static_cast<std::size_t>(got));
    }
    return out;
}

std::string Client::readUntilClosed(std::chrono::milliseconds timeout) {
    // A count too large to be reached makes read stop only at close or timeout.
    return read(std::string::npos / 2, timeout);
}

bool Client::peerClosed(std::chrono::milliseconds timeout) {
    readUntilClosed(timeout);
    return closed_;
}

std::string exchange(int port, const std::string& message, const std::string& from) {
    Client client(port, "127.0.0.1", from);
    client.send(message);
    return client.readUntilClosed();
}

std::string serverExecutable() {
    // NRVN_SERVER_BIN in the environment overrides the path compiled in under the same name.
    if (const char* path = std::getenv("NRVN_SERVER_BIN")) return path;
    return NRVN_SERVER_BIN;
}

ServerProcess::ServerProcess(Options options) {
    // No system directory on PATH: a power program can only ever be a test fake.
    std::map<std::string, std::string> env = {{"PATH", "/nonexistent"}, {"LANG", "C.UTF-8"}};
    for (auto& [k, v] : options.env) env[k] = v;
    std::vector<std::string> envText;
    for (auto& [k, v] : env) envText.push_back(k + "=" + v);
    // envp and argv point into envText, exe and options.args, which stay alive through fork and
    // execve.
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = options.program;
    std::vector<char*> argv = {exe.data()};
    for (auto& a : options.args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string outPath = dir_ / "stdout", errPath = dir_ / "stderr";

    // The parent only records the pid and returns. A failed fork leaves -1, which the destructor
    // skips.
    pid_ = ::fork();
    if (pid_ == 0) {
        // The child reads from /dev/null and writes standard output and error to fresh files in
        // dir_.
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (options.openFileLimit) {
            // Soft and hard limits get the same value, applied before execve so the server starts
            // under it.
            rlimit limit{static_cast<rlim_t>(*options.openFileLimit), static_cast<rlim_t>(*options.openFileLimit)};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        ::execve(exe.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
}

ServerProcess::~ServerProcess() {
    // Only a child not yet reaped is killed; it is then waited for so it does not remain a zombie.
    if (!status_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::string ServerProcess::out() const { return readFile(dir_ / "stdout"); }
std::string ServerProcess::err() const { return readFile(dir_ / "stderr"); }

bool ServerProcess::waitForOutput(const std::string& text, std::chrono::milliseconds timeout) const {
    return eventually([&] { return out().find(text) != std::string::npos; }, timeout);
}

std::optional<int> ServerProcess::waitForExit(std::chrono::milliseconds timeout) {
    // A reaped child cannot be waited for again, so the cached status is returned.
    if (status_) return status_;
    eventually(
        [&] {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                // A normal exit gives its code, and a signal gives 128 plus its number: SIGKILL,
                // 9, gives 137.
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            return status_.has_value();
        },
        timeout);
    return status_;
}

void ServerProcess::signal(int signo) const { ::kill(pid_, signo); }

double ServerProcess::cpuSeconds() const {
    std::string stat = readFile("/proc/" + std::to_string(pid_) + "/stat");
    // Fields after the command name, which is in parentheses and may hold blanks.
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::vector<std::string> f;
    for (std::string w; rest >> w;) f.push_back(w);
    // f[0] is field 3 (state); utime and stime are fields 14 and 15.
    double ticks = std::stod(f[11]) + std::stod(f[12]);
    // sysconf(_SC_CLK_TCK) is ticks per second, turning the tick count into seconds.
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

int ServerProcess::zombieChildren() const {
    int zombies = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::string name = entry.path().filename();
        // Only numeric /proc entries are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string stat = readFile(entry.path() / "stat");
        auto close = stat.rfind(')');
        // An entry that vanished after listing reads as empty and is skipped.
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid == std::to_string(pid_) && state == "Z") ++zombies;
    }
    return zombies;
}

}  // namespace nrvn::test
