#pragma once

#include <chrono>

#include <memory>
#include <optional>
#include <utility>

#include <QObject>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include "models/network_info.h"
#include "services/active_route.h"
#include "services/network_interfaces.h"
#include "services/wake_on_lan_reader.h"

namespace nrvn {

class LoggerService;
class VpnService;

// Finds what the user types into the phone (the local IPv4 address, the MAC
// address of the wired interface carrying it) and the VPN state, and while
// the window is in use watches for changes every 2 seconds.
class NetworkInfoService : public QObject {
    Q_OBJECT
public:
    NetworkInfoService(LoggerService& logger, VpnService& vpn,
                       std::shared_ptr<const NetworkInterfaces> interfaces = NetworkInterfaces::system(),
                       QString sysClassNet = QStringLiteral("/sys/class/net"),
                       std::shared_ptr<const ActiveRoute> route = ActiveRoute::system(),
                       std::shared_ptr<const WakeOnLanQuery> wakeOnLan = WakeOnLanQuery::system(),
                       QObject* parent = nullptr);

    QCoro::Task<> init();
    QCoro::Task<NetworkInfo> getNetworkInfo();
    QCoro::Task<std::optional<QString>> getMacAddress(const QString& interfaceName);

    void startMonitoring();
    void stopMonitoring();
    bool isMonitoring() const { return m_monitor != nullptr; }
    // The period of the monitor's checks (2 s); tests lengthen it.
    void setMonitorInterval(std::chrono::milliseconds interval) { m_interval = interval; }
    void dispose();

    // One change check: publishes and logs only what differs from the last
    // published value. Run by every tick of the monitor.
    QCoro::Task<> _checkAndEmit();

    QCoro::Task<std::optional<std::pair<QString, QString>>> _getLocalIpAndInterface();
    QCoro::Task<std::optional<QString>> _getActiveInternetIp();

    static bool _isVirtualInterface(const QString& name);
    static bool _isEthernetInterface(const QString& name);
    static bool _isWifiInterface(const QString& name);
    static bool _isLinkLocalIp(const QString& address);
    static bool _isVirtualIp(const QString& address);

signals:
    // Every changed value, to whoever listens at that moment.
    void networkInfoChanged(const nrvn::NetworkInfo& info);
    void networkInfoStreamClosed();

private:
    std::optional<QString> _getActiveIpLinux();
    std::optional<QString> _getMacLinux(const QString& interfaceName) const;

    LoggerService& m_logger;
    VpnService& m_vpn;
    std::shared_ptr<const NetworkInterfaces> m_interfaces;
    QString m_sysClassNet;
    std::shared_ptr<const ActiveRoute> m_route;
    std::shared_ptr<const WakeOnLanQuery> m_wakeOnLan;
    QTimer* m_monitor = nullptr;
    std::chrono::milliseconds m_interval{2000};
    std::optional<NetworkInfo> m_last;
    bool m_closed = false;
};

}  // namespace nrvn

Q_DECLARE_METATYPE(nrvn::NetworkInfo)
