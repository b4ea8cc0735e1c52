#pragma once

#include <QtQml/qqml.h>

#include "server_bloc_stand_in.h"
#include "settings_bloc_stand_in.h"

namespace nrvn::testing {

// The stand-ins as the QML module Norvane.Testing (see qml/FakeServerBloc.qml).
inline void registerBlocStandIns() {
    qmlRegisterType<ServerBlocStandIn>("Norvane.Testing", 1, 0, "ServerBlocStandIn");
    qmlRegisterType<SettingsBlocStandIn>("Norvane.Testing", 1, 0, "SettingsBlocStandIn");
}

}  // namespace nrvn::testing
