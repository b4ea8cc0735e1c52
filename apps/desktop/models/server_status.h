#pragma once

#include <QMetaType>
#include <QString>

namespace nrvn {

// The order matters: views pick texts by position.
enum class ServerStatus { stopped, starting, running, stopping, error };

// Whether the desktop application serves phones itself or drives nrvn-server.
enum class OperationMode { embedded, standalone };

enum class TrayAction { openWindow, startServer, stopServer, exit };

// What the page's button and the tray's middle entry offer: the same in every
// state, so that neither offers what the other refuses. A retried start can be
// given up also during an attempt; nothing is offered while the server is on
// its way up or down.
enum class ServerAction { start, stop, stopRetrying, starting, stopping };

ServerAction serverActionFor(ServerStatus status, bool retrying);
// Whether the action is one the user can take (the busy ones are not).
bool isOffered(ServerAction action);

// The identifier of each value, as log lines show it ("embedded").
QString nameOf(ServerStatus status);
QString nameOf(OperationMode mode);
QString nameOf(TrayAction action);
QString nameOf(ServerAction action);

}  // namespace nrvn

Q_DECLARE_METATYPE(nrvn::ServerStatus)
Q_DECLARE_METATYPE(nrvn::OperationMode)
Q_DECLARE_METATYPE(nrvn::TrayAction)
Q_DECLARE_METATYPE(nrvn::ServerAction)
