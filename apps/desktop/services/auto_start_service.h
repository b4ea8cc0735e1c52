#pragma once

#include <sys/types.h>

#include <QString>

#include <QCoro/QCoroTask>

namespace nrvn {

class AppModeService;
class LoggerService;
class PreferencesStore;

// Starts the application minimized at login (a freedesktop autostart entry)
// and, in standalone mode, installs nrvn-server as a systemd system service.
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
    // mode an installed unit that differs from what would be written now is
    // installed again (one authorisation prompt). Never throws.
    QCoro::Task<> init();
    // Embedded: writes the login entry. Standalone: installs the system service,
    // unless it is installed as it would be written now.
    QCoro::Task<bool> enable();
    QCoro::Task<bool> enableGuiAutoStart();
    QCoro::Task<bool> disableGuiAutoStart();

    // Standalone: the unit file exists but differs from what would be written
    // now (an older version's, or for another home or server).
    bool unitOutdated() const;
    // Installs the unit again as it would be written now (one authorisation
    // prompt). False when that was refused or failed.
    QCoro::Task<bool> repairUnit();

    // Embedded: the login entry exists. Standalone: the unit file exists.
    bool autoStartEnabled() const;
    // The login entry exists and is not switched off.
    bool guiAutoStartEnabled() const;
    // Why the last change of the login entry failed, or empty when it
    // succeeded; the log names the entry too.
    const QString& entryError() const { return m_entryError; }

    // "{systemd unit directory}/nrvn-server.service".
    static QString unitFilePath();

    // The account besides root whose files root may be given to run. Tests,
    // which cannot hand files to root, name their own.
    void setTrustedOwner(uid_t uid) { m_trustedOwner = uid; }

private:
    QCoro::Task<bool> _enableLinuxAutoStart();
    QCoro::Task<bool> _disableLinuxAutoStart();
    QCoro::Task<bool> _createLinuxService();
    QString _linuxServerPath() const;
    bool _isSnap() const;
    QString _linuxAutostartDir() const;
    QString _autostartFilePath() const;
    QString _getLinuxExecCommand() const;

    // Whether the entry exists and the desktop would run it.
    bool entryIsOn() const;
    // Creates the entry the first time; an entry wanted before and missing
    // now was removed by the user outside the application.
    QCoro::Task<> followGuiPreference();
    // Whether the unit file exists and holds exactly `content`.
    static bool installedUnitIs(const QByteArray& content);
    // The unit as it would be written now.
    QByteArray currentUnit() const;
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
