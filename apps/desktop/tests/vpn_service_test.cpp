/*
 * Checks VpnService's two address classifiers and its detection over fixed interface lists
 * supplied through FixedNetworkInterfaces from the test helpers. detection builds a service over
 * each row's interfaces and runs checkVpnStatus synchronously. It then expects either
 * VpnInfo::notConnected() with nothing logged, or the matching interface and address plus one info
 * line tagged VpnService.
 */
#include <QTest>

#include <QCoro/QCoroTask>

#include "log_recorder.h"
#include "test_helpers.h"
#include "services/logger_service.h"
#include "services/vpn_service.h"

using namespace nrvn;
using namespace nrvn::testing;

namespace {

using Interfaces = QList<NetworkInterfaceEntry>;

}  // namespace

// Declared as a metatype so an interface list can be a QTest data column.
Q_DECLARE_METATYPE(Interfaces)

class VpnServiceTest : public QObject {
    Q_OBJECT
private slots:
    void addressTests_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("privateIp");
        QTest::addColumn<bool>("vpnRange");
        // The "10" rows show that only the first part is examined for the 10 range, so "10.x.1.1"
        // still counts as private.
        QTest::newRow("10") << "10.1.2.3" << true << false;
        QTest::newRow("10 with letters") << "10.x.1.1" << true << false;
        QTest::newRow("172.16") << "172.16.0.1" << true << false;
        // For 172, the second part must lie in 16 to 31: 172.31 is private, 172.32 is not.
        QTest::newRow("172.31 top") << "172.31.255.255" << true << false;
        QTest::newRow("172.32") << "172.32.0.1" << false << false;
        QTest::newRow("192.168") << "192.168.1.20" << true << false;
        QTest::newRow("overlay 100") << "100.20.1.1" << false << true;
        QTest::newRow("25") << "25.1.2.3" << false << true;
        QTest::newRow("198") << "198.18.0.1" << false << true;
        QTest::newRow("203 public") << "203.0.113.5" << false << true;
        // An address with three parts is rejected by both tests, even when its first part would
        // match.
        QTest::newRow("three parts") << "10.0.0" << false << false;
        QTest::newRow("letters") << "a.b.c.d" << false << false;
        QTest::newRow("public 8") << "8.8.8.8" << false << false;
    }
    void addressTests() {
        QFETCH(QString, address);
        QFETCH(bool, privateIp);
        QFETCH(bool, vpnRange);
        QCOMPARE(VpnService::isStandardPrivateIp(address), privateIp);
        QCOMPARE(VpnService::_isVpnIpRange(address), vpnRange);
    }

    void detection_data() {
        QTest::addColumn<Interfaces>("interfaces");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("logLine");

        // A name match wins over list order: tailscale0 is reported although enp3s0 comes first.
        QTest::newRow("by name") << Interfaces{iface("enp3s0", {"192.168.1.7"}), iface("tailscale0", {"100.101.2.3"})}
                                 << true << "tailscale0" << "100.101.2.3"
                                 << "🔒 VPN detected via interface: tailscale0";
        // Name matching ignores case. The IPv6 address is passed over, and the IPv4 one is
        // reported.
        QTest::newRow("name with capitals") << Interfaces{iface("WireGuard-Home", {"fd00::2", "10.8.0.2"})} << true
                                            << "WireGuard-Home" << "10.8.0.2"
                                            << "🔒 VPN detected via interface: WireGuard-Home";
        // tun0 has only an IPv6 address, so it yields nothing by name. The range walk then finds
        // eth1's 25.x address.
        QTest::newRow("IPv6-only tunnel falls to the range walk")
            << Interfaces{iface("tun0", {"fd00::5"}), iface("eth1", {"25.1.2.3"})} << true << "eth1" << "25.1.2.3"
            << "🔒 VPN detected via IP range: 25.1.2.3";
        QTest::newRow("public address by range") << Interfaces{iface("eth0", {"203.0.113.5"})} << true << "eth0"
                                                 << "203.0.113.5" << "🔒 VPN detected via IP range: 203.0.113.5";
        // wlo1 is skipped because its name contains "lo", even though its 100.x address lies in an
        // accepted range.
        QTest::newRow("names containing lo are not examined")
            << Interfaces{iface("wlo1", {"100.64.0.7"})} << false << "" << "" << "";
        // Only private addresses are present, so the result is not connected and nothing is
        // logged.
        QTest::newRow("no VPN") << Interfaces{iface("eth0", {"192.168.1.20"}), iface("wlp2s0", {"10.0.0.5"})}
                                << false << "" << "" << "";
    }
    void detection() {
        QFETCH(Interfaces, interfaces);
        QFETCH(bool, connected);
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QString, logLine);

        LoggerService logger;
        testing::LogRecorder rec(logger);
        VpnService vpn(logger, std::make_shared<FixedNetworkInterfaces>(interfaces));
        const VpnInfo info = QCoro::waitFor(vpn.checkVpnStatus());
        if (!connected) {
            QCOMPARE(info, VpnInfo::notConnected());
            QVERIFY(rec.lines.isEmpty());
            return;
        }
        // The type field is "VPN" in every detected case.
        QCOMPARE(info, (VpnInfo{true, name, QString("VPN"), address}));
        QCOMPARE(rec.messagesWithTag("VpnService"), QStringList{logLine});
        QCOMPARE(rec.lines[0].level, LogLevel::info);
    }
};

QTEST_GUILESS_MAIN(VpnServiceTest)
#include "vpn_service_test.moc"
