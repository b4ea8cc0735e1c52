/*
 * Tests how NetworkInfoService picks the address and hardware address a phone should use, from a
 * fake interface list, a fake sysfs tree in a temporary directory and a fixed answer to the route
 * query; the last two tests compare with the real machine instead. The VpnService and the service
 * share one interface list, so both see the same interfaces. getNetworkInfo is awaited with
 * QCoro::waitFor. _checkAndEmit compares a new determination with the last one, emits
 * networkInfoChanged only on a difference, and logs only the fields that changed. cleanup removes
 * the sysfs tree after every test, so address files never leak from one row into the next.
 */
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include "log_recorder.h"
#include "test_helpers.h"
#include "services/logger_service.h"
#include "services/network_info_service.h"
#include "services/vpn_service.h"

using namespace nrvn;
using namespace nrvn::testing;

namespace {

using Interfaces = QList<NetworkInterfaceEntry>;

// A list the test can change between determinations.
class ChangingInterfaces : public NetworkInterfaces {
public:
    // Returns a copy of current on every call, so assigning current between calls changes what the
    // next determination sees.
    QList<NetworkInterfaceEntry> list() const override { return current; }
    Interfaces current;
};

}  // namespace

// Registers the interface list type with the meta-type system, so it can be a QTest data column.
Q_DECLARE_METATYPE(Interfaces)

class NetworkInfoServiceTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;

    // The fake sysfs net directory: one subdirectory per interface, whose address file holds its
    // MAC.
    QString sys() const { return m_root.filePath("sys/class/net"); }

    // The kernel's route towards the internet has this source address, or
    // there is no such route.
    static std::shared_ptr<const ActiveRoute> routeVia(const QString& source) {
        // An empty source gives an answer with no source and an empty error string, which stands
        // for a route query that succeeded but found no route.
        return std::make_shared<FixedActiveRoute>(
            ActiveRouteAnswer{source.isEmpty() ? std::nullopt : std::optional<QString>(source), {}});
    }

