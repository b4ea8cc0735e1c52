/*
 * Works out the local IPv4 address, the MAC address and wake-on-LAN state of a wired interface,
 * and the VPN state, and publishes them when they change. getNetworkInfo runs its steps in order:
 * _getLocalIpAndInterface picks an address and interface, VpnService supplies the VPN state, the
 * MAC is read only for an Ethernet-named interface, and wake-on-LAN only once a MAC was found.
 * startMonitoring's timer runs _checkAndEmit on each tick; it compares the result with m_last and
 * emits networkInfoChanged only on a difference. dispose stops the timer and closes the stream,
 * after which no check publishes.
 */
#include "services/network_info_service.h"

#include "core/error/unawaited.h"

#include <exception>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include "services/logger_service.h"
#include "services/vpn_service.h"

namespace nrvn {
namespace {

const QString kTag = QStringLiteral("NetworkInfoService");

// Case-insensitive substring match, so "enp3s0" matches the entry "enp" and "Docker0" matches
// "docker".
bool nameContainsAny(const QString& name, std::initializer_list<const char*> entries) {
    const QString lower = name.toLower();
    for (const char* e : entries) {
        if (lower.contains(QLatin1String(e))) return true;
    }
    return false;
}

// Only loopback and non-IPv4 addresses are dropped here; link-local, virtual and non-private
// addresses are filtered later, in the fallback scan.
bool isUsableIpv4(const QHostAddress& a) { return a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback(); }

QString describe(const std::exception& e) { return QString::fromUtf8(e.what()); }

template <typename T>
const std::optional<T>& orNone(const std::optional<NetworkInfo>& info, std::optional<T> NetworkInfo::*field) {
    static const std::optional<T> none;
    return info ? (*info).*field : none;
}

}  // namespace

NetworkInfoService::NetworkInfoService(LoggerService& logger, VpnService& vpn,
                                       std::shared_ptr<const NetworkInterfaces> interfaces, QString sysClassNet,
                                       std::shared_ptr<const ActiveRoute> route,
                                       std::shared_ptr<const WakeOnLanQuery> wakeOnLan, QObject* parent)
    : QObject(parent),
      m_logger(logger),
      m_vpn(vpn),
      m_interfaces(std::move(interfaces)),
      m_sysClassNet(std::move(sysClassNet)),
      m_route(std::move(route)),
      m_wakeOnLan(std::move(wakeOnLan)) {
    // Registers NetworkInfo as a metatype so networkInfoChanged can carry it through queued
    // connections.
    qRegisterMetaType<NetworkInfo>();
}

QCoro::Task<> NetworkInfoService::init() {
    m_logger.log(QStringLiteral("✅ NetworkInfoService initialized"), kTag, LogLevel::success);
    co_return;
}

bool NetworkInfoService::_isVirtualInterface(const QString& name) {
    return nameContainsAny(name, {"vmware", "vmnet", "vbox", "virtualbox", "hyper-v", "vethernet", "docker", "wsl",
                                  "loopback", "bluetooth", "tunnel", "isatap", "teredo", "6to4"});
}

bool NetworkInfoService::_isEthernetInterface(const QString& name) {
    return nameContainsAny(name, {"ethernet", "eth", "enp", "ens", "eno", "enx", "lan"});
}

bool NetworkInfoService::_isWifiInterface(const QString& name) {
    return nameContainsAny(name, {"wifi", "wi-fi", "wireless", "wlan", "wlp"});
}

bool NetworkInfoService::_isLinkLocalIp(const QString& address) {
    const QStringList parts = address.split(QLatin1Char('.'));
    return parts.size() == 4 && parts[0] == QLatin1String("169") && parts[1] == QLatin1String("254");
}

bool NetworkInfoService::_isVirtualIp(const QString& address) {
    // The host side of a virtual-machine network: 192.168.{3 and up}.1
    const QList<int> p = dottedParts(address);
    return !p.isEmpty() && p[0] == 192 && p[1] == 168 && p[3] == 1 && p[2] > 2;
}

// A query error is logged as a warning and gives none; a route without a source address gives none
// without a log line.
std::optional<QString> NetworkInfoService::_getActiveIpLinux() {
    const ActiveRouteAnswer answer = m_route->query();
    if (!answer.error.isEmpty()) {
        m_logger.log(QStringLiteral("⚠️ Linux route detection failed: %1").arg(answer.error), kTag, LogLevel::warning);
        return std::nullopt;
    }
    if (!answer.source) return std::nullopt;
    m_logger.log(QStringLiteral("🌐 Internet active on: %1").arg(*answer.source), kTag, LogLevel::info);
    return answer.source;
}

// An exception from the route query becomes a warning and none instead of leaving the coroutine.
QCoro::Task<std::optional<QString>> NetworkInfoService::_getActiveInternetIp() {
    try {
        co_return _getActiveIpLinux();
    } catch (const std::exception& e) {
        m_logger.log(QStringLiteral("⚠️ Error detecting active IP: %1").arg(describe(e)), kTag, LogLevel::warning);
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<std::pair<QString, QString>>> NetworkInfoService::_getLocalIpAndInterface() {
    using Choice = std::pair<QString, QString>;
    try {
        const QList<NetworkInterfaceEntry> interfaces = m_interfaces->list();
        // Maps each usable address's text to its interface; if two interfaces list the same
        // address, the one listed later wins.
        QHash<QString, QString> owner;
        for (const auto& iface : interfaces) {
            for (const QHostAddress& a : iface.addresses) {
                if (isUsableIpv4(a)) owner.insert(a.toString(), iface.name);
            }
        }

        const std::optional<QString> active = co_await _getActiveInternetIp();
        // The route's source address is used only if a listed interface that is not a VPN owns it;
        // the virtual and private-range filters below do not apply on this path.
        if (active && owner.contains(*active) && !VpnService::isVpnInterfaceName(owner.value(*active))) {
            const QString name = owner.value(*active);
            m_logger.log(QStringLiteral("✅ Active internet: %1 -> %2").arg(name, *active), kTag, LogLevel::info);
            co_return Choice{*active, name};
        }

        // The fallback keeps the first qualifying address of each kind, and Ethernet wins over
        // Wi-Fi whatever order the interfaces come in.
        std::optional<Choice> ethernet;
        std::optional<Choice> wifi;
        for (const auto& iface : interfaces) {
            if (VpnService::isVpnInterfaceName(iface.name) || _isVirtualInterface(iface.name)) continue;
            for (const QHostAddress& a : iface.addresses) {
                if (!isUsableIpv4(a)) continue;
                const QString text = a.toString();
                if (_isLinkLocalIp(text) || _isVirtualIp(text) || !VpnService::isStandardPrivateIp(text)) continue;
                // A name matching both the Ethernet and the Wi-Fi lists counts as Ethernet, since
                // that check comes first.
                if (_isEthernetInterface(iface.name)) {
                    if (!ethernet) ethernet = Choice{text, iface.name};
                } else if (_isWifiInterface(iface.name) && !wifi) {
                    wifi = Choice{text, iface.name};
                }
            }
        }
        if (ethernet) {
            m_logger.log(QStringLiteral("✅ Fallback (Ethernet): %1 -> %2").arg(ethernet->second, ethernet->first),
                         kTag, LogLevel::info);
            co_return ethernet;
        }
        if (wifi) {
            m_logger.log(QStringLiteral("✅ Fallback (WiFi): %1 -> %2").arg(wifi->second, wifi->first), kTag,
                         LogLevel::info);
            co_return wifi;
        }
    } catch (const std::exception& e) {
        m_logger.log(QStringLiteral("❌ Error getting IP: %1").arg(describe(e)), kTag, LogLevel::error);
    }
    // Reached when no address qualifies, or after an exception was logged.
    co_return std::nullopt;
}

// Tries three sources in order: the named interface, a fixed list of common interface names, then
// every directory under m_sysClassNet except "lo" and VPN names. Missing, empty or all-zero
// addresses are skipped, so the result may belong to a different interface than the one asked for;
// it is returned in upper case.
std::optional<QString> NetworkInfoService::_getMacLinux(const QString& interfaceName) const {
    auto usable = [](const QString& path) -> std::optional<QString> {
        QFile file(path);
        if (!file.exists() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
        const QString mac = QString::fromUtf8(file.readAll()).trimmed().toUpper();
        if (mac.isEmpty() || mac == QLatin1String("00:00:00:00:00:00")) return std::nullopt;
        return mac;
    };

    if (auto mac = usable(m_sysClassNet + '/' + interfaceName + QStringLiteral("/address"))) return mac;
    for (const char* candidate : {"eth0", "enp0s3", "eno1", "ens33", "wlan0", "wlp2s0"}) {
        if (auto mac = usable(m_sysClassNet + '/' + QLatin1String(candidate) + QStringLiteral("/address"))) return mac;
    }
    const QDir root(m_sysClassNet);
    if (!root.exists()) return std::nullopt;
    // Unsorted, so which interface answers first follows the directory listing.
    for (const QFileInfo& entry : root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        // The last path component is the interface name.
        const QString name = entry.filePath().section(QLatin1Char('/'), -1);
        if (name == QLatin1String("lo") || VpnService::isVpnInterfaceName(name)) continue;
        if (auto mac = usable(entry.filePath() + QStringLiteral("/address"))) return mac;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> NetworkInfoService::getMacAddress(const QString& interfaceName) {
    try {
        co_return _getMacLinux(interfaceName);
    } catch (const std::exception& e) {
        m_logger.log(QStringLiteral("❌ Error getting MAC: %1").arg(describe(e)), kTag, LogLevel::error);
        co_return std::nullopt;
    }
}

QCoro::Task<NetworkInfo> NetworkInfoService::getNetworkInfo() {
    const auto choice = co_await _getLocalIpAndInterface();
    const VpnInfo vpn = co_await m_vpn.checkVpnStatus();
    std::optional<QString> mac;
    // A Wi-Fi choice or no choice leaves the MAC empty, and with it the wake-on-LAN state.
    if (choice && _isEthernetInterface(choice->second)) mac = co_await getMacAddress(choice->second);
    // Read on every determination, so it follows a change made with ethtool
    // at the pace of the other network information; the phone's wake packet
    // is meant for the card whose MAC address the page shows.
    std::optional<WakeOnLan> wakeOnLan;
    if (mac) {
        // The state is recorded with the interface name only when readWakeOnLan returns one.
        if (const auto state = readWakeOnLan(*m_wakeOnLan, choice->second)) wakeOnLan = WakeOnLan{choice->second, *state};
    }
    co_return NetworkInfo{choice ? std::optional<QString>(choice->first) : std::nullopt, mac, vpn, wakeOnLan};
}

QCoro::Task<> NetworkInfoService::_checkAndEmit() {
    const NetworkInfo info = co_await getNetworkInfo();
    // m_closed is checked after the await because dispose may run while the check is pending; an
    // equal result publishes and logs nothing.
    if (m_closed || (m_last && *m_last == info)) co_return;
    // The old value is kept so the log lines below report only the fields that changed.
    const std::optional<NetworkInfo> previous = m_last;
    m_last = info;
    emit networkInfoChanged(info);

    if (info.ipAddress != orNone(previous, &NetworkInfo::ipAddress)) {
        if (!info.ipAddress) {
            m_logger.log(QStringLiteral("🌐 Network disconnected"), kTag, LogLevel::warning);
        } else {
            m_logger.log(QStringLiteral("🌐 IP changed: %1").arg(*info.ipAddress), kTag, LogLevel::info);
        }
    }
    if (info.macAddress != orNone(previous, &NetworkInfo::macAddress)) {
        if (!info.macAddress) {
            m_logger.log(QStringLiteral("🔗 MAC not available"), kTag, LogLevel::warning);
        } else {
            m_logger.log(QStringLiteral("🔗 MAC changed: %1").arg(*info.macAddress), kTag, LogLevel::info);
        }
    }
    // Before the first publication the flag is missing, which differs from both values.
    if (!previous || previous->vpnInfo.isConnected != info.vpnInfo.isConnected) {
        if (info.vpnInfo.isConnected) {
            m_logger.log(QStringLiteral("🔒 VPN connected: %1 (%2)")
                             .arg(info.vpnInfo.vpnType.value_or(QString()), info.vpnInfo.ipAddress.value_or(QString())),
                         kTag, LogLevel::info);
        } else {
            m_logger.log(QStringLiteral("🔓 VPN disconnected"), kTag, LogLevel::info);
        }
    }
}

void NetworkInfoService::startMonitoring() {
    // Monitoring resumes when the window is shown again: what it shows is
    // looked at now, not one period later.
    const bool resumed = !m_monitor;
    // Deleting the old timer first means a repeated call never leaves two timers ticking; deleting
    // null does nothing.
    delete m_monitor;
    m_monitor = new QTimer(this);
    m_monitor->setInterval(m_interval);
    // A tick does not wait for the previous check: each compares with the last
    // published value when it completes.
    connect(m_monitor, &QTimer::timeout, this, [this] { runUnawaited(_checkAndEmit()); });
    m_monitor->start();
    m_logger.log(QStringLiteral("🔍 Network monitoring started (interval: %1s)")
                     .arg(std::chrono::duration_cast<std::chrono::seconds>(m_interval).count()),
                 kTag, LogLevel::info);
    if (resumed) runUnawaited(_checkAndEmit());
}

void NetworkInfoService::stopMonitoring() {
    // When not monitoring this only logs, since deleting null does nothing.
    delete m_monitor;
    m_monitor = nullptr;
    m_logger.log(QStringLiteral("⏹️ Network monitoring stopped"), kTag, LogLevel::info);
}

// The closed signal is emitted at most once, however often this is called.
void NetworkInfoService::dispose() {
    stopMonitoring();
    if (!m_closed) {
        m_closed = true;
        emit networkInfoStreamClosed();
    }
}

}  // namespace nrvn
