#include "services/auto_start_service.h"

#include <algorithm>
#include <cerrno>
#include <coroutine>
#include <cstring>
#include <optional>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>

#include "config/app_paths.h"
#include "core/app_mode_service.h"
#include "core/process_end.h"
#include "services/logger_service.h"
#include "services/preferences_store.h"

namespace nrvn {

namespace {

const QString kTag = QStringLiteral("AutoStartService");

[[noreturn]] void fail(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

QString errorText(const std::exception& e) {
    return QString::fromStdString(e.what());
}

// One argument of a desktop entry's Exec key. The quoting rules come first;
// the escapes of string values wrap them because readers undo those first.
QString desktopExecArgument(const QString& path) {
    static const QString reserved = QStringLiteral(" \t\n\r\"'\\><~|&;$*?#()`");
    static const QString escapedInQuotes = QStringLiteral("\"`$\\");
    QString argument;
    if (std::any_of(path.begin(), path.end(), [](QChar c) { return reserved.contains(c); })) {
        argument += u'"';
        for (QChar c : path) {
            if (escapedInQuotes.contains(c)) argument += u'\\';
            argument += c;
        }
        argument += u'"';
    } else {
        argument = path;
    }
    argument.replace(u'%', QStringLiteral("%%"));

    QString value;
    for (QChar c : argument) {
        switch (c.unicode()) {
            case '\\': value += QStringLiteral("\\\\"); break;
            case '\n': value += QStringLiteral("\\n"); break;
            case '\t': value += QStringLiteral("\\t"); break;
            case '\r': value += QStringLiteral("\\r"); break;
            default: value += c;
        }
    }
    return value;
}

// Why root must not be given the program at `path` to run, or none: anyone
// but root (and `owner`) who could replace the file, or any directory on the
// way to it, could make root run a program of their own. A sticky directory
// lets others add entries but not replace these.
std::optional<QString> untrustedBecause(const QString& path, uid_t owner) {
    const QString advice = QStringLiteral("; install the standalone package to run the server as a service");
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty()) return QStringLiteral("%1 cannot be resolved").arg(path) + advice;
    if (real != QDir::cleanPath(path)) {
        return QStringLiteral("%1 is reached through a symbolic link").arg(path) + advice;
    }
    for (QString step = real;; step = QFileInfo(step).path()) {
        struct stat st{};
        if (::lstat(QFile::encodeName(step).constData(), &st) != 0) {
            return QStringLiteral("%1: %2").arg(step, QString::fromLocal8Bit(std::strerror(errno))) + advice;
        }
        if (st.st_uid != 0 && st.st_uid != owner) {
            return QStringLiteral("%1 belongs to user %2, not root").arg(step).arg(st.st_uid) + advice;
        }
        const bool sticky = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
        const bool othersMayReplace = (st.st_mode & (S_IWGRP | S_IWOTH)) && !sticky;
        if (othersMayReplace) return QStringLiteral("%1 can be written by others").arg(step) + advice;
        if (step == QStringLiteral("/")) return std::nullopt;
    }
}

QString entryContent(const QString& execLine) {
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Norvane Desktop\n") +
           execLine +
           QStringLiteral(
               "\n"
               "Hidden=false\n"
               "NoDisplay=false\n"
               "X-GNOME-Autostart-enabled=true\n");
}

// What every version that wrote the unit itself put first: such a unit in
// the administrator's directory hides the package's, and the helper replaces
// it. Anything else there is the administrator's own.
bool writtenByAnOlderVersion(const QString& path) {
    static const QByteArray start =
        "[Unit]\nDescription=Norvane Server\nAfter=network.target\n\n[Service]\nType=simple\n";
    QFile unit(path);
    return !QFileInfo(path).isSymLink() && unit.open(QIODevice::ReadOnly) && unit.read(start.size()) == start;
}

}  // namespace

AutoStartService::AutoStartService(LoggerService& logger, AppModeService& appMode, PreferencesStore& preferences)
    : m_logger(logger), m_appMode(appMode), m_preferences(preferences) {}

bool AutoStartService::autoStartEnabled() const {
    return m_autoStartEnabled;
}

bool AutoStartService::guiAutoStartEnabled() const {
    return m_guiAutoStartEnabled;
}

QString AutoStartService::unitFilePath() {
    return AppPaths::systemdUnitDir() + QStringLiteral("/nrvn-server.service");
}

QString AutoStartService::dropInPath() {
    return AppPaths::systemdUnitDir() + QStringLiteral("/nrvn-server.service.d/norvane-user.conf");
}

bool AutoStartService::serviceInstalled() {
    return QFileInfo::exists(dropInPath()) || QFileInfo::exists(unitFilePath());
}

bool AutoStartService::installedForThisUser() {
    if (writtenByAnOlderVersion(unitFilePath())) return false;
    QFile dropIn(dropInPath());
    if (!dropIn.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = "Environment=NRVN_USER_ID=" + QByteArray::number(::getuid());
    return dropIn.readAll().split('\n').contains(line);
}

QCoro::Task<> AutoStartService::init() {
    try {
        if (m_appMode.isStandalone()) {
            m_autoStartEnabled = serviceInstalled();
            // A unit an older version wrote hides the package's: it is
            // replaced once, with the user's consent. Another user's service
            // is taken over only when this user starts the server.
            if (writtenByAnOlderVersion(unitFilePath())) {
                const bool repaired = co_await repairUnit();
                if (!repaired) {
                    m_logger.log(QStringLiteral("⚠️ The system service was not repaired; the next Start asks again"),
                                 kTag, LogLevel::warning);
                }
            }
            m_guiAutoStartEnabled = entryIsOn();
            co_await followGuiPreference();
        } else {
            m_autoStartEnabled = QFileInfo::exists(_autostartFilePath());
            m_guiAutoStartEnabled = entryIsOn();
            co_await followGuiPreference();
            // An entry switched off in the desktop's settings is left as it is:
            // rewriting it would switch it on again.
            if (m_autoStartEnabled && m_guiAutoStartEnabled) {
                try {
                    QFile entry(_autostartFilePath());
                    if (!entry.open(QIODevice::ReadOnly)) fail(entry.errorString());
                    if (!QString::fromUtf8(entry.readAll()).contains(execLine())) {
                        m_logger.log(QStringLiteral("🔧 Fixing outdated autostart entry"), kTag, LogLevel::info);
                        const bool rewritten = co_await _enableLinuxAutoStart();
                        if (!rewritten) fail(QStringLiteral("Cannot write ") + entry.fileName());
                    }
                } catch (const std::exception& e) {
                    m_logger.log(QStringLiteral("⚠️ Could not fix autostart: %1").arg(errorText(e)), kTag,
                                 LogLevel::warning);
                }
            }
        }
        m_logger.log(QStringLiteral("✅ AutoStartService initialized (auto-start: %1)")
                         .arg(m_autoStartEnabled ? QStringLiteral("enabled") : QStringLiteral("disabled")),
                     kTag, LogLevel::success);
    } catch (const std::exception& e) {
        m_logger.log(QStringLiteral("❌ Error initializing AutoStartService: %1").arg(errorText(e)), kTag,
                     LogLevel::error);
    }
}

bool AutoStartService::unitOutdated() const {
    return m_appMode.isStandalone() && serviceInstalled() && !installedForThisUser();
}

QCoro::Task<bool> AutoStartService::repairUnit() {
    m_logger.log(QStringLiteral("🔧 Fixing outdated systemd service"), kTag, LogLevel::info);
    co_return co_await _createLinuxService();
}

QCoro::Task<bool> AutoStartService::enable() {
    try {
        // g++ 12 mishandles a suspending co_await inside a condition: await first.
        if (m_appMode.isStandalone()) {
            m_autoStartEnabled = co_await _createLinuxService();
        } else if (m_preferences.getBool(guiAutoStartKey) == false) {
            // The user turned start at login off: a start does not turn it on.
            co_return false;
        } else {
            m_autoStartEnabled = co_await enableGuiAutoStart();
        }
        m_logger.log(QStringLiteral("🚀 Auto-start enabled"), kTag, LogLevel::success);
        co_return m_autoStartEnabled;
    } catch (const std::exception& e) {
        m_logger.log(QStringLiteral("❌ Failed to enable auto-start: %1").arg(errorText(e)), kTag, LogLevel::error);
        co_return false;
    }
}

QCoro::Task<bool> AutoStartService::enableGuiAutoStart() {
    const bool written = co_await _enableLinuxAutoStart();
    m_guiAutoStartEnabled = entryIsOn();
    if (!m_appMode.isStandalone()) m_autoStartEnabled = QFileInfo::exists(_autostartFilePath());
    if (!written) {
        m_logger.log(
            QStringLiteral("⚠️ Could not turn on start at login: %1: %2").arg(_autostartFilePath(), m_entryError),
            kTag, LogLevel::warning);
    }
    co_await m_preferences.setBool(guiAutoStartKey, true);
    co_return m_guiAutoStartEnabled;
}

QCoro::Task<bool> AutoStartService::disableGuiAutoStart() {
    const bool removed = co_await _disableLinuxAutoStart();
    m_guiAutoStartEnabled = entryIsOn();
    if (!m_appMode.isStandalone()) m_autoStartEnabled = QFileInfo::exists(_autostartFilePath());
    if (!removed) {
        m_logger.log(
            QStringLiteral("⚠️ Could not turn off start at login: %1: %2").arg(_autostartFilePath(), m_entryError),
            kTag, LogLevel::warning);
    }
    co_await m_preferences.setBool(guiAutoStartKey, false);
    co_return removed;
}

QCoro::Task<> AutoStartService::followGuiPreference() {
    const std::optional<bool> wanted = m_preferences.getBool(guiAutoStartKey);
    if (!wanted) {
        // An entry an older version wrote counts as the user's wish; without
        // one it is made now in standalone mode, and in embedded mode with the
        // first successful server start (enable).
        if (QFileInfo::exists(_autostartFilePath())) {
            co_await m_preferences.setBool(guiAutoStartKey, m_guiAutoStartEnabled);
        } else if (m_appMode.isStandalone()) {
            co_await enableGuiAutoStart();
        }
    } else if (*wanted && !m_guiAutoStartEnabled) {
        m_logger.log(QStringLiteral("ℹ️ Start at login was turned off outside the app; it stays off"), kTag,
                     LogLevel::info);
        co_await m_preferences.setBool(guiAutoStartKey, false);
    }
}

bool AutoStartService::entryIsOn() const {
    QFile entry(_autostartFilePath());
    if (!entry.open(QIODevice::ReadOnly)) return QFileInfo::exists(entry.fileName());
    // Desktops switch an entry off with one of these keys instead of removing it.
    static const QRegularExpression off(
        QStringLiteral(R"(^\s*(Hidden\s*=\s*true|X-GNOME-Autostart-enabled\s*=\s*false)\s*$)"),
        QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
    return !off.match(QString::fromUtf8(entry.readAll())).hasMatch();
}

QCoro::Task<bool> AutoStartService::_enableLinuxAutoStart() {
    const QString dir = _linuxAutostartDir();
    if (!QDir().mkpath(dir)) {
        m_entryError = QStringLiteral("cannot create the folder %1").arg(dir);
        co_return false;
    }
    QSaveFile file(_autostartFilePath());
    const QByteArray content = entryContent(execLine()).toUtf8();
    if (file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit()) {
        m_entryError.clear();
        co_return true;
    }
    m_entryError = file.errorString();
    co_return false;
}

QCoro::Task<bool> AutoStartService::_disableLinuxAutoStart() {
    QFile entry(_autostartFilePath());
    if (!entry.exists() || entry.remove()) {
        m_entryError.clear();
        co_return true;
    }
    m_entryError = entry.errorString();
    co_return false;
}

QCoro::Task<bool> AutoStartService::_createLinuxService() {
    try {
        if (installedForThisUser()) co_return true;
        // The package's helper, run as root: it takes the user from pkexec
        // and the home from the user's passwd entry, so nothing is handed to it.
        const QString helper = AppPaths::applicationDir() + QStringLiteral("/norvane-install-service");
        if (!QFileInfo(helper).isFile()) {
            fail(helper + QStringLiteral(" is missing; install the standalone package to run the server as a service"));
        }
        if (const auto reason = untrustedBecause(helper, m_trustedOwner)) fail(*reason);

        QProcess process;
        // pkexec wants an absolute path and shows it to the user.
        process.start(QStringLiteral("pkexec"), {QFileInfo(helper).canonicalFilePath()}, QIODevice::ReadOnly);
        co_await ProcessEnd{process};
        if (process.error() == QProcess::FailedToStart) fail(QStringLiteral("pkexec: ") + process.errorString());
        const QString errors = QString::fromUtf8(process.readAllStandardError()).trimmed();
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            m_logger.log(QStringLiteral("⚠️ Failed to create systemd service: %1").arg(errors), kTag,
                         LogLevel::warning);
            co_return false;
        }
        m_logger.log(QStringLiteral("✅ Linux systemd service created"), kTag, LogLevel::success);
        co_return true;
    } catch (const std::exception& e) {
        m_logger.log(QStringLiteral("⚠️ Error creating systemd service: %1").arg(errorText(e)), kTag,
                     LogLevel::warning);
        co_return false;
    }
}

bool AutoStartService::_isSnap() const {
    return !qEnvironmentVariable("SNAP").isEmpty();
}

QString AutoStartService::_linuxAutostartDir() const {
    const QString base = _isSnap() ? qEnvironmentVariable("SNAP_USER_DATA") : qEnvironmentVariable("HOME");
    return base + QStringLiteral("/.config/autostart");
}

QString AutoStartService::_autostartFilePath() const {
    return _linuxAutostartDir() + QStringLiteral("/norvane-desktop.desktop");
}

QString AutoStartService::_getLinuxExecCommand() const {
    if (_isSnap()) return QStringLiteral("snap run norvane-desktop");
    const QString installed = AppPaths::installedExecutable();
    return QFileInfo::exists(installed) ? installed : AppPaths::executablePath();
}

QString AutoStartService::execLine() const {
    // The snap command is several words meant to be split; a path is one argument.
    const QString command = _getLinuxExecCommand();
    return QStringLiteral("Exec=") + (_isSnap() ? command : desktopExecArgument(command)) +
           QStringLiteral(" --minimized");
}

}  // namespace nrvn