private slots:
    // QTest calls this after every test function and after every data row.
    void cleanup() {
        QDir(m_root.filePath("sys")).removeRecursively();
    }

    // Classification is by substring, so wlan0 counts as Ethernet (it contains "lan") and as Wi-Fi
    // at the same time; an uppercase name matches too.
    void interfaceKindsMatchSubstrings() {
        QVERIFY(NetworkInfoService::_isEthernetInterface("wlan0"));  // contains "lan"
        QVERIFY(NetworkInfoService::_isWifiInterface("wlan0"));
        QVERIFY(!NetworkInfoService::_isEthernetInterface("wlp2s0"));
        QVERIFY(NetworkInfoService::_isEthernetInterface("ENP3S0"));
        QVERIFY(NetworkInfoService::_isVirtualInterface("docker0"));
        QVERIFY(!NetworkInfoService::_isEthernetInterface("br0") && !NetworkInfoService::_isWifiInterface("br0"));
        QVERIFY(NetworkInfoService::_isVirtualIp("192.168.56.1"));
        QVERIFY(NetworkInfoService::_isVirtualIp("192.168.122.1"));
        QVERIFY(!NetworkInfoService::_isVirtualIp("192.168.1.1"));
        QVERIFY(!NetworkInfoService::_isVirtualIp("192.168.2.1"));
        QVERIFY(!NetworkInfoService::_isVirtualIp("192.168.56.10"));
        QVERIFY(NetworkInfoService::_isLinkLocalIp("169.254.10.3"));
        // An address with only three parts is not link-local.
        QVERIFY(!NetworkInfoService::_isLinkLocalIp("169.254.10"));
    }

    // Each row gives the interfaces, the route's source address (empty for no route), the expected
    // IP and MAC (empty for none), and the one "✅" choice line the log must hold (empty for none).
    void choosesTheAddressThePhoneCanReach_data() {
        QTest::addColumn<Interfaces>("interfaces");
        QTest::addColumn<QString>("routeSource");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("choiceLine");

        QTest::newRow("default route through wlan0")
            << Interfaces{iface("wlan0", {"192.168.1.20"})} << "192.168.1.20" << "192.168.1.20"
            << "AA:BB:CC:DD:EE:01" << "✅ Active internet: wlan0 -> 192.168.1.20";
        // The route's source belongs to a VPN interface, so it is not used, and the service falls
        // back to the Ethernet address.
        QTest::newRow("route through a VPN falls back to Ethernet")
            << Interfaces{iface("tun0", {"10.8.0.2"}), iface("enp3s0", {"192.168.1.7"})} << "10.8.0.2"
            << "192.168.1.7" << "AA:BB:CC:DD:EE:02" << "✅ Fallback (Ethernet): enp3s0 -> 192.168.1.7";
        QTest::newRow("Wi-Fi only, no route") << Interfaces{iface("wlp2s0", {"10.0.0.5"})} << "" << "10.0.0.5" << ""
                                              << "✅ Fallback (WiFi): wlp2s0 -> 10.0.0.5";
        // Ethernet beats Wi-Fi whatever the list order, the first Ethernet interface listed wins
        // (eno1 before enp4s0), and its IPv6 address is passed over for the IPv4 one.
        QTest::newRow("Ethernet wins whatever the order")
            << Interfaces{iface("wlp2s0", {"10.0.0.5"}), iface("eno1", {"fd00::1", "192.168.1.30"}),
                          iface("enp4s0", {"192.168.1.31"})}
            << "" << "192.168.1.30" << "AA:BB:CC:DD:EE:03" << "✅ Fallback (Ethernet): eno1 -> 192.168.1.30";
        // A virtual, a link-local and a public address on an Ethernet interface leave no fallback,
        // so no address and no choice line.
        QTest::newRow("virtual, link-local and public addresses are never fallbacks")
            << Interfaces{iface("eth0", {"192.168.56.1", "169.254.10.3", "8.8.4.4"})} << "" << "" << "" << "";
        QTest::newRow("neither Ethernet nor Wi-Fi") << Interfaces{iface("br0", {"192.168.1.9"})} << "" << "" << ""
                                                    << "";
        // docker0 and vethernet-lan count as virtual, so the second is skipped even though its
        // name contains "lan".
        QTest::newRow("virtual interfaces are skipped")
            << Interfaces{iface("docker0", {"172.17.0.1"}), iface("vethernet-lan", {"192.168.1.40"})} << "" << ""
            << "" << "";
        // A route source that no listed interface owns is ignored, and the Wi-Fi fallback applies.
        QTest::newRow("route source the machine does not own")
            << Interfaces{iface("wlp2s0", {"10.0.0.5"})} << "192.168.9.9" << "10.0.0.5" << ""
            << "✅ Fallback (WiFi): wlp2s0 -> 10.0.0.5";
        // The public-address exclusion applies only to fallbacks: a public source that an
        // interface owns is taken as it is.
        QTest::newRow("a public active address is taken as it is")
            << Interfaces{iface("eth0", {"203.0.113.5"})} << "203.0.113.5" << "203.0.113.5" << "AA:BB:CC:DD:EE:04"
            << "✅ Active internet: eth0 -> 203.0.113.5";
    }
    void choosesTheAddressThePhoneCanReach() {
        QFETCH(Interfaces, interfaces);
        QFETCH(QString, routeSource);
        QFETCH(QString, ip);
        QFETCH(QString, mac);
        QFETCH(QString, choiceLine);

        // The files hold lowercase MACs with a newline, while the expected values are uppercase
        // with no newline, so the service trims and uppercases what it reads.
        writeFile(sys() + "/wlan0/address", "aa:bb:cc:dd:ee:01\n");
        writeFile(sys() + "/enp3s0/address", "aa:bb:cc:dd:ee:02\n");
        writeFile(sys() + "/eno1/address", "aa:bb:cc:dd:ee:03\n");
        writeFile(sys() + "/eth0/address", "aa:bb:cc:dd:ee:04\n");

        LoggerService logger;
        testing::LogRecorder rec(logger);
        auto list = std::make_shared<FixedNetworkInterfaces>(interfaces);
        VpnService vpn(logger, list);
        NetworkInfoService service(logger, vpn, list, sys(), routeVia(routeSource));
        const NetworkInfo info = QCoro::waitFor(service.getNetworkInfo());

        QCOMPARE(info.ipAddress.value_or(""), ip);
        QCOMPARE(info.macAddress.value_or(""), mac);
        QStringList choices;
        // Only this tag's lines that start with "✅" count, so each row requires exactly one choice
        // line or none.
        for (const QString& m : rec.messagesWithTag("NetworkInfoService"))
            if (m.startsWith("✅ ")) choices << m;
        QCOMPARE(choices, choiceLine.isEmpty() ? QStringList{} : QStringList{choiceLine});
        if (!routeSource.isEmpty()) {
            // Whenever a route exists, its source is logged, even when it is not the address that
            // gets chosen.
            QVERIFY(rec.find("🌐 Internet active on: " + routeSource));
        }
    }

    // Each files entry is "interface=content" for that interface's address file. The order tested
    // is the asked interface first, then the candidate names, then any other entry.
    void macComesFromTheInterfaceThenTheCandidatesThenAnyEntry_data() {
        QTest::addColumn<QStringList>("files");  // "name=content"
        QTest::addColumn<QString>("expected");
        QTest::newRow("own address") << QStringList{"enp9s0=aa:bb:cc:dd:ee:ff\n", "eth0=11:11:11:11:11:11"}
                                     << "AA:BB:CC:DD:EE:FF";
        // An all-zero MAC and a blank one are both rejected, so the candidate enp0s3 is used.
        QTest::newRow("all-zero own address falls to the candidates")
            << QStringList{"enp9s0=00:00:00:00:00:00\n", "eth0= \n", "enp0s3=22:22:22:22:22:22"}
            << "22:22:22:22:22:22";
        // lo and the VPN name tun0 are skipped, and xyz1, with a name matching no kind, is taken
        // as the last resort.
        QTest::newRow("any entry but lo and VPN names")
            << QStringList{"lo=33:33:33:33:33:33", "tun0=44:44:44:44:44:44", "xyz1=55:55:55:55:55:55"}
            << "55:55:55:55:55:55";
        QTest::newRow("nothing usable") << QStringList{"lo=33:33:33:33:33:33", "eth0=00:00:00:00:00:00"} << "";
    }
    void macComesFromTheInterfaceThenTheCandidatesThenAnyEntry() {
        QFETCH(QStringList, files);
        QFETCH(QString, expected);
        // section('=', 1) keeps everything after the first '=', so the content may hold any
        // characters.
        for (const QString& f : files) writeFile(sys() + '/' + f.section('=', 0, 0) + "/address", f.section('=', 1).toUtf8());
        LoggerService logger;
        VpnService vpn(logger);
        NetworkInfoService service(logger, vpn, std::make_shared<FixedNetworkInterfaces>(Interfaces{}), sys());
        QCOMPARE(QCoro::waitFor(service.getMacAddress("enp9s0")).value_or(""), expected);
    }

    // A route query that fails yields no address, and its error text is logged as a warning.
    void aRouteQueryThatCannotBeAskedIsReported() {
        LoggerService logger;
        testing::LogRecorder rec(logger);
        VpnService vpn(logger);
        NetworkInfoService service(logger, vpn, std::make_shared<FixedNetworkInterfaces>(Interfaces{}), sys(),
                                   std::make_shared<FixedActiveRoute>(ActiveRouteAnswer{std::nullopt, "Too many open files"}));
        QCOMPARE(QCoro::waitFor(service._getActiveInternetIp()), std::nullopt);
        QVERIFY(rec.find("⚠️ Linux route detection failed: Too many open files"));
        QCOMPARE(rec.find("⚠️ Linux route detection failed: Too many open files")->level, LogLevel::warning);
    }

    // Checks that networkInfoChanged is emitted only when the determination differs from the last
    // one, and that only the changed fields are logged, each with its level.
    void publishesAndLogsOnlyWhatChanged() {
        writeFile(sys() + "/enp3s0/address", "aa:bb:cc:dd:ee:02\n");
        auto interfaces = std::make_shared<ChangingInterfaces>();
        LoggerService logger;
        testing::LogRecorder rec(logger);
        VpnService vpn(logger, interfaces);
        NetworkInfoService service(logger, vpn, interfaces, sys(), routeVia(""));
        QSignalSpy published(&service, &NetworkInfoService::networkInfoChanged);
        // Collects the change lines with their levels, then clears the recorder, so each step sees
        // only its own lines.
        auto changeLines = [&] {
            QList<std::pair<QString, LogLevel>> out;
            for (const auto& l : rec.lines) {
                for (const char* p : {"🌐 IP", "🌐 Network", "🔗 ", "🔒 VPN connected", "🔓 "}) {
                    if (l.message.startsWith(QString::fromUtf8(p))) out.append({l.message, l.level});
                }
            }
            rec.clear();
            return out;
        };
        using Lines = QList<std::pair<QString, LogLevel>>;

        // First look: the IP changes and the VPN is reported disconnected, both at info level, in
        // one emission.
        interfaces->current = {iface("wlp2s0", {"10.0.0.5"})};
        QCoro::waitFor(service._checkAndEmit());
        QCOMPARE(published.size(), 1);
        QCOMPARE(changeLines(), (Lines{{"🌐 IP changed: 10.0.0.5", LogLevel::info}, {"🔓 VPN disconnected", LogLevel::info}}));

        // Nothing changed, so there is no emission and no line.
        QCoro::waitFor(service._checkAndEmit());
        QCOMPARE(published.size(), 1);
        QCOMPARE(changeLines(), Lines{});

        // With no route, the address falls back to enp3s0, while tun0 is detected as a VPN; all
        // three changes come in a single emission.
        interfaces->current = {iface("tun0", {"10.8.0.2"}), iface("enp3s0", {"192.168.1.7"})};
        QCoro::waitFor(service._checkAndEmit());
        QCOMPARE(published.size(), 2);
        QCOMPARE(changeLines(), (Lines{{"🌐 IP changed: 192.168.1.7", LogLevel::info},
                                       {"🔗 MAC changed: AA:BB:CC:DD:EE:02", LogLevel::info},
                                       {"🔒 VPN connected: VPN (10.8.0.2)", LogLevel::info}}));
        // The signal's first argument carries the NetworkInfo inside a QVariant.
        const auto last = published.last().first().value<NetworkInfo>();
        QCOMPARE(last.vpnInfo, (VpnInfo{true, QString("tun0"), QString("VPN"), QString("10.8.0.2")}));

        // Losing the network and the MAC are warnings, while the VPN going away stays at info
        // level.
        interfaces->current = {};
        QCoro::waitFor(service._checkAndEmit());
        QCOMPARE(changeLines(), (Lines{{"🌐 Network disconnected", LogLevel::warning},
                                       {"🔗 MAC not available", LogLevel::warning},
                                       {"🔓 VPN disconnected", LogLevel::info}}));
    }

    // Stopping logs its line even when nothing was running, a second start logs again, and dispose
    // stops monitoring and logs that too.
    void monitoringStartsAndStopsWithItsLines() {
        LoggerService logger;
        testing::LogRecorder rec(logger);
        VpnService vpn(logger);
        NetworkInfoService service(logger, vpn, std::make_shared<FixedNetworkInterfaces>(Interfaces{}), sys());
        service.stopMonitoring();  // also written when nothing was running
        service.startMonitoring();
        QVERIFY(service.isMonitoring());
        service.startMonitoring();  // restarts the period
        service.dispose();
        QVERIFY(!service.isMonitoring());
        // Besides what the look on resuming finds.
        QCOMPARE(rec.messages().filter("monitoring"),
                 (QStringList{"⏹️ Network monitoring stopped", "🔍 Network monitoring started (interval: 2s)",
                              "🔍 Network monitoring started (interval: 2s)", "⏹️ Network monitoring stopped"}));
    }

    // Shown again after a while in the tray, the window gets what is true
    // now, without waiting for the first period.
    void resumingMonitoringLooksAtOnce() {
        // An hour-long interval means any emission within the QTRY timeout must come from the look
        // taken on starting, not from the timer.
        LoggerService logger;
        auto interfaces = std::make_shared<ChangingInterfaces>();
        interfaces->current = {iface("enp3s0", {"192.168.1.7"})};
        VpnService vpn(logger, interfaces);
        NetworkInfoService service(logger, vpn, interfaces, sys(), routeVia(""));
        service.setMonitorInterval(std::chrono::hours(1));
        QSignalSpy published(&service, &NetworkInfoService::networkInfoChanged);
        service.startMonitoring();
        QTRY_COMPARE(published.size(), 1);
        service.stopMonitoring();

        // The interfaces change while monitoring is stopped, so only the look on restarting can
        // report 10.0.0.9.
        interfaces->current = {iface("wlp2s0", {"10.0.0.9"})};
        service.startMonitoring();
        QTRY_COMPARE(published.size(), 2);
        QCOMPARE(published.last().first().value<NetworkInfo>().ipAddress, std::optional<QString>("10.0.0.9"));
        service.dispose();
    }

    void theKernelsRouteSourceIsTheOneIpReports() {
        QProcess ip;
        ip.start("ip", {"route", "get", "8.8.8.8"});
        if (!ip.waitForFinished()) QSKIP("no ip program to compare with");
        const QString out = QString::fromUtf8(ip.readAllStandardOutput());
        const auto match = QRegularExpression(R"(\bsrc (\d+\.\d+\.\d+\.\d+))").match(out);
        const ActiveRouteAnswer answer = ActiveRoute::system()->query();
        QCOMPARE(answer.error, QString());
        QCOMPARE(answer.source.value_or(""), ip.exitCode() == 0 && match.hasMatch() ? match.captured(1) : QString());
    }

    // On the real machine, any chosen IP must be one of its own interface addresses, and any MAC
    // must be six uppercase hex pairs joined by colons.
    void theRealMachineGivesAConsistentAnswer() {
        LoggerService logger;
        VpnService vpn(logger);
        NetworkInfoService service(logger, vpn);
        const NetworkInfo info = QCoro::waitFor(service.getNetworkInfo());
        if (info.ipAddress) {
            bool own = false;
            for (const auto& i : NetworkInterfaces::system()->list())
                for (const auto& a : i.addresses) own = own || a.toString() == *info.ipAddress;
            QVERIFY2(own, qPrintable(*info.ipAddress + " is not one of this machine's addresses"));
        }
        if (info.macAddress) {
            QVERIFY(QRegularExpression("^([0-9A-F]{2}:){5}[0-9A-F]{2}$").match(*info.macAddress).hasMatch());
        }
    }
};

QTEST_GUILESS_MAIN(NetworkInfoServiceTest)
#include "network_info_service_test.moc"
