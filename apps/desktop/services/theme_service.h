#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace nrvn {

class LoggerService;
class PreferencesStore;

enum class ThemeMode { system, light, dark };

// The text kept in the preferences: "system", "light" or "dark".
QString nameOf(ThemeMode mode);
// "dark" and "system" (exact case) name their modes; anything else is light.
ThemeMode themeModeFromString(const QString& text);

// The theme mode chosen by the user, kept in the preferences store.
class ThemeService {
public:
    static constexpr const char* themeModeKey = "theme_mode";

    ThemeService(LoggerService& logger, PreferencesStore& preferences);

    QCoro::Task<> init();

    ThemeMode themeMode() const;
    // Stores the mode only when it differs from themeMode(). Answers false when
    // the store refused it, true otherwise.
    QCoro::Task<bool> setThemeMode(ThemeMode mode);

private:
    LoggerService& m_logger;
    PreferencesStore& m_preferences;
};

}  // namespace nrvn
