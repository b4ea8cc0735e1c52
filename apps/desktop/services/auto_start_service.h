#pragma once

#include <sys/types.h>

#include <QString>

#include <QCoro/QCoroTask>

namespace nrvn {

class AppModeService;
class LoggerService;
class PreferencesStore;

// Starts the application minimized at login (a freedesktop autostart entry)
// and, in standalone mode, installs nrvn-server as a systemd system service:
// the package ships the unit, and the package's root helper adds the drop-in
// with this user's home and id.
// The entry is created once by itself (at the first start in standalone mode,
// with the first successful server start in embedded mode); after that only
// the user's switch decides, and an entry the user removed or switched off in
// the desktop's start-up settings stays off.
class AutoStartService {
public:
    static constexpr const char* guiAutoStartKey = "gui_autostart_enabled";
    static constexpr const char* unitName = "nrvn-server";

    AutoStartService(LoggerService& logger, AppModeService& appMode, PreferencesStore& preferences);

    // Reads the current state; creates the login entry in standalone mode when
    // the user wants it, repairs an outdated one in embedded mode. In standalone
    // mode a unit that an older version wrote is replaced by the service
    // installed for this user (one authorisation prompt). Never throws.
    QCoro::Task<> init();
    // Embedded: writes the login entry. Standalone: installs the system service,
    // unless it is installed for this user.
    QCoro::Task<bool> enable();
    QCoro::Task<bool> enableGuiAutoStart();
    QCoro::Task<bool> disableGuiAutoStart();

    // Standalone: a service is installed, but not for this user: a unit an
    // older version wrote, or a drop-in for another user.
    bool unitOutdated() const;
    // Installs the service for this user (one authorisation prompt). False
    // when that was refused or failed.
    QCoro::Task<bool> repairUnit();

    // Embedded: the login entry exists. Standalone: the service is installed.
    bool autoStartEnabled() const;
    // The login entry exists and is not switched off.
    bool guiAutoStartEnabled() const;
    // Why the last change of the login entry failed, or empty when it
    // succeeded; the log names the entry too.
    const QString& entryError() const { return m_entryError; }

    // "{systemd unit directory}/nrvn-server.service": where older versions
    // wrote the unit, and where an administrator's own unit would be.
    static QString unitFilePath();
    // "{systemd unit directory}/nrvn-server.service.d/norvane-user.conf", the
    // drop-in with the home and id of the user the service runs for.
    static QString dropInPath();
    // systemd can start the service: there is the drop-in or a unit in the
    // administrator's directory.
    static bool serviceInstalled();
    // The drop-in names this user, and no unit of an older version hides it.
    static bool installedForThisUser();

    // The account besides root whose programs root may be given to run.
    // Tests, which cannot hand files to root, name their own.
    void setTrustedOwner(uid_t uid) { m_trustedOwner = uid; }

private:
    QCoro::Task<bool> _enableLinuxAutoStart();
    QCoro::Task<bool> _disableLinuxAutoStart();
    QCoro::Task<bool> _createLinuxService();
    bool _isSnap() const;
    QString _linuxAutostartDir() const;
    QString _autostartFilePath() const;
    QString _getLinuxExecCommand() const;

    // Whether the entry exists and the desktop would run it.
    bool entryIsOn() const;
    // Creates the entry the first time; an entry wanted before and missing
    // now was removed by the user outside the application.
    QCoro::Task<> followGuiPreference();
    // The Exec line of the entry as it is written now.
    QString execLine() const;

    LoggerService& m_logger;
    AppModeService& m_appMode;
    PreferencesStore& m_preferences;
    bool m_autoStartEnabled = false;
    bool m_guiAutoStartEnabled = false;
    QString m_entryError;
    uid_t m_trustedOwner = 0;
};

}  // namespace nrvn
