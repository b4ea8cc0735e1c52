#pragma once

#include <linux/ethtool.h>

#include <memory>
#include <optional>

#include <QString>

#include "models/wake_on_lan.h"

namespace nrvn {

// Asks the kernel for an interface's Wake-on-LAN setting (the ETHTOOL_GWOL
// request of the SIOCETHTOOL ioctl, which needs no privilege). Tests hand in
// fixed answers instead of the kernel's.
class WakeOnLanQuery {
public:
    virtual ~WakeOnLanQuery() = default;
    // 0 with `info` filled in, or the errno of the failed request.
    virtual int query(const QString& interfaceName, ethtool_wolinfo& info) const;

    static std::shared_ptr<const WakeOnLanQuery> system();
};

// The state of `interfaceName`: none when the kernel could not be asked
// (no such interface, no socket), unsupported when the driver has no
// Wake-on-LAN or no magic-packet wake.
std::optional<WakeOnLanState> readWakeOnLan(const WakeOnLanQuery& kernel, const QString& interfaceName);

}  // namespace nrvn
