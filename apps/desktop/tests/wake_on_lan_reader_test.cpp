// The Wake-on-LAN reader against made-up kernel answers, through the network
// information it is part of, and once against this machine's kernel.

#include <linux/ethtool.h>

#include <cerrno>

#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include "test_helpers.h"
#include "services/logger_service.h"
#include "services/network_info_service.h"
#include "services/vpn_service.h"
#include "services/wake_on_lan_reader.h"

using namespace nrvn;
using namespace nrvn::testing;

namespace {

// One fixed answer; remembers which interface it was asked about.
class FixedWakeOnLanQuery : public WakeOnLanQuery {
public:
    // A nonzero error is returned unchanged and leaves info untouched, as a failing kernel request
    // would.
    FixedWakeOnLanQuery(int error, quint32 supported, quint32 enabled)
        : m_error(error), m_supported(supported), m_enabled(enabled) {}
    int query(const QString& interfaceName, ethtool_wolinfo& info) const override {
        // Every call records the name; asked is mutable because query is const.
        asked << interfaceName;
        if (m_error != 0) return m_error;
        info.supported = m_supported;
        info.wolopts = m_enabled;
        return 0;
    }
    mutable QStringList asked;

private:
    int m_error;
    quint32 m_supported;
    quint32 m_enabled;
};

using State = std::optional<WakeOnLanState>;

}  // namespace

Q_DECLARE_METATYPE(State)

class WakeOnLanReaderTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;

