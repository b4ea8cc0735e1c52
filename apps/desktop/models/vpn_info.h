#pragma once

#include <optional>

#include <QHashFunctions>
#include <QString>

namespace nrvn {

struct VpnInfo {
    bool isConnected = false;
    std::optional<QString> interfaceName;
    std::optional<QString> vpnType;
    std::optional<QString> ipAddress;

    bool operator==(const VpnInfo&) const = default;

    // The one value used for every negative result.
    static const VpnInfo& notConnected();
};

size_t qHash(const VpnInfo& info, size_t seed = 0);

}  // namespace nrvn
