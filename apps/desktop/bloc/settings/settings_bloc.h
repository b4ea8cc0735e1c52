#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include "bloc/settings/settings_state.h"

namespace nrvn {

class SettingsService;

// The theme mode and the stored port, for the window's theme, the settings
// popup and the port selector.
class SettingsBloc : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by BlocsWrapper")
    // The state as the views read it; the mode by its stored name. Each
    // property notifies only when its own value changed.
    Q_PROPERTY(QString themeMode READ themeModeName NOTIFY themeModeChanged)
    Q_PROPERTY(int port READ port NOTIFY portChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
public:
    SettingsBloc(SettingsService& settings, ThemeService& theme, QObject* parent = nullptr);

    const SettingsState& state() const { return m_state; }
    // Handles the event; handlers that wait for the store may overlap.
    virtual void add(const SettingsEvent& event);

    // The views' actions, each adding its event.
    Q_INVOKABLE void loadSettings() { add(OnLoadSettings{}); }
    Q_INVOKABLE void changeTheme(const QString& mode) { add(OnChangeTheme{themeModeFromString(mode)}); }
    Q_INVOKABLE void changePort(int port) { add(OnChangePort{port}); }

    QString themeModeName() const { return nameOf(m_state.themeMode); }
    int port() const { return m_state.port; }
    bool isLoading() const { return m_state.isLoading; }

signals:
    // Every new state that differs from the one before.
    void stateChanged(const nrvn::SettingsState& state);
    void themeModeChanged();
    void portChanged();
    void isLoadingChanged();

protected:
    // Without collaborators, for stand-ins that replace add() (views with
    // sample data).
    explicit SettingsBloc(QObject* parent);
    void emitState(const SettingsState& next);

private:
    QCoro::Task<> onChangeTheme(OnChangeTheme event);
    QCoro::Task<> onChangePort(OnChangePort event);

    SettingsService* m_settings = nullptr;
    ThemeService* m_theme = nullptr;
    SettingsState m_state;
};

}  // namespace nrvn
