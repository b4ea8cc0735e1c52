#pragma once

#include <optional>

#include <QString>

#include "models/vpn_info.h"
#include "models/wake_on_lan.h"

namespace nrvn {

struct NetworkInfo {
    std::optional<QString> ipAddress;
    std::optional<QString> macAddress;  // six upper-case hex pairs joined by ":"
    VpnInfo vpnInfo = VpnInfo::notConnected();
    // Of the interface whose MAC address is shown; none without a MAC address
    // or when the kernel could not be asked.
    std::optional<WakeOnLan> wakeOnLan;

    bool operator==(const NetworkInfo&) const = default;
};

size_t qHash(const NetworkInfo& info, size_t seed = 0);

}  // namespace nrvn
