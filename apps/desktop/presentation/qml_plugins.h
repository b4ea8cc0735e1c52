#pragma once

// The application's QML modules are static plugins: an executable that loads
// them includes this header once (and links norvane_desktop_qml).
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(NorvaneFoundationPlugin)
Q_IMPORT_QML_PLUGIN(NorvaneDesktopPlugin)
