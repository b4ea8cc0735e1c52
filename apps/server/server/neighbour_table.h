#pragma once

// The kernel's neighbour table: which hardware address a peer on the local
// network has, so that a trusted phone is known by it even after its
// address changed.

#include <string>
#include <string_view>

namespace nrvn {

// The hardware address (lower case, colon-separated) that the table holds
// for `address`, or empty when it holds none (a peer on loopback, one behind
// a router, an incomplete entry). IPv4 addresses are looked up in
// `arpTable`, the kernel's ARP table as text; IPv6 ones over netlink.
std::string hardwareAddressOf(std::string_view address, const std::string& arpTable = "/proc/net/arp");

// The same lookup in the text of an ARP table.
std::string hardwareAddressInArpTable(std::string_view table, std::string_view address);

}  // namespace nrvn
