#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace nrvn {

class AppModeService;
class LoggerService;
class PreferencesStore;

// The server port and the migration notice flag, kept in the preferences
// store, and the shared server_config.json that nrvn-server reads at start-up.
// Nothing is cached: every read goes to the store.
class SettingsService {
public:
    static constexpr const char* portKey = "server_port";
    static constexpr const char* migrationPopupShownKey = "migration_popup_shown";
    static constexpr int defaultPort = 8081;

    SettingsService(LoggerService& logger, PreferencesStore& preferences, AppModeService& appMode);

    QCoro::Task<> init();

    int port() const;
    // Throws std::invalid_argument("Port must be between 1 and 65535") when the
    // port is out of range. Answers false when the store refused the value
    // (nothing else happens then); true otherwise, also when it was unchanged.
    QCoro::Task<bool> setPort(int port);
    // Rewrites the configuration file with the current port.
    QCoro::Task<> syncServerConfig();

    bool migrationPopupShown() const;
    // Answers whether the store kept the flag.
    QCoro::Task<bool> setMigrationPopupShown();

    // "{HOME}/.norvane/server_config.json", HOME read now.
    static QString serverConfigPath();

private:
    QCoro::Task<> _writeServerConfig(int port);

    LoggerService& m_logger;
    PreferencesStore& m_preferences;
    AppModeService& m_appMode;
};

}  // namespace nrvn