private slots:
    void readsTheMagicPacketSetting_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<quint32>("supported");
        QTest::addColumn<quint32>("enabled");
        QTest::addColumn<State>("expected");
        // This supported mask includes the magic-packet bit, so the rows that use it can only be
        // on or off.
        const quint32 usual = WAKE_PHY | WAKE_UCAST | WAKE_MAGIC;
        // The state is on when WAKE_MAGIC is set in wolopts, whatever other wake bits are enabled
        // with it.
        QTest::newRow("on") << 0 << usual << quint32(WAKE_MAGIC) << State(WakeOnLanState::on);
        QTest::newRow("on among others") << 0 << usual << quint32(WAKE_PHY | WAKE_MAGIC) << State(WakeOnLanState::on);
        QTest::newRow("off") << 0 << usual << quint32(0) << State(WakeOnLanState::off);
        // The magic packet is supported but not enabled, so the state is off even though another
        // wake source is on.
        QTest::newRow("another wake, not the magic packet") << 0 << usual << quint32(WAKE_PHY)
                                                            << State(WakeOnLanState::off);
        // When the magic-packet bit is missing from supported, the state is unsupported, whatever
        // wolopts holds.
        QTest::newRow("no magic-packet wake") << 0 << quint32(WAKE_PHY) << quint32(WAKE_PHY)
                                              << State(WakeOnLanState::unsupported);
        QTest::newRow("no wake at all") << 0 << quint32(0) << quint32(0) << State(WakeOnLanState::unsupported);
        // EOPNOTSUPP counts as an answer meaning unsupported, while other errors such as ENODEV or
        // EPERM give no state at all.
        QTest::newRow("driver without the request") << EOPNOTSUPP << quint32(0) << quint32(0)
                                                    << State(WakeOnLanState::unsupported);
        QTest::newRow("no such interface") << ENODEV << quint32(0) << quint32(0) << State();
        QTest::newRow("ioctl refused") << EPERM << quint32(0) << quint32(0) << State();
    }
    void readsTheMagicPacketSetting() {
        QFETCH(int, error);
        QFETCH(quint32, supported);
        QFETCH(quint32, enabled);
        QFETCH(State, expected);
        const FixedWakeOnLanQuery kernel(error, supported, enabled);
        // The direct read must ask the query exactly once, for the given interface.
        QCOMPARE(readWakeOnLan(kernel, "enp3s0"), expected);
        QCOMPARE(kernel.asked, QStringList{"enp3s0"});

        // The network information carries it for the interface whose MAC
        // address it shows.
        writeFile(m_root.filePath("net/enp3s0/address"), "aa:bb:cc:dd:ee:02\n");
        // A single interface, plus a MAC file under the temporary root, gives NetworkInfoService
        // an interface to ask about.
        auto interfaces = std::make_shared<FixedNetworkInterfaces>(
            QList<NetworkInterfaceEntry>{iface("enp3s0", {"192.168.1.7"})});
        LoggerService logger;
        VpnService vpn(logger, interfaces);
        // A separate query object serves the service, so kernel.asked above stays at its single
        // entry.
        auto shared = std::make_shared<FixedWakeOnLanQuery>(error, supported, enabled);
        NetworkInfoService network(logger, vpn, interfaces, m_root.filePath("net"),
                                   std::make_shared<FixedActiveRoute>(ActiveRouteAnswer{}), shared);
        const NetworkInfo info = QCoro::waitFor(network.getNetworkInfo());
        // The MAC is read from the file with its newline dropped and reported in upper case.
        QCOMPARE(info.macAddress, std::optional<QString>("AA:BB:CC:DD:EE:02"));
        // wakeOnLan carries the interface name only when the reader produced a state; otherwise it
        // is empty.
        QCOMPARE(info.wakeOnLan, expected ? std::optional<WakeOnLan>(WakeOnLan{"enp3s0", *expected}) : std::nullopt);
    }

    void withoutAMacAddressThereIsNothingToWake() {
        auto interfaces = std::make_shared<FixedNetworkInterfaces>(
            QList<NetworkInterfaceEntry>{iface("wlp2s0", {"10.0.0.5"})});
        LoggerService logger;
        VpnService vpn(logger, interfaces);
        auto kernel = std::make_shared<FixedWakeOnLanQuery>(0, WAKE_MAGIC, WAKE_MAGIC);
        // The "empty" directory has no address file, so no MAC is found for wlp2s0.
        NetworkInfoService network(logger, vpn, interfaces, m_root.filePath("empty"),
                                   std::make_shared<FixedActiveRoute>(ActiveRouteAnswer{}), kernel);
        const NetworkInfo info = QCoro::waitFor(network.getNetworkInfo());
        QCOMPARE(info.ipAddress, std::optional<QString>("10.0.0.5"));
        QCOMPARE(info.wakeOnLan, std::nullopt);
        // Without a MAC address, the service never asks the kernel about Wake-on-LAN.
        QCOMPARE(kernel->asked, QStringList{});
    }

    // The real request on this machine's interfaces: every one that exists
    // answers (virtual and Wi-Fi cards mostly with "not supported"); a name
    // that does not exist gets no answer.
    void theKernelAnswersForRealInterfaces() {
        // This is the real system query rather than a fixed answer.
        const auto kernel = WakeOnLanQuery::system();
        const QStringList names = QDir("/sys/class/net").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        if (names.isEmpty()) QSKIP("no /sys/class/net");
        for (const QString& name : names) {
            // Zero-initialising info keeps the printed values at 0 when the query fails.
            ethtool_wolinfo info{};
            const int error = kernel->query(name, info);
            const State state = readWakeOnLan(*kernel, name);
            qInfo().noquote() << name << "errno" << error << "supported" << Qt::hex << info.supported << "wolopts"
                              << info.wolopts << "->" << (state ? nameOf(*state) : QStringLiteral("none"));
            // Any interface that exists must answer with success or EOPNOTSUPP; the failure
            // message names the errno text.
            QVERIFY2(error == 0 || error == EOPNOTSUPP, qPrintable(name + ": " + QString::fromLocal8Bit(strerror(error))));
            QVERIFY(state.has_value());
        }
        // A missing interface, and a name longer than the kernel's IFNAMSIZ limit, both give no
        // state.
        QCOMPARE(readWakeOnLan(*kernel, "nrvn-none0"), State());
        QCOMPARE(readWakeOnLan(*kernel, "a-name-longer-than-ifnamsiz"), State());
    }
};

QTEST_GUILESS_MAIN(WakeOnLanReaderTest)
#include "wake_on_lan_reader_test.moc"
