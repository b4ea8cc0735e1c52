#pragma once

#include <QVariantMap>

#include "bloc/server/server_bloc.h"

namespace nrvn::testing {

// The server bloc with sample data for views under test and in pictures: it
// shows the states it is given and tells the events the views add instead of
// handling them (a new port and a cleared log still show, as in the real one).
class ServerBlocStandIn : public ServerBloc {
    Q_OBJECT
public:
    // With a sample address and MAC from the start.
    explicit ServerBlocStandIn(QObject* parent = nullptr);

    void add(const ServerEvent& event) override;

    // Replaces the parts named: status, retrying, port, ipAddress and
    // macAddress (text or null), vpnInfo {isConnected, interfaceName,
    // vpnType, ipAddress}, wakeOnLan {interfaceName, state} or null,
    // firewall {active, portAllowed, allowing, allowFailed}.
    Q_INVOKABLE void show(const QVariantMap& parts);
    // A log line stamped with "HH:mm:ss" of today.
    Q_INVOKABLE void addLog(const QString& time, const QString& message);

signals:
    // The event as "OnSetPort 7000".
    void eventAdded(const QString& event);
};

}  // namespace nrvn::testing
