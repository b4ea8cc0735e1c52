#include "logging/logger.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace nrvn {
namespace {

std::string envOrEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

const std::string kLogName = "Norvane Server.log";

void writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

std::uint64_t rotateBytesFromEnv() {
    const std::string text = envOrEmpty("NRVN_LOG_ROTATE_BYTES");
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value == 0) return kDefaultLogRotateBytes;
    return value;
}

int openForAppend(const UserFiles& files, int dirFd) {
    return files.openFile(dirFd, kLogName, O_WRONLY | O_CREAT | O_APPEND, 0644);
}

void reportOpenFailure(const std::string& path) {
    std::fprintf(stderr, "⚠️ Could not open log file: open %s: %s\n", path.c_str(), std::strerror(errno));
}

}  // namespace

std::string getLogDir() {
    if (auto programData = envOrEmpty("PROGRAMDATA"); !programData.empty()) {
        return programData + "/Norvane";
    }
    if (auto home = envOrEmpty("HOME"); !home.empty()) {
        return home + "/.norvane";
    }
    return {};
}

Logger::Logger(int stdoutFd) : stdoutFd_(stdoutFd) {}

Logger::~Logger() { Close(); }

void Logger::openLogFile() {
    std::string dir = getLogDir();
    if (dir.empty()) return;
    std::string path = dir + "/" + kLogName;
    UserFiles files = UserFiles::fromEnvironment();
    // PROGRAMDATA's directory is made with its parents; a home that does not
    // exist is never made (by the service it would be made as root): then
    // there is no log file.
    bool create = true;
    if (envOrEmpty("PROGRAMDATA").empty()) {
        struct stat home{};
        create = ::stat(envOrEmpty("HOME").c_str(), &home) == 0 && S_ISDIR(home.st_mode);
    }
    // The directory stays open, so that a rotation happens where the file was
    // opened, whatever is put at the path meanwhile.
    const int dirFd = files.openDir(dir, create);
    const int fd = dirFd < 0 ? -1 : openForAppend(files, dirFd);
    if (fd < 0) {
        const int error = errno;
        if (dirFd >= 0) ::close(dirFd);
        if (const auto& refusal = files.refusal()) {
            std::fprintf(stderr, "⚠️ Could not open log file: %s: %s\n", path.c_str(), refusal->c_str());
            return;
        }
        errno = error;
        reportOpenFailure(path);
        return;
    }
    struct stat st{};
    std::lock_guard lock(mu);
    files_ = std::move(files);
    dirFd_ = dirFd;
    logFile = fd;
    path_ = path;
    rotateBytes_ = rotateBytesFromEnv();
    fileSize_ = ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// Called with the lock held, between two whole lines, so no line is split
// between the two files and neither grows past rotateBytes_.
void Logger::rotate(std::size_t incoming) {
    struct stat st{};
    if (::fstat(logFile, &st) == 0) {
        // The desktop application's "Clear log" may have emptied the file meanwhile.
        const auto size = static_cast<std::uint64_t>(st.st_size);
        if (size == 0 || size + incoming <= rotateBytes_) {
            fileSize_ = size;
            return;
        }
    }
    fileSize_ = 0;
    // If the rename fails the file keeps growing; it is tried again after
    // another rotateBytes_.
    if (files_.rename(dirFd_, kLogName, kLogName + ".1") != 0) return;
    ::close(logFile);
    logFile = openForAppend(files_, dirFd_);
    if (logFile < 0) reportOpenFailure(path_);
}

void Logger::Close() {
    std::lock_guard lock(mu);
    if (logFile >= 0) {
        ::close(logFile);
        logFile = -1;
    }
    if (dirFd_ >= 0) {
        ::close(dirFd_);
        dirFd_ = -1;
    }
}

std::string Logger::LogPath() const { return path_; }

std::string Logger::timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &local);
    return buf;
}

std::string Logger::substitute(std::string_view format, const std::string* values, std::size_t count) {
    std::string out;
    out.reserve(format.size() + 32);
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c == '%' && i + 1 < format.size()) {
            char verb = format[i + 1];
            if (verb == '%') {
                out += '%';
                ++i;
                continue;
            }
            if ((verb == 's' || verb == 'd' || verb == 'v') && next < count) {
                out += values[next++];
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

void Logger::Fatal(std::string_view message) { writeLine(message, 2, /*stampConsole=*/false); }

void Logger::writeLine(std::string_view message, int consoleFd, bool stampConsole) {
    std::lock_guard lock(mu);
    std::string line = timestamp();
    line.reserve(line.size() + 1 + message.size() + 1);
    line += ' ';
    line += message;
    line += '\n';
    if (logFile >= 0 && fileSize_ + line.size() > rotateBytes_) rotate(line.size());
    const std::string_view console = stampConsole ? std::string_view(line) : std::string_view(line).substr(line.size() - message.size() - 1);
    writeAll(consoleFd, console.data(), console.size());
    if (logFile < 0) return;
    writeAll(logFile, line.data(), line.size());
    fileSize_ += line.size();
}

}  // namespace nrvn
