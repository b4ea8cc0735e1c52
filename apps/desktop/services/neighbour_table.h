#pragma once

#include <QString>

namespace nrvn {

// The hardware address (lower case, colon-separated) that the kernel's ARP
// table `arpTable` holds for the IPv4 address `ip`, or empty when it holds
// none: a peer on loopback, one behind a router, an incomplete entry, an
// IPv6 peer (the in-process server serves IPv4 alone).
QString hardwareAddressOf(const QString& ip, const QString& arpTable = QStringLiteral("/proc/net/arp"));

}  // namespace nrvn
