#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include "bloc/server/server_bloc.h"
#include "bloc/settings/settings_bloc.h"

namespace nrvn {

// Provides the two screen states to the views inside it. Each bloc is made
// from the registered services the first time a view reads it; the settings
// bloc loads the stored settings right away. The blocs are closed when the
// wrapper goes.
class BlocsWrapper : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(nrvn::ServerBloc* serverBloc READ serverBloc CONSTANT)
    Q_PROPERTY(nrvn::SettingsBloc* settingsBloc READ settingsBloc CONSTANT)
public:
    explicit BlocsWrapper(QQuickItem* parent = nullptr);
    ~BlocsWrapper() override;

    ServerBloc* serverBloc();
    SettingsBloc* settingsBloc();

private:
    ServerBloc* m_serverBloc = nullptr;
    SettingsBloc* m_settingsBloc = nullptr;
};

}  // namespace nrvn
