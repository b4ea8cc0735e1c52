/*
 * Starts helper programs without waiting for them and turns how they ended into a one-line reason.
 * run builds an argv, sends standard input and output to the null device, sends standard error
 * into a pipe and spawns the program from PATH. It returns the pid and the pipe's read end for the
 * caller to wait on and read. The caller then passes the waitpid status and the collected text to
 * failureReason.
 */
#include "commands/commands.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "logging/log_text.h"

extern char** environ;

namespace nrvn::commands {

namespace {

std::string execError(const std::string& program, int error) {
    return "exec: \"" + program + "\": " + std::strerror(error);
}

}  // namespace

Started run(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // One slot for the program name, one per argument and one for the terminating null.
    argv.reserve(args.size() + 2);
    // The casts only satisfy the spawn signature; the strings must stay alive until posix_spawnp
    // returns.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // Standard error is kept: it is what the program says when it refuses.
    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) return {.error = execError(program, errno)};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&files, errorPipe[1], 2);
    // The child must not hold on to the server's listener and connections.
    posix_spawn_file_actions_addclosefrom_np(&files, 3);

    // The server ignores SIGPIPE; an ignored signal survives exec, so give the
    // child the default dispositions back.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t none;
    sigemptyset(&none);
    // An empty mask keeps signals blocked in the server from staying blocked in the child.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    // posix_spawnp returns the error number instead of setting errno, so rc goes into the message.
    int rc = posix_spawnp(&pid, program.c_str(), &files, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&files);
    ::close(errorPipe[1]);
    // The write end is closed in the parent, so reads on the read end see end of file once the
    // child exits.
    if (rc != 0) {
        ::close(errorPipe[0]);
        return {.error = execError(program, rc)};
    }
    return {.child = Child{pid, errorPipe[0]}};
}

std::string failureReason(int status, std::string_view errorText) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!errorText.empty() && blank(errorText.back())) errorText.remove_suffix(1);
    while (!errorText.empty() && blank(errorText.front())) errorText.remove_prefix(1);
    // Surrounding blanks are trimmed first, so "  denied\n" becomes "denied"; inner newlines are
    // escaped.
    if (!errorText.empty()) return escapeControl(errorText);
    // For example, SIGKILL gives "killed by signal 9".
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

Started powerOff() { return run("shutdown", {"-h", "now"}); }
Started reboot() { return run("shutdown", {"-r", "now"}); }
Started suspend() { return run("systemctl", {"suspend"}); }

}  // namespace nrvn::commands
