#pragma once

#include <QMetaType>
#include <QString>

namespace nrvn {

// The order matters: views pick texts by position.
enum class ServerStatus { stopped, starting, running, stopping, error };

// Whether the desktop application serves phones itself or drives nrvn-server.
enum class OperationMode { embedded, standalone };

enum class TrayAction { openWindow, startServer, stopServer, exit };

QString toString(ServerStatus status);
QString toString(OperationMode mode);
QString toString(TrayAction action);

}  // namespace nrvn

Q_DECLARE_METATYPE(nrvn::ServerStatus)
Q_DECLARE_METATYPE(nrvn::OperationMode)
Q_DECLARE_METATYPE(nrvn::TrayAction)
