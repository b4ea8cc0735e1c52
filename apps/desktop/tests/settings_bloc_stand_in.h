#pragma once

#include <QVariantMap>

#include "bloc/settings/settings_bloc.h"

namespace nrvn::testing {

// The settings bloc for views under test and in pictures: shows the settings
// it is given and tells the events the views add; a chosen theme or port
// shows at once, as in the real one.
class SettingsBlocStandIn : public SettingsBloc {
    Q_OBJECT
public:
    explicit SettingsBlocStandIn(QObject* parent = nullptr) : SettingsBloc(parent) {}

    void add(const SettingsEvent& event) override;

    // Replaces the parts named: themeMode, port.
    Q_INVOKABLE void show(const QVariantMap& parts);

signals:
    // The event as "OnChangeTheme dark".
    void eventAdded(const QString& event);
};

}  // namespace nrvn::testing
