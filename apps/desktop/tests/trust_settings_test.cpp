// The trusted phones as the in-process server and the window read them,
// without sockets: the members of the file (read as nrvn-server reads them),
// the decision for a peer, the refusal, what the log says of a change, and
// the hardware address found in an ARP table.

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include "services/embedded_protocol.h"
#include "services/neighbour_table.h"
#include "services/trust_settings.h"

using namespace nrvn;

// Lets both types serve as QTest data columns and QFETCH types.
Q_DECLARE_METATYPE(nrvn::TrustSettings)
Q_DECLARE_METATYPE(nrvn::TrustLoad)

namespace {
// The MAC is lowercase; the "entryWithEverything" row writes it in mixed case and still expects
// this value, so parsing lowercases it.
const TrustedPhone kPixel{.address = "192.168.1.30", .mac = "aa:bb:cc:dd:ee:0f", .name = "Pixel"};
}

class TrustSettingsTest : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the file content, whether it parses to Read or Invalid, the settings
    // expected, and the problem text expected.
    void membersAreReadAndAnythingNotUnderstoodTrustsNobody_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<TrustSettings>("settings");
        QTest::addColumn<QString>("problem");
        auto row = [](const char* name, const char* content, bool valid, TrustSettings settings, QString problem) {
            QTest::newRow(name) << QByteArray(content) << valid << settings << problem;
        };
        row("absent", R"({"port":8081})", true, {}, "");
        // Broken JSON gives Invalid with default settings and no problem text.
        row("notJson", R"({"port":)", false, {}, "");
        row("entryWithEverything",
            R"({"onlyTrustedPhones":true,"trustedPhones":[{"address":"192.168.1.30","mac":"AA:bb:CC:dd:EE:0f","name":"Pixel"}]})",
            true, {.onlyTrusted = true, .phones = {kPixel}}, "");
        row("mappedAddressAndUnknownMembers", R"({"trustedPhones":[{"address":"::ffff:10.0.0.7","colour":"red"}]})", true,
            {.phones = {{.address = "10.0.0.7"}}}, "");
        // With a duplicated key, the last occurrence decides.
        row("lastOccurrenceWins", R"({"onlyTrustedPhones":false,"onlyTrustedPhones":true})", true,
            {.onlyTrusted = true}, "");
        row("nullIsAbsent", R"({"onlyTrustedPhones":null,"trustedPhones":null})", true, {}, "");
        // Keys are matched case-sensitively, so "OnlyTrustedPhones" counts as absent.
        row("keysAreExact", R"({"OnlyTrustedPhones":true})", true, {}, "");
        // A switch that is not a boolean still reads as Read, but with the restriction on, so
        // nobody unlisted passes.
        row("switchNotABoolean", R"({"onlyTrustedPhones":"false"})", true, {.onlyTrusted = true},
            "\"onlyTrustedPhones\" is not true or false");
        row("listNotAList", R"({"onlyTrustedPhones":true,"trustedPhones":"127.0.0.3"})", true, {.onlyTrusted = true},
            "\"trustedPhones\" is not a list");
        // One bad entry drops the whole list rather than just that entry, leaving the restriction
        // on with no phones.
        row("oneBadEntry", R"({"onlyTrustedPhones":true,"trustedPhones":[{"address":"10.0.0.1"},{"address":"phone.lan"}]})",
            true, {.onlyTrusted = true}, "an address is not an IP address");
        // Only the colon-separated form is accepted; the restriction stays off because the switch
        // is absent.
        row("badMac", R"({"trustedPhones":[{"address":"10.0.0.1","mac":"aabbccddeeff"}]})", true, {},
            "a hardware address is not of the form aa:bb:cc:dd:ee:ff");
        row("nameNotText", R"({"trustedPhones":[{"address":"10.0.0.1","name":7}]})", true, {}, "\"name\" is not text");
    }
    void membersAreReadAndAnythingNotUnderstoodTrustsNobody() {
        QFETCH(QByteArray, content);
        QFETCH(bool, valid);
        QFETCH(TrustSettings, settings);
        QFETCH(QString, problem);
        const TrustLoad load = parseTrustSettings(content);
        QCOMPARE(load.state, valid ? TrustLoad::State::Read : TrustLoad::State::Invalid);
        QVERIFY(load.settings == settings);
        QCOMPARE(load.problem, problem);
    }

    // A round trip through toJson: the extra "port" member is ignored, and the IPv6 entry without
    // a MAC comes back as written.
    void writtenMembersReadBackAsTheyWere() {
        const TrustSettings settings{.onlyTrusted = true, .phones = {kPixel, {.address = "fe80::1"}}};
        QJsonObject object = settings.toJson();
        object.insert("port", 8081);
        const TrustLoad load = parseTrustSettings(QJsonDocument(object).toJson(QJsonDocument::Compact));
        QVERIFY(load.settings == settings);
    }

    void powerIsRefusedToUntrustedPeersOnly() {
        const TrustSettings on{.onlyTrusted = true, .phones = {kPixel, {.address = "192.168.1.40"}}};
        // Default settings have the restriction off, so any peer passes.
        QVERIFY(mayUsePower({}, "10.9.9.9", ""));
        QVERIFY(mayUsePower(on, "127.0.0.1", ""));
        QVERIFY(!mayUsePower(on, "127.0.0.2", ""));
        QVERIFY(mayUsePower(on, "192.168.1.40", ""));
        QVERIFY(mayUsePower(on, "192.168.1.99", "aa:bb:cc:dd:ee:0f"));  // the phone's address changed
        QVERIFY(!mayUsePower(on, "192.168.1.30", ""));                  // its old address, another device
        // For a listed phone with a MAC, the listed address alone is not enough, whether the
        // peer's MAC is unknown or different; the entry at .40 has no MAC and passes by address.
        QVERIFY(!mayUsePower(on, "192.168.1.30", "aa:bb:cc:dd:ee:01"));

        using embedded::Outcome;
        // A prefixed shutdown from an unlisted peer gets a newline-terminated refusal and a log
        // line, and the connection is not closed.
        const Outcome shutdown = embedded::handleMessage("NRVN:1:shutdown", {.ip = "192.168.1.41", .subscribed = true});
        QVERIFY(embedded::authorize(shutdown, "192.168.1.41", "", on) ==
                (Outcome{.reply = "NRVN:error:unauthorized\n",
                         .log = "🔒 Power request refused: 192.168.1.41 is not a trusted phone"}));
        // A legacy "Restart" gets a refusal without a newline and is closed, and the log shows the
        // peer's MAC when one is known.
        const Outcome legacy = embedded::handleMessage("Restart", {.ip = "192.168.1.41"});
        QVERIFY(embedded::authorize(legacy, "192.168.1.41", "aa:bb:cc:dd:ee:ff", on) ==
                (Outcome{.reply = "error:unauthorized",
                         .log = "🔒 Power request refused: 192.168.1.41 (aa:bb:cc:dd:ee:ff) is not a trusted phone",
                         .close = true}));
        // A status request is not a power request, so authorize returns it unchanged.
        const Outcome status = embedded::handleMessage("NRVN:1:status", {.ip = "192.168.1.41"});
        QVERIFY(embedded::authorize(status, "192.168.1.41", "", on) == status);
        const Outcome trusted = embedded::handleMessage("Sleep", {.ip = "192.168.1.40"});
        QVERIFY(embedded::authorize(trusted, "192.168.1.40", "", on) == trusted);
    }

    // Each row gives the settings before, the load result, whether this is the first read, the
    // settings expected after, and the log lines expected.
    void theLogSaysWhatChanged_data() {
        QTest::addColumn<TrustSettings>("before");
        QTest::addColumn<TrustLoad>("load");
        QTest::addColumn<bool>("atStart");
        QTest::addColumn<TrustSettings>("after");
        QTest::addColumn<QStringList>("lines");
        using S = TrustLoad::State;
        const TrustSettings on{.onlyTrusted = true, .phones = {kPixel}};
        const QString onLine = "🔒 Only trusted phones can switch this PC off (1 in the list)";
        // A default TrustLoad at start changes nothing and logs nothing.
        QTest::newRow("absent at start") << TrustSettings{} << TrustLoad{} << true << TrustSettings{} << QStringList{};
        // At start, only the new state is logged, with the number of listed phones.
        QTest::newRow("on at start") << TrustSettings{} << TrustLoad{.state = S::Read, .settings = on} << true << on
                                     << QStringList{onLine};
        QTest::newRow("unchanged") << on << TrustLoad{.state = S::Read, .settings = on} << false << on << QStringList{};
        QTest::newRow("turned off") << on << TrustLoad{.state = S::Read} << false << TrustSettings{}
                                    << QStringList{"🔓 Any phone can switch this PC off"};
        // A default TrustLoad after the restriction was on turns it off, like a file read with the
        // switch off.
        QTest::newRow("file removed") << on << TrustLoad{} << false << TrustSettings{}
                                      << QStringList{"🔓 Any phone can switch this PC off"};
        // Invalid content keeps the previous settings and warns.
        QTest::newRow("invalid keeps") << on << TrustLoad{.state = S::Invalid} << false << on
                                       << QStringList{"⚠️ Invalid config file, trusted phones unchanged"};
        // At start, invalid content logs nothing and leaves the defaults.
        QTest::newRow("invalid at start") << TrustSettings{} << TrustLoad{.state = S::Invalid} << true
                                          << TrustSettings{} << QStringList{};
        // The problem is logged first, then the new state with 0 listed phones.
        QTest::newRow("malformed list")
            << on
            << TrustLoad{.state = S::Read, .settings = {.onlyTrusted = true}, .problem = "\"trustedPhones\" is not a list"}
            << false << TrustSettings{.onlyTrusted = true}
            << QStringList{"⚠️ Trusted phones in the config file not understood: \"trustedPhones\" is not a list",
                           "🔒 Only trusted phones can switch this PC off (0 in the list)"};
    }
    void theLogSaysWhatChanged() {
        QFETCH(TrustSettings, before);
        QFETCH(TrustLoad, load);
        QFETCH(bool, atStart);
        QFETCH(TrustSettings, after);
        QFETCH(QStringList, lines);
        TrustSettings got;
        // takeTrust returns the lines and writes the settings to use into `got`.
        QCOMPARE(takeTrust(before, load, atStart, got), lines);
        QVERIFY(got == after);
    }

    void theArpTableGivesCompleteEntriesOnly() {
        QTemporaryDir dir;
        QFile table(dir.filePath("arp"));
        QVERIFY(table.open(QIODevice::WriteOnly));
        // The header line is skipped. The row with flags 0x0 and an all-zero address gives
        // nothing, while the 0x2 and 0x6 rows give their address in lowercase.
        table.write("IP address       HW type     Flags       HW address            Mask     Device\n"
                    "192.168.77.10    0x1         0x0         00:00:00:00:00:00     *        eth0\n"
                    "192.168.77.1     0x1         0x2         52:54:00:AB:cd:01     *        eth0\n"
                    "192.168.77.111   0x1         0x6         52:54:00:ab:cd:99     *        eth0\n");
        table.close();
        QCOMPARE(hardwareAddressOf("192.168.77.1", table.fileName()), QString("52:54:00:ab:cd:01"));
        QCOMPARE(hardwareAddressOf("192.168.77.111", table.fileName()), QString("52:54:00:ab:cd:99"));
        QCOMPARE(hardwareAddressOf("192.168.77.10", table.fileName()), QString());
        QCOMPARE(hardwareAddressOf("192.168.77.11", table.fileName()), QString());
        // A missing table gives an empty string, not a failure.
        QCOMPARE(hardwareAddressOf("192.168.77.1", dir.filePath("missing")), QString());
    }
};

QTEST_GUILESS_MAIN(TrustSettingsTest)
#include "trust_settings_test.moc"
