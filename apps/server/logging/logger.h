#pragma once

#include <cstdint>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>

#include "logging/user_files.h"

namespace nrvn {

// Directory of the server log: "{PROGRAMDATA}/Norvane", else "{HOME}/.norvane",
// else empty (no log file, standard output only).
std::string getLogDir();

// Size that "Norvane Server.log" does not pass: a line that would take it
// further goes to a new file, after the full one was renamed to
// "Norvane Server.log.1" (replacing the one before). The two together stay
// within twice this size.
// NRVN_LOG_ROTATE_BYTES overrides it (for tests and benchmarks).
inline constexpr std::uint64_t kDefaultLogRotateBytes = 10 * 1024 * 1024;

// Writes each line, prefixed by the local time, to standard output and to
// "Norvane Server.log". Safe to call from several threads: one lock keeps every
// line whole (also across a rotation) and the order of lines the same on both
// outputs.
class Logger {
public:
    explicit Logger(int stdoutFd = 1);
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    void openLogFile();
    void Close();
    std::string LogPath() const;

    // Formats `format` with %s, %d, %v (each takes the next value in its
    // default text form) and writes one timestamped line.
    template <typename... Args>
    void Log(std::string_view format, const Args&... args) {
        if constexpr (sizeof...(Args) == 0) {
            writeLine(format, stdoutFd_);
        } else {
            std::ostringstream values[sizeof...(Args)];
            std::size_t i = 0;
            ((values[i++] << args), ...);
            std::string texts[sizeof...(Args)];
            for (std::size_t k = 0; k < sizeof...(Args); ++k) texts[k] = values[k].str();
            writeLine(substitute(format, texts, sizeof...(Args)), stdoutFd_);
        }
    }

    // A fatal error: one timestamped line to the log file, and the message
    // alone to standard error (where a supervisor such as systemd reads it),
    // not to standard output.
    void Fatal(std::string_view message);

    // "YYYY/MM/DD hh:mm:ss" for the current local time.
    static std::string timestamp();

private:
    static std::string substitute(std::string_view format, const std::string* values, std::size_t count);
    void writeLine(std::string_view message, int consoleFd, bool stampConsole = true);
    void rotate(std::size_t incoming);

    std::mutex mu;
    int logFile = -1;
    // The log directory, and who the file is touched as (see UserFiles).
    int dirFd_ = -1;
    UserFiles files_;
    int stdoutFd_;
    std::string path_;
    std::uint64_t rotateBytes_ = kDefaultLogRotateBytes;
    // What this logger believes the file holds; checked against the file
    // before rotating, since the desktop application may have emptied it.
    std::uint64_t fileSize_ = 0;
};

}  // namespace nrvn
