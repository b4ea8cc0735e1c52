#pragma once

#include <QMetaType>
#include <QString>

namespace nrvn {

// The order matters: views pick texts by position.
enum class ServerStatus { stopped, starting, running, stopping, error };

// Whether the desktop application serves phones itself or drives nrvn-server.
enum class OperationMode { embedded, standalone };

enum class TrayAction { openWindow, startServer, stopServer, exit };

// The identifier of each value, as log lines show it ("embedded").
QString nameOf(ServerStatus status);
QString nameOf(OperationMode mode);
QString nameOf(TrayAction action);

}  // namespace nrvn

Q_DECLARE_METATYPE(nrvn::ServerStatus)
Q_DECLARE_METATYPE(nrvn::OperationMode)
Q_DECLARE_METATYPE(nrvn::TrayAction)
