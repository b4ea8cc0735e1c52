/*
 * Collects the system's interfaces with their usable addresses and shares one instance for real
 * use; tests substitute a fixed list through the virtual list().
 */
#include "services/network_interfaces.h"

#include <QNetworkInterface>

namespace nrvn {

QList<NetworkInterfaceEntry> NetworkInterfaces::list() const {
    QList<NetworkInterfaceEntry> out;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        NetworkInterfaceEntry entry{iface.name(), {}};
        for (const QNetworkAddressEntry& a : iface.addressEntries()) {
            const QHostAddress& ip = a.ip();
            // An interface holding only loopback or link-local addresses ends up empty and is
            // dropped below.
            if (ip.isNull() || ip.isLoopback() || ip.isLinkLocal()) continue;
            entry.addresses.append(ip);
        }
        if (!entry.addresses.isEmpty()) out.append(std::move(entry));
    }
    return out;
}

std::shared_ptr<const NetworkInterfaces> NetworkInterfaces::system() {
    // Built on the first call; every later call shares that object.
    static const auto instance = std::make_shared<const NetworkInterfaces>();
    return instance;
}

}  // namespace nrvn
