/*
 * Keeps the settings views' SettingsState and raises a notify signal only for the fields that
 * changed. Loading reads the theme and the port synchronously from their services and clears
 * isLoading. A theme or port change shows in the state first and is then written by an unawaited
 * handler, so writes may overlap.
 */
#include "bloc/settings/settings_bloc.h"

#include <utility>

#include "core/error/unawaited.h"
#include "services/settings_service.h"

namespace nrvn {

// Delegates so that the state type is registered in one place.
SettingsBloc::SettingsBloc(SettingsService& settings, ThemeService& theme, QObject* parent)
    : SettingsBloc(parent) {
    m_settings = &settings;
    m_theme = &theme;
}

SettingsBloc::SettingsBloc(QObject* parent) : QObject(parent) {
    qRegisterMetaType<SettingsState>();
}

void SettingsBloc::emitState(const SettingsState& next) {
    // A state equal to the current one raises nothing, including stateChanged.
    if (next == m_state) return;
    const SettingsState before = std::exchange(m_state, next);
    emit stateChanged(m_state);
    if (before.themeMode != m_state.themeMode) emit themeModeChanged();
    if (before.port != m_state.port) emit portChanged();
    if (before.isLoading != m_state.isLoading) emit isLoadingChanged();
}

void SettingsBloc::add(const SettingsEvent& event) {
    if (std::holds_alternative<OnLoadSettings>(event)) {
        // isLoading turns false here and in no other handler.
        emitState(m_state.copyWith(m_theme->themeMode(), m_settings->port(), false));
    } else if (const auto* theme = std::get_if<OnChangeTheme>(&event)) {
        runUnawaited(onChangeTheme(*theme));
    } else if (const auto* port = std::get_if<OnChangePort>(&event)) {
        runUnawaited(onChangePort(*port));
    }
}

QCoro::Task<> SettingsBloc::onChangeTheme(OnChangeTheme event) {
    emitState(m_state.copyWith(event.themeMode));
    co_await m_theme->setThemeMode(event.themeMode);
}

QCoro::Task<> SettingsBloc::onChangePort(OnChangePort event) {
    // nullopt keeps the theme, so only the port changes.
    emitState(m_state.copyWith(std::nullopt, event.port));
    // An out-of-range port is refused by the service; the failure goes to the
    // unhandled-error path while the state already shows the value.
    co_await m_settings->setPort(event.port);
}

}  // namespace nrvn
