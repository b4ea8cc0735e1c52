#include "services/auto_start_service.h"

#include <algorithm>
#include <cerrno>
#include <coroutine>
#include <cstring>
#include <optional>
#include <stdexcept>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTimer>

#include "config/app_paths.h"
#include "core/app_mode_service.h"
#include "core/process_end.h"
#include "services/logger_service.h"
#include "services/preferences_store.h"

namespace nrvn {

namespace {

const QString kTag = QStringLiteral("AutoStartService");

// Runs as root. Fixed text: the staging file ($1) and the unit file ($2) come
// in as positional parameters so that no path is ever parsed as shell code.
const QString kInstallScript = QStringLiteral(
    "install -o root -g root -m 644 -- \"$1\" \"$2\" && systemctl daemon-reload && systemctl enable nrvn-server");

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

// systemd loads no unit whose program path holds a quote, an apostrophe, a
// backslash or a control character, however it is escaped.
bool systemdCanRun(const QString& path) {
    return std::none_of(path.begin(), path.end(), [](QChar c) {
        return c == u'"' || c == u'\'' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f;
    });
}

// Why root must not be given the program at `path` to run at every boot, or
// none: anyone but root (and `owner`) who could replace the file, or any
// directory on the way to it, could make root run a program of their own. A
// sticky directory lets others add entries but not replace these.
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

// The program path of an ExecStart line: in double quotes when it has blanks, so
// that it stays one word. systemd expands "%" specifiers in the whole line, so
// "%" is always doubled. It never expands variables in the program path, so "$"
// stays as it is ("$$" would name another file).
QString systemdExecPath(const QString& path) {
    QString text = path.contains(u' ') ? u'"' + path + u'"' : path;
    return text.replace(u'%', QStringLiteral("%%"));
}

// One Environment= assignment as systemd reads it back: in double quotes, so
// that blanks stay in the value; backslash, quote and control characters as C
// escapes, which are undone first; then "%" doubled, because specifiers are
// expanded in what the unescaping left. "$" stays: no variables are expanded
// in Environment=.
QString systemdEnvironment(const QString& name, const QString& value) {
    QString text = QStringLiteral("Environment=\"") + name + u'=';
    for (QChar c : value) {
        if (c == u'\\' || c == u'"') {
            text += u'\\';
            text += c;
        } else if (c == u'%') {
            text += QStringLiteral("%%");
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            text += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        } else {
            text += c;
        }
    }
    return text + u'"';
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

// systemd starts a unit without User= with no HOME at all; the server finds
// the user's configuration and log through the home given here.
QString unitContent(const QString& serverPath, const QString& home) {
    const QString environment = home.isEmpty() ? QString() : systemdEnvironment(QStringLiteral("HOME"), home) + u'\n';
    return QStringLiteral(
               "[Unit]\n"
               "Description=Norvane Server\n"
               "After=network.target\n"
               "\n"
               "[Service]\n"
               "Type=simple\n") +
           environment + QStringLiteral("ExecStart=") +
           systemdExecPath(serverPath) +
           QStringLiteral(
               "\n"
               // The server says there which process serves on which port;
               // systemd removes it when the service ends, however it ends.
               "RuntimeDirectory=nrvn-server\n"
               "Restart=on-failure\n"
               "RestartSec=5\n"
               "\n"
               "[Install]\n"
               "WantedBy=multi-user.target\n");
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

QCoro::Task<> AutoStartService::init() {
    try {
        if (m_appMode.isStandalone()) {
            m_autoStartEnabled = QFileInfo::exists(unitFilePath());
            // An older unit may lack the user's home or the runtime directory,
            // or run a server that is gone.
            if (unitOutdated()) {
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
    return m_appMode.isStandalone() && QFileInfo::exists(unitFilePath()) && !installedUnitIs(currentUnit());
}

QCoro::Task<bool> AutoStartService::repairUnit() {
    m_logger.log(QStringLiteral("🔧 Fixing outdated systemd service"), kTag, LogLevel::info);
    co_return co_await _createLinuxService();
}

QByteArray AutoStartService::currentUnit() const {
    return unitContent(_linuxServerPath(), qEnvironmentVariable("HOME")).toUtf8();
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
        const QString unitPath = unitFilePath();
        const QString serverPath = _linuxServerPath();
        const QByteArray content = currentUnit();
        if (installedUnitIs(content)) co_return true;
        if (!systemdCanRun(serverPath)) {
            fail(QStringLiteral("systemd cannot run a program whose path holds a quote, a backslash or a control "
                                "character: ") +
                 serverPath);
        }
        if (const auto reason = untrustedBecause(serverPath, m_trustedOwner)) fail(*reason);

        // A unique name, created exclusively with mode 600: another local user
        // cannot plant or swap the file that root is about to install.
        QTemporaryFile staging(QDir::tempPath() + QStringLiteral("/nrvn-server-XXXXXX.service"));
        if (!staging.open()) fail(QStringLiteral("Cannot create staging file: ") + staging.errorString());
        if (staging.write(content) != content.size() || !staging.flush()) {
            fail(QStringLiteral("Cannot write staging file: ") + staging.errorString());
        }
        staging.close();

        QStringList arguments;
        arguments << QStringLiteral("/bin/sh") << QStringLiteral("-c") << kInstallScript << QStringLiteral("sh")
                  << staging.fileName() << unitPath;
        QProcess process;
        process.start(QStringLiteral("pkexec"), arguments, QIODevice::ReadOnly);
        co_await ProcessEnd{process};
        if (process.error() == QProcess::FailedToStart) fail(QStringLiteral("pkexec: ") + process.errorString());
        const QString errors = QString::fromUtf8(process.readAllStandardError()).trimmed();

        if (!staging.remove()) fail(QStringLiteral("Cannot delete staging file: ") + staging.errorString());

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

bool AutoStartService::installedUnitIs(const QByteArray& content) {
    QFile unit(unitFilePath());
    return unit.open(QIODevice::ReadOnly) && unit.readAll() == content;
}

QString AutoStartService::_linuxServerPath() const {
    const QString dir = AppPaths::applicationDir();
    for (const QString& candidate :
         {dir + QStringLiteral("/nrvn-server"), dir + QStringLiteral("/server/nrvn-server")}) {
        if (QFileInfo::exists(candidate)) return candidate;
    }
    return dir + QStringLiteral("/nrvn-server");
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
