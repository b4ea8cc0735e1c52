#include "server_bloc_stand_in.h"

#include <QDate>
#include <QTime>

namespace nrvn::testing {
namespace {

// A null variant becomes an absent value, so a QML null clears an optional text, while any other
// value is taken as its string.
std::optional<QString> textOf(const QVariant& value) {
    if (value.isNull()) return std::nullopt;
    return value.toString();
}

// Matches the name through nameOf against the five statuses in turn. An unknown name ends the run
// instead of showing some other status.
ServerStatus statusNamed(const QString& name) {
    for (auto s : {ServerStatus::stopped, ServerStatus::starting, ServerStatus::running, ServerStatus::stopping,
                   ServerStatus::error})
        if (nameOf(s) == name) return s;
    qFatal("no server status %s", qPrintable(name));
}

std::optional<WakeOnLan> wakeOnLanOf(const QVariant& value) {
    if (value.isNull()) return std::nullopt;
    const QVariantMap map = value.toMap();
    // The map's state text is matched through nameOf against the three states, and interfaceName
    // is taken as text. A null value gives no Wake-on-LAN at all.
    for (auto s : {WakeOnLanState::on, WakeOnLanState::off, WakeOnLanState::unsupported})
        if (nameOf(s) == map.value("state").toString()) return WakeOnLan{map.value("interfaceName").toString(), s};
    qFatal("no Wake-on-LAN state %s", qPrintable(map.value("state").toString()));
}

}  // namespace

ServerBlocStandIn::ServerBlocStandIn(QObject* parent) : ServerBloc(parent) {
    // Starts from the base state with only the sample address and MAC filled in, emitted so views
    // read them from the start.
    emitState(state().copyWith({.ipAddress = "192.168.1.20", .macAddress = "AA:BB:CC:DD:EE:FF"}));
}

void ServerBlocStandIn::add(const ServerEvent& event) {
    // Events outside these five are neither reported nor handled, and none reaches the base class.
    if (std::holds_alternative<OnStartServer>(event)) {
        emit eventAdded(QStringLiteral("OnStartServer"));
    } else if (std::holds_alternative<OnStopServer>(event)) {
        emit eventAdded(QStringLiteral("OnStopServer"));
    } else if (std::holds_alternative<OnAllowFirewallPort>(event)) {
        emit eventAdded(QStringLiteral("OnAllowFirewallPort"));
    } else if (std::holds_alternative<OnClearLogs>(event)) {
        emit eventAdded(QStringLiteral("OnClearLogs"));
        // An emptied log is emitted as a new state, so a view bound to the logs sees the clear.
        emitState(state().copyWith({.logs = LogEntries{}}));
    } else if (const auto* setPort = std::get_if<OnSetPort>(&event)) {
        emit eventAdded(QStringLiteral("OnSetPort %1").arg(setPort->port));
        emitState(state().copyWith({.port = setPort->port}));
    }
}

void ServerBlocStandIn::show(const QVariantMap& parts) {
    // Every key is applied to one copy, so several parts change in a single emitted state.
    ServerState next = state();
    for (auto it = parts.begin(); it != parts.end(); ++it) {
        const QString& key = it.key();
        const QVariant& value = it.value();
        if (key == "status") {
            next.status = statusNamed(value.toString());
        } else if (key == "retrying") {
            next.retrying = value.toBool();
        } else if (key == "port") {
            next.port = value.toInt();
        } else if (key == "ipAddress") {
            next.ipAddress = textOf(value);
        } else if (key == "macAddress") {
            next.macAddress = textOf(value);
        } else if (key == "vpnInfo") {
            const QVariantMap vpn = value.toMap();
            next.vpnInfo = {vpn.value("isConnected").toBool(), textOf(vpn.value("interfaceName")),
                            textOf(vpn.value("vpnType")), textOf(vpn.value("ipAddress"))};
        } else if (key == "wakeOnLan") {
            next.wakeOnLan = wakeOnLanOf(value);
        } else if (key == "firewall") {
            const QVariantMap fw = value.toMap();
            // The firewall is stored as the text given for active.
            next.firewall = fw.value("active").toString();
            next.firewallPortAllowed = fw.value("portAllowed").toBool();
            next.firewallAllowing = fw.value("allowing").toBool();
            next.firewallAllowFailed = fw.value("allowFailed").toBool();
        } else {
            // An unknown key ends the run, so a misspelt part in a test fails at once rather than
            // being ignored.
            qFatal("no part %s in the server state", qPrintable(key));
        }
    }
    emitState(next);
}

void ServerBlocStandIn::addLog(const QString& time, const QString& message) {
    // Today's date is joined with the time parsed as hours, minutes and seconds.
    const QDateTime stamp(QDate::currentDate(), QTime::fromString(time, QStringLiteral("HH:mm:ss")));
    // The entry is appended after the existing ones in one new state.
    emitState(state().copyWith({.logs = state().logs + LogEntries{std::make_shared<LogEntry>(stamp, message)}}));
}

}  // namespace nrvn::testing
