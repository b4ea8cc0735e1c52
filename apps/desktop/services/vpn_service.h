#pragma once

#include <memory>

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include "models/vpn_info.h"
#include "services/network_interfaces.h"

namespace nrvn {

class LoggerService;

// Tells whether a VPN is up: first by the name of an interface, then by an
// address in a range that VPN and overlay networks use.
class VpnService {
public:
    explicit VpnService(LoggerService& logger,
                        std::shared_ptr<const NetworkInterfaces> interfaces = NetworkInterfaces::system());

    QCoro::Task<> init();
    QCoro::Task<VpnInfo> checkVpnStatus();

    // 10.x.x.x, 172.16-31.x.x and 192.168.x.x.
    static bool isStandardPrivateIp(const QString& address);
    // Lower-cased name contains an entry of the VPN name list.
    static bool isVpnInterfaceName(const QString& name);
    // The VPN and tunnel product names matched inside interface names.
    static const QStringList& vpnNames();

    QCoro::Task<VpnInfo> _checkVpnInterfaces();
    QCoro::Task<VpnInfo> _checkVpnByIpRange();
    static bool _isVpnIpRange(const QString& address);
    static QString _guessVpnTypeByIp(const QString& address);

private:
    LoggerService& m_logger;
    std::shared_ptr<const NetworkInterfaces> m_interfaces;
};

// The dotted text split in four, each part read as a decimal number (an
// unreadable part counts as 0); empty when there are not four parts.
QList<int> dottedParts(const QString& address);

}  // namespace nrvn
