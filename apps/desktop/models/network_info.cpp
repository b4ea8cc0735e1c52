/*
 * Hashes a NetworkInfo field by field, each hash seeding the next, so values equal under the
 * defaulted operator== hash alike.
 */
#include "models/network_info.h"

namespace nrvn {
namespace {

// An absent text hashes as the integer 0, so it still advances the seed.
size_t hashOptional(const std::optional<QString>& text, size_t seed) {
    return text ? ::qHash(*text, seed) : ::qHash(0, seed);
}

}  // namespace

size_t qHash(const NetworkInfo& info, size_t seed) {
    seed = hashOptional(info.ipAddress, seed);
    seed = hashOptional(info.macAddress, seed);
    if (info.wakeOnLan) {
        seed = ::qHash(info.wakeOnLan->interfaceName, seed);
        seed = ::qHash(static_cast<int>(info.wakeOnLan->state), seed);
    }
    return qHash(info.vpnInfo, seed);
}

}  // namespace nrvn
