/*
 * Lets views run against a settings state without real services: add reports a theme or port event
 * through eventAdded and emits the changed state at once, while show overwrites named parts of the
 * current state before emitting it.
 */
#include "settings_bloc_stand_in.h"

namespace nrvn::testing {

void SettingsBlocStandIn::add(const SettingsEvent& event) {
    if (const auto* theme = std::get_if<OnChangeTheme>(&event)) {
        emit eventAdded(QStringLiteral("OnChangeTheme %1").arg(nameOf(theme->themeMode)));
        emitState(state().copyWith(theme->themeMode));
    } else if (const auto* port = std::get_if<OnChangePort>(&event)) {
        emit eventAdded(QStringLiteral("OnChangePort %1").arg(port->port));
        emitState(state().copyWith(std::nullopt, port->port));
    }
}

void SettingsBlocStandIn::show(const QVariantMap& parts) {
    SettingsState next = state();
    // Any key other than themeMode or port stops the run through qFatal.
    for (auto it = parts.begin(); it != parts.end(); ++it) {
        if (it.key() == "themeMode") next.themeMode = themeModeFromString(it.value().toString());
        else if (it.key() == "port") next.port = it.value().toInt();
        else qFatal("no part %s in the settings state", qPrintable(it.key()));
    }
    emitState(next);
}

}  // namespace nrvn::testing
