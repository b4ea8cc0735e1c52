/*
 * Reads and writes the server port and the migration notice flag through the preferences store,
 * logging each change, and keeps the port in the server configuration file in line with it.
 * setPort checks the range, skips a value equal to the stored one, stores the new one and only
 * then, in standalone mode, rewrites the file. syncServerConfig writes whatever port is stored at
 * that moment. A failed file write is only logged as a warning and never reaches a caller.
 */
#include "services/settings_service.h"

#include <stdexcept>

#include <QJsonObject>

#include "core/app_mode_service.h"
#include "services/logger_service.h"
#include "services/preferences_store.h"
#include "services/server_config_file.h"

namespace nrvn {

namespace {
const QString kTag = QStringLiteral("SettingsService");
}

SettingsService::SettingsService(LoggerService& logger, PreferencesStore& preferences, AppModeService& appMode)
    : m_logger(logger), m_preferences(preferences), m_appMode(appMode) {}

QCoro::Task<> SettingsService::init() {
    m_logger.log(QStringLiteral("✅ SettingsService initialized"), kTag, LogLevel::success);
    co_return;
}

int SettingsService::port() const {
    // With nothing stored under the key the answer is defaultPort, so a fresh store reads as 8081.
    return m_preferences.getInt(portKey).value_or(defaultPort);
}

QCoro::Task<bool> SettingsService::setPort(int port) {
    // 0 and 65536 are both rejected. The error is logged before the throw so that it also shows in
    // the log.
    if (port < 1 || port > 65535) {
        m_logger.log(QStringLiteral("❌ Invalid port: %1").arg(port), kTag, LogLevel::error);
        throw std::invalid_argument("Port must be between 1 and 65535");
    }
    // The comparison is with the stored port or its default, so setting 8081 on a fresh store
    // stores nothing and leaves the configuration file untouched.
    if (port == this->port()) co_return true;

    const bool stored = co_await m_preferences.setInt(portKey, port);
    if (!stored) co_return false;
    m_logger.log(QStringLiteral("🔌 Port changed to: %1").arg(port), kTag, LogLevel::info);

    // Outside standalone mode the new port is only stored.
    if (m_appMode.isStandalone()) co_await _writeServerConfig(port);
    co_return true;
}

QCoro::Task<> SettingsService::syncServerConfig() {
    co_await _writeServerConfig(port());
}

bool SettingsService::migrationPopupShown() const {
    return m_preferences.getBool(migrationPopupShownKey).value_or(false);
}

QCoro::Task<bool> SettingsService::setMigrationPopupShown() {
    co_return co_await m_preferences.setBool(migrationPopupShownKey, true);
}

QString SettingsService::serverConfigPath() { return ServerConfigFile::defaultPath(); }

QCoro::Task<> SettingsService::_writeServerConfig(int port) {
    const QString path = serverConfigPath();
    // The trusted phones, and whatever else the file holds, stay as they are.
    const QString error = ServerConfigFile::update(path, QJsonObject{{QStringLiteral("port"), port}});
    // An empty error string means the update succeeded. A failure still lets setPort answer true.
    if (error.isEmpty()) {
        m_logger.log(QStringLiteral("📋 Server config written: %1").arg(path), kTag, LogLevel::info);
    } else {
        m_logger.log(QStringLiteral("⚠️ Failed to write server config: %1").arg(error), kTag, LogLevel::warning);
    }
    co_return;
}

}  // namespace nrvn
