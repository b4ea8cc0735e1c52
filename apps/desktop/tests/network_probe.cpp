// Prints what the network monitor determines on this machine (or in the
// network namespace it runs in), one "key=value" per line.

#include <QCoreApplication>
#include <QTextStream>

#include <QCoro/QCoroTask>

#include "services/logger_service.h"
#include "services/network_info_service.h"
#include "services/vpn_service.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    nrvn::LoggerService logger;
    nrvn::VpnService vpn(logger);
    nrvn::NetworkInfoService service(logger, vpn);
    const nrvn::NetworkInfo info = QCoro::waitFor(service.getNetworkInfo());
    QTextStream out(stdout);
    out << "ip=" << info.ipAddress.value_or("") << "\n"
        << "mac=" << info.macAddress.value_or("") << "\n"
        << "vpn=" << (info.vpnInfo.isConnected ? "connected" : "none") << "\n"
        << "vpn_interface=" << info.vpnInfo.interfaceName.value_or("") << "\n"
        << "vpn_ip=" << info.vpnInfo.ipAddress.value_or("") << "\n";
    return 0;
}
