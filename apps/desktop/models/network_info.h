#pragma once

#include <optional>

#include <QString>

#include "models/vpn_info.h"

namespace nrvn {

struct NetworkInfo {
    std::optional<QString> ipAddress;
    std::optional<QString> macAddress;  // six upper-case hex pairs joined by ":"
    VpnInfo vpnInfo = VpnInfo::notConnected();

    bool operator==(const NetworkInfo&) const = default;
};

size_t qHash(const NetworkInfo& info, size_t seed = 0);

}  // namespace nrvn
