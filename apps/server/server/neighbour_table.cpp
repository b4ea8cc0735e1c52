/*
 * Maps a peer's IP address text to its hardware address. hardwareAddressOf parses the text as IPv4
 * or IPv6. For IPv4 it reads the ARP table file and parses it with hardwareAddressInArpTable; for
 * IPv6 it asks the kernel for a dump of the neighbour table over a netlink socket and searches the
 * replies. Each path returns an empty string when nothing usable is found, including unreadable
 * files, socket failures and text that is neither address form.
 */
#include "server/neighbour_table.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <arpa/inet.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if_arp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "server/trusted_phones.h"

namespace nrvn {
namespace {

// Only six-byte link-layer addresses are formatted. Other lengths, and an address of all zero
// bytes, give an empty string, so callers see a single "unknown" result.
std::string macText(const unsigned char* bytes, std::size_t size) {
    if (size != 6) return {};
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", bytes[0], bytes[1], bytes[2], bytes[3],
                  bytes[4], bytes[5]);
    return std::string(text) == "00:00:00:00:00:00" ? std::string() : std::string(text);
}

// One dump of the IPv6 neighbour table, searched for `wanted`.
std::string ipv6Neighbour(const in6_addr& wanted) {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return {};
    struct {
        nlmsghdr header;
        ndmsg body;
    } request{};
    // The request carries only a header and an ndmsg with the family set. NLM_F_DUMP asks for
    // every entry, and filtering by address happens in the replies below.
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ndmsg));
    request.header.nlmsg_type = RTM_GETNEIGH;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.body.ndm_family = AF_INET6;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    // SO_RCVTIMEO bounds each recv to one second, so a silent kernel makes recv fail and the loop
    // end with whatever was found so far.
    timeval limit{1, 0};  // the kernel answers at once; never hold a phone's request up for long
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (::sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
        ::close(fd);
        return {};
    }
    std::string found;
    // Aligned for nlmsghdr so that the header pointers cast from its start are correctly aligned.
    alignas(nlmsghdr) std::array<char, 16384> buffer;
    for (bool done = false; !done;) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        // A timeout, an error or the end of the stream stops reading; the socket is still closed
        // below.
        if (n <= 0) break;
        int left = static_cast<int>(n);
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(header, left);
             header = NLMSG_NEXT(header, left)) {
            // A dump ends with NLMSG_DONE. An error reply ends it too, so the outer loop stops
            // after this buffer.
            if (header->nlmsg_type == NLMSG_DONE || header->nlmsg_type == NLMSG_ERROR) {
                done = true;
                break;
            }
            if (header->nlmsg_type != RTM_NEWNEIGH) continue;
            const auto* entry = static_cast<const ndmsg*>(NLMSG_DATA(header));
            // Entries still being resolved, or whose resolution failed, carry no usable hardware
            // address and are skipped.
            if (entry->ndm_family != AF_INET6 || (entry->ndm_state & (NUD_INCOMPLETE | NUD_FAILED))) continue;
            int attributesLeft = static_cast<int>(NLMSG_PAYLOAD(header, sizeof(ndmsg)));
            const unsigned char* mac = nullptr;
            std::size_t macSize = 0;
            bool matches = false;
            for (auto* attribute = reinterpret_cast<const rtattr*>(reinterpret_cast<const char*>(entry) +
                                                                    NLMSG_ALIGN(sizeof(ndmsg)));
                 RTA_OK(attribute, attributesLeft);
                 attribute = RTA_NEXT(attribute, attributesLeft)) {
                // The destination must be exactly 16 bytes to be compared. NDA_DST and NDA_LLADDR
                // may come in either order, so both are collected before the entry is judged.
                if (attribute->rta_type == NDA_DST && RTA_PAYLOAD(attribute) == sizeof(in6_addr)) {
                    matches = std::memcmp(RTA_DATA(attribute), &wanted, sizeof wanted) == 0;
                } else if (attribute->rta_type == NDA_LLADDR) {
                    mac = static_cast<const unsigned char*>(RTA_DATA(attribute));
                    macSize = RTA_PAYLOAD(attribute);
                }
            }
            // The first matching entry wins. Later matches, such as the same address on another
            // interface, are ignored, but the dump is still read to its end.
            if (matches && mac && found.empty()) found = macText(mac, macSize);
        }
    }
    ::close(fd);
    return found;
}

}  // namespace

std::string hardwareAddressInArpTable(std::string_view table, std::string_view address) {
    std::istringstream lines{std::string(table)};
    std::string line;
    std::getline(lines, line);  // the column titles
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string ip, type, flags, mac;
        // Columns are IP address, HW type, flags and HW address. A line with fewer than four
        // fields, or for another IP, is skipped.
        if (!(fields >> ip >> type >> flags >> mac) || ip != address) continue;
        // An entry that is not complete has no address yet.
        if ((std::strtoul(flags.c_str(), nullptr, 16) & ATF_COM) == 0) continue;
        // A value that normalizeMac rejects, or the all-zero address, moves on to the next line,
        // so a later complete line for the same IP can still match.
        auto normal = normalizeMac(mac);
        if (normal && *normal != "00:00:00:00:00:00") return *normal;
    }
    return {};
}

std::string hardwareAddressOf(std::string_view address, const std::string& arpTable) {
    const std::string text(address);
    in_addr v4{};
    // IPv4 is tried first, and inet_pton returns 1 only for a full dotted-quad text. Any other
    // text is then tried as IPv6.
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        // If the file cannot be opened, the stream yields no text and the lookup returns empty.
        std::ifstream file(arpTable);
        std::stringstream content;
        content << file.rdbuf();
        return hardwareAddressInArpTable(content.str(), address);
    }
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) return ipv6Neighbour(v6);
    return {};
}

}  // namespace nrvn
