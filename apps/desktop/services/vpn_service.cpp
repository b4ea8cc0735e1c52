/*
 * Decides whether a VPN is connected by scanning the network interfaces from the injected
 * NetworkInterfaces. checkVpnStatus first tries interface names against a list of VPN product
 * substrings, and only if that finds nothing does it look at IPv4 addresses by their first number.
 * The interface list is fetched again for each pass. An exception during either pass is logged and
 * counts as no VPN found by that pass. dottedParts is the shared parser for the range test and for
 * isStandardPrivateIp.
 */
#include "services/vpn_service.h"

#include <exception>

#include "services/logger_service.h"

namespace nrvn {
namespace {

const QString kTag = QStringLiteral("VpnService");

// The first address of the interface that is IPv4 and not loopback.
std::optional<QHostAddress> firstIpv4(const NetworkInterfaceEntry& iface) {
    for (const QHostAddress& a : iface.addresses) {
        // Loopback addresses are skipped even when they are IPv4.
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) return a;
    }
    return std::nullopt;
}

VpnInfo detected(const QString& name, const QString& address) {
    // The type always comes out as "VPN", because _guessVpnTypeByIp ignores its argument.
    return VpnInfo{true, name, VpnService::_guessVpnTypeByIp(address), address};
}

}  // namespace

QList<int> dottedParts(const QString& address) {
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4) return {};
    QList<int> numbers;
    for (const QString& p : parts) {
        bool ok = false;
        int n = p.toInt(&ok);
        numbers.append(ok ? n : 0);
    }
    return numbers;
}

const QStringList& VpnService::vpnNames() {
    // The entries are matched as substrings of the lower-cased name, so "tun" matches "utun3" and
    // "zt" matches any name that contains those two letters.
    static const QStringList names = {
        "tun",       "tap",           "ppp",       "vpn",        "wg",         "utun",       "ipsec",
        "wintun",    "wireguard",     "nordlynx",  "nordtun",    "proton",     "mullvad",    "tailscale",
        "zerotier",  "zt",            "hamachi",   "ovpn",       "cscotun",    "cisco",      "anyconnect",
        "fortissl",  "fortitun",      "fgt",       "pulse",      "juniper",    "jnpr",       "gpd",
        "pangp",     "globalprotect", "softether", "sevpn",      "cloudflare", "warp",       "mozwg",
        "windscribe", "hideme",       "ipvanish",  "tunnelbear", "hotspot",    "anchorfree", "strongvpn",
        "vyprvpn",   "goldenfrog",
    };
    return names;
}

bool VpnService::isVpnInterfaceName(const QString& name) {
    const QString lower = name.toLower();
    for (const QString& entry : vpnNames()) {
        // For example, "WireGuard Tunnel" is lower-cased to "wireguard tunnel", and the "tun"
        // entry already matches it.
        if (lower.contains(entry)) return true;
    }
    return false;
}

VpnService::VpnService(LoggerService& logger, std::shared_ptr<const NetworkInterfaces> interfaces)
    : m_logger(logger), m_interfaces(std::move(interfaces)) {}

QCoro::Task<> VpnService::init() {
    m_logger.log(QStringLiteral("✅ VpnService initialized"), kTag, LogLevel::success);
    co_return;
}

QCoro::Task<VpnInfo> VpnService::checkVpnStatus() {
    // A match by name always wins, even when another interface also has an address in one of the
    // ranges.
    VpnInfo byName = co_await _checkVpnInterfaces();
    if (byName.isConnected) co_return byName;
    VpnInfo byRange = co_await _checkVpnByIpRange();
    if (byRange.isConnected) co_return byRange;
    co_return VpnInfo::notConnected();
}

QCoro::Task<VpnInfo> VpnService::_checkVpnInterfaces() {
    try {
        // Interfaces are taken in the list's order, so the first one that qualifies is the one
        // reported.
        for (const NetworkInterfaceEntry& iface : m_interfaces->list()) {
            // Only the first matching entry of the list counts for an interface,
            // and an interface without an IPv4 address is passed over.
            if (!isVpnInterfaceName(iface.name)) continue;
            auto address = firstIpv4(iface);
            if (!address) continue;
            m_logger.log(QStringLiteral("🔒 VPN detected via interface: %1").arg(iface.name), kTag, LogLevel::info);
            co_return detected(iface.name, address->toString());
        }
    } catch (const std::exception& e) {
        m_logger.log(QStringLiteral("❌ Error checking VPN interfaces: %1").arg(QString::fromUtf8(e.what())), kTag,
                     LogLevel::error);
    }
    co_return VpnInfo::notConnected();
}

QCoro::Task<VpnInfo> VpnService::_checkVpnByIpRange() {
    try {
        for (const NetworkInterfaceEntry& iface : m_interfaces->list()) {
            // A substring test: "lo", "loopback" and names such as wlo1 alike.
            if (iface.name.toLower().contains(QLatin1String("lo"))) continue;
            for (const QHostAddress& a : iface.addresses) {
                if (a.protocol() != QAbstractSocket::IPv4Protocol || a.isLoopback()) continue;
                const QString text = a.toString();
                if (!_isVpnIpRange(text)) continue;
                m_logger.log(QStringLiteral("🔒 VPN detected via IP range: %1").arg(text), kTag, LogLevel::info);
                co_return detected(iface.name, text);
            }
        }
    } catch (const std::exception& e) {
        m_logger.log(QStringLiteral("❌ Error checking VPN by IP range: %1").arg(QString::fromUtf8(e.what())), kTag,
                     LogLevel::error);
    }
    co_return VpnInfo::notConnected();
}

bool VpnService::_isVpnIpRange(const QString& address) {
    const QList<int> parts = dottedParts(address);
    // Anything that is not four dotted parts, IPv6 included, is never in a range.
    if (parts.isEmpty()) return false;
    const int first = parts[0];
    return first == 25 || first == 100 || first == 198 || first == 203;
}

QString VpnService::_guessVpnTypeByIp(const QString&) { return QStringLiteral("VPN"); }

bool VpnService::isStandardPrivateIp(const QString& address) {
    const QList<int> parts = dottedParts(address);
    if (parts.isEmpty()) return false;
    return parts[0] == 10 || (parts[0] == 172 && parts[1] >= 16 && parts[1] <= 31) ||
           (parts[0] == 192 && parts[1] == 168);
}

}  // namespace nrvn
