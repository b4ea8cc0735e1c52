#pragma once

#include <QObject>

#include <QCoro/QCoroTask>

#include "bloc/settings/settings_state.h"

namespace nrvn {

class SettingsService;

// The theme mode and the stored port, for the window's theme, the settings
// popup and the port selector.
class SettingsBloc : public QObject {
    Q_OBJECT
public:
    SettingsBloc(SettingsService& settings, ThemeService& theme, QObject* parent = nullptr);

    const SettingsState& state() const { return m_state; }
    // Handles the event; handlers that wait for the store may overlap.
    void add(const SettingsEvent& event);

signals:
    // Every new state that differs from the one before.
    void stateChanged(const nrvn::SettingsState& state);

private:
    void emitState(const SettingsState& next);
    QCoro::Task<> onChangeTheme(OnChangeTheme event);
    QCoro::Task<> onChangePort(OnChangePort event);

    SettingsService& m_settings;
    ThemeService& m_theme;
    SettingsState m_state;
};

}  // namespace nrvn
