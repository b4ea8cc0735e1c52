/*
 * Maps theme modes to and from their stored text and reads or writes the user's choice through the
 * preferences store, which is the only state: themeMode() reads it again on each call, and
 * setThemeMode logs only after the store accepted the write.
 */
#include "services/theme_service.h"

#include "services/logger_service.h"
#include "services/preferences_store.h"

namespace nrvn {

namespace {
const QString kTag = QStringLiteral("ThemeService");
}

QString nameOf(ThemeMode mode) {
    switch (mode) {
        case ThemeMode::system: return QStringLiteral("system");
        case ThemeMode::light: return QStringLiteral("light");
        case ThemeMode::dark: return QStringLiteral("dark");
    }
    // Reached only for a value outside the three named modes, which gets empty text.
    return {};
}

ThemeMode themeModeFromString(const QString& text) {
    if (text == QLatin1String("dark")) return ThemeMode::dark;
    if (text == QLatin1String("system")) return ThemeMode::system;
    // A missing key reads as empty text and so, like any unknown text, as light.
    return ThemeMode::light;
}

ThemeService::ThemeService(LoggerService& logger, PreferencesStore& preferences)
    : m_logger(logger), m_preferences(preferences) {}

QCoro::Task<> ThemeService::init() {
    m_logger.log(QStringLiteral("✅ ThemeService initialized"), kTag, LogLevel::success);
    co_return;
}

ThemeMode ThemeService::themeMode() const {
    return themeModeFromString(m_preferences.getString(themeModeKey).value_or(QString()));
}

QCoro::Task<bool> ThemeService::setThemeMode(ThemeMode mode) {
    if (mode == themeMode()) co_return true;
    const bool stored = co_await m_preferences.setString(themeModeKey, nameOf(mode));
    if (!stored) co_return false;
    m_logger.log(QStringLiteral("🎨 Theme changed to: %1").arg(nameOf(mode)), kTag, LogLevel::info);
    co_return true;
}

}  // namespace nrvn
