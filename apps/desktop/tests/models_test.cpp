/*
 * Tests the plain model types: the time text of a LogEntry, equality and hashing of NetworkInfo
 * down to its nested VPN and Wake-on-LAN parts, the defaults of an empty NetworkInfo, and the
 * names that nameOf gives enumerators.
 */
#include <QTest>

#include "models/log_entry.h"
#include "models/network_info.h"
#include "models/server_status.h"

using namespace nrvn;

class ModelsTest : public QObject {
    Q_OBJECT
private slots:
    void formattedTimeIsZeroPaddedLocalTime_data() {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("shown");
        // Milliseconds are dropped, not rounded: 14:03:07.250 shows as 14:03:07.
        QTest::newRow("afternoon") << QTime(14, 3, 7, 250) << "14:03:07";
        QTest::newRow("midnight") << QTime(0, 0, 0) << "00:00:00";
        QTest::newRow("morning") << QTime(9, 5, 3) << "09:05:03";
    }
    void formattedTimeIsZeroPaddedLocalTime() {
        QFETCH(QTime, time);
        QFETCH(QString, shown);
        // The date is fixed and plays no part; the QDateTime is built in local time, so the shown
        // text is that time of day unchanged.
        QCOMPARE(LogEntry(QDateTime(QDate(2026, 12, 16), time), "x").formattedTime(), shown);
    }

    // vpnB differs from vpnA only in ipAddress, so a != b shows that equality reaches that nested
    // field.
    void networkInfoComparesEveryFieldDownToTheVpnAddress() {
        const VpnInfo vpnA{true, "wg0", "VPN", "10.0.0.2"};
        VpnInfo vpnB = vpnA;
        vpnB.ipAddress = "10.0.0.3";
        const WakeOnLan wolOn{"eth0", WakeOnLanState::on};
        const NetworkInfo a{"192.168.1.20", "AA:BB:CC:DD:EE:FF", vpnA, wolOn};
        const NetworkInfo b{"192.168.1.20", "AA:BB:CC:DD:EE:FF", vpnB, wolOn};
        QVERIFY(a != b);
        QVERIFY(a == (NetworkInfo{"192.168.1.20", "AA:BB:CC:DD:EE:FF", vpnA, wolOn}));
        // Equal values must hash alike, or NetworkInfo would not work as a QHash or QSet key.
        QCOMPARE(qHash(a), qHash(NetworkInfo{"192.168.1.20", "AA:BB:CC:DD:EE:FF", vpnA, wolOn}));
        QVERIFY(a != (NetworkInfo{"192.168.1.20", "AA:BB:CC:DD:EE:FF", vpnA, WakeOnLan{"eth0", WakeOnLanState::off}}));
        // An absent Wake-on-LAN state differs from a present one, even one that is off.
        QVERIFY(a != (NetworkInfo{"192.168.1.20", "AA:BB:CC:DD:EE:FF", vpnA, std::nullopt}));

        // A default VpnInfo equals notConnected(), and a default NetworkInfo has neither address.
        QVERIFY(VpnInfo{} == VpnInfo::notConnected());
        const NetworkInfo empty{};
        QVERIFY(!empty.ipAddress && !empty.macAddress);
        QCOMPARE(empty.vpnInfo, VpnInfo::notConnected());
    }

    void enumerationNamesAreTheirIdentifiers() {
        QCOMPARE(nameOf(OperationMode::embedded), "embedded");
        QCOMPARE(nameOf(OperationMode::standalone), "standalone");
        QCOMPARE(nameOf(ServerStatus::stopping), "stopping");
        QCOMPARE(nameOf(TrayAction::openWindow), "openWindow");
        // The test pins the underlying value of error at 4, so reordering ServerStatus's
        // enumerators would fail it.
        QCOMPARE(int(ServerStatus::error), 4);
    }
};

QTEST_GUILESS_MAIN(ModelsTest)
#include "models_test.moc"
