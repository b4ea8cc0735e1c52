/*
 * Holds the settings views' three values, plus one value type for each event, joined in
 * SettingsEvent.
 */
#pragma once

#include <optional>
#include <variant>

#include <QMetaType>

#include "services/theme_service.h"

namespace nrvn {

// What the views show of the user's display settings.
struct SettingsState {
    ThemeMode themeMode = ThemeMode::system;
    int port = 8081;
    // Starts true until OnLoadSettings has read the services.
    bool isLoading = true;

    bool operator==(const SettingsState&) const = default;
    // Each argument left empty keeps the current value. For example, copyWith(std::nullopt, 9000)
    // on {dark, 8081, false} gives {dark, 9000, false}.
    SettingsState copyWith(std::optional<ThemeMode> themeMode = std::nullopt, std::optional<int> port = std::nullopt,
                           std::optional<bool> isLoading = std::nullopt) const {
        return {themeMode.value_or(this->themeMode), port.value_or(this->port), isLoading.value_or(this->isLoading)};
    }
};

struct OnLoadSettings {
    bool operator==(const OnLoadSettings&) const = default;
};
struct OnChangeTheme {
    ThemeMode themeMode;
    bool operator==(const OnChangeTheme&) const = default;
};
struct OnChangePort {
    int port;
    bool operator==(const OnChangePort&) const = default;
};
using SettingsEvent = std::variant<OnLoadSettings, OnChangeTheme, OnChangePort>;

}  // namespace nrvn

Q_DECLARE_METATYPE(nrvn::SettingsState)
