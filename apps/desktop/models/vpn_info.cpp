/*
 * Holds the shared not-connected value and a hash chaining the flag and the three optional texts
 * in declaration order.
 */
#include "models/vpn_info.h"

namespace nrvn {

const VpnInfo& VpnInfo::notConnected() {
    // Built on first call; every caller gets the same instance.
    static const VpnInfo value{};
    return value;
}

size_t qHash(const VpnInfo& info, size_t seed) {
    seed = ::qHash(info.isConnected, seed);
    for (const auto* field : {&info.interfaceName, &info.vpnType, &info.ipAddress}) {
        seed = field->has_value() ? ::qHash(**field, seed) : ::qHash(0, seed);
    }
    return seed;
}

}  // namespace nrvn
