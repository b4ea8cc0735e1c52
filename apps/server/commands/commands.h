#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace nrvn::commands {

// A started program: its process id and the read end of a pipe that carries
// what it writes on standard error (close-on-exec; the caller closes it).
struct Child {
    pid_t pid;
    int errorOutput;
};

// A program started by run, or why it could not be started
// ("exec: \"shutdown\": No such file or directory").
struct Started {
    std::optional<Child> child{};
    std::string error{};
};

// Starts `program` (looked up on PATH) with `args`, standard input and output
// on the null device, and returns at once without waiting.
Started run(const std::string& program, const std::vector<std::string>& args);

// Why a program that ended with `status` (as waitpid gives it) failed, or
// empty when it succeeded: what it wrote on standard error, else its exit
// status or the signal that ended it. Kept to one line.
std::string failureReason(int status, std::string_view errorText);

Started powerOff();
Started reboot();
Started suspend();

}  // namespace nrvn::commands
