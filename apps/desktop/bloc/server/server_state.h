#pragma once

#include <optional>
#include <variant>

#include <QList>
#include <QMetaType>
#include <QString>

#include "models/log_entry.h"
#include "models/server_status.h"
#include "models/vpn_info.h"
#include "models/wake_on_lan.h"

namespace nrvn {

// Everything the main page shows of the server, the network and the log.
struct ServerState {
    ServerStatus status = ServerStatus::stopped;
    QList<LogEntryPtr> logs;  // oldest first, at most 100; entries compare by identity
    std::optional<QString> ipAddress;
    std::optional<QString> macAddress;
    VpnInfo vpnInfo = VpnInfo::notConnected();
    bool isLogsDrawerOpen = true;
    int port = 8081;
    // The server could not start and tries again by itself shortly.
    bool retrying = false;
    std::optional<WakeOnLan> wakeOnLan;
    // The active firewall ("", "ufw" or "firewalld") and whether the port is
    // known to pass it.
    QString firewall;
    bool firewallPortAllowed = true;
    // Asking to open the port is under way; the last attempt failed.
    bool firewallAllowing = false;
    bool firewallAllowFailed = false;

    bool operator==(const ServerState&) const = default;

    struct Changes {
        std::optional<ServerStatus> status{};
        std::optional<QList<LogEntryPtr>> logs{};
        std::optional<QString> ipAddress{};
        std::optional<QString> macAddress{};
        std::optional<VpnInfo> vpnInfo{};
        std::optional<bool> isLogsDrawerOpen{};
        std::optional<int> port{};
        std::optional<bool> retrying{};
        std::optional<WakeOnLan> wakeOnLan{};
        std::optional<QString> firewall{};
        std::optional<bool> firewallPortAllowed{};
        std::optional<bool> firewallAllowing{};
        std::optional<bool> firewallAllowFailed{};
        bool clearIpAddress = false;
        bool clearMacAddress = false;
        bool clearWakeOnLan = false;
    };
    // Absent values keep the current ones; the clear flags make an address none.
    ServerState copyWith(const Changes& c) const {
        ServerState next = *this;
        if (c.status) next.status = *c.status;
        if (c.logs) next.logs = *c.logs;
        if (c.ipAddress) next.ipAddress = c.ipAddress;
        if (c.macAddress) next.macAddress = c.macAddress;
        if (c.vpnInfo) next.vpnInfo = *c.vpnInfo;
        if (c.isLogsDrawerOpen) next.isLogsDrawerOpen = *c.isLogsDrawerOpen;
        if (c.port) next.port = *c.port;
        if (c.retrying) next.retrying = *c.retrying;
        if (c.wakeOnLan) next.wakeOnLan = c.wakeOnLan;
        if (c.firewall) next.firewall = *c.firewall;
        if (c.firewallPortAllowed) next.firewallPortAllowed = *c.firewallPortAllowed;
        if (c.firewallAllowing) next.firewallAllowing = *c.firewallAllowing;
        if (c.firewallAllowFailed) next.firewallAllowFailed = *c.firewallAllowFailed;
        if (c.clearIpAddress) next.ipAddress.reset();
        if (c.clearMacAddress) next.macAddress.reset();
        if (c.clearWakeOnLan) next.wakeOnLan.reset();
        return next;
    }
};

struct OnStartServer {};
struct OnStopServer {};
struct OnServerStatusChanged {
    ServerStatus status;
};
// The entries the server service published together (one log read), added
// as one change of the state.
struct OnLogReceived {
    LogEntries entries;
};
struct OnClearLogs {};
struct OnNetworkInfoChanged {
    std::optional<QString> ipAddress;
    std::optional<QString> macAddress;
    VpnInfo vpnInfo;
    std::optional<WakeOnLan> wakeOnLan;
};
struct OnToggleLogsDrawer {};
struct OnSetPort {
    int port;
};
struct OnRetryingChanged {
    bool retrying;
};
// Asks to open the current port in the active firewall.
struct OnAllowFirewallPort {};
// Looks again whether a firewall is active and lets the port through.
struct OnCheckFirewall {};
using ServerEvent = std::variant<OnStartServer, OnStopServer, OnServerStatusChanged, OnLogReceived, OnClearLogs,
                                 OnNetworkInfoChanged, OnToggleLogsDrawer, OnSetPort, OnRetryingChanged,
                                 OnAllowFirewallPort, OnCheckFirewall>;

}  // namespace nrvn

Q_DECLARE_METATYPE(nrvn::ServerState)
