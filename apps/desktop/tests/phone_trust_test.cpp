// Trusted phones from the window: reading the server's log for refused and
// recently seen phones, trusting them by their hardware address, editing the
// list, and the file that keeps every member the window does not set.

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "presentation/phone_trust.h"
#include "services/trusted_phones_store.h"

using namespace nrvn;

namespace {

// An absent or unreadable file reads as an empty byte array.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& content) {
    QFile file(path);
    // QVERIFY in a void helper returns from the helper only; the calling test goes on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

LogEntries entries(const QStringList& messages) {
    LogEntries out;
    // Each message is stamped with the current time through LogEntry::now.
    for (const auto& m : messages) out.append(LogEntry::now(m));
    return out;
}

}  // namespace

class PhoneTrustTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString config() const { return m_dir->filePath("server_config.json"); }
    QString arp() const { return m_dir->filePath("arp"); }

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        writeAll(arp(),
                 "IP address       HW type     Flags       HW address            Mask     Device\n"
                 "192.168.1.50     0x1         0x2         02:00:00:00:01:50     *        eth0\n");
    }

    // Each row gives a log message and what the parsers must find in it: the refused address, the
    // MAC in parentheses, and the connected address. An empty string means the parser returns
    // nothing.
    void logLinesNameThePeer_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("connected");
        QTest::newRow("refused") << "🔒 Power request refused: 192.168.1.50 is not a trusted phone" << "192.168.1.50"
                                 << "" << "";
        QTest::newRow("refused with mac")
            << "🔒 Power request refused: fd00::20 (02:00:00:00:01:50) is not a trusted phone" << "fd00::20"
            << "02:00:00:00:01:50" << "";
        QTest::newRow("connected") << "[+] Device connected: 192.168.1.50 (app v2.2.0)" << "" << ""
                                   << "192.168.1.50";
        // An address holding an escape sequence, such as escapeControl writes for a newline, is
        // not taken as a peer.
        QTest::newRow("a forged address") << "🔒 Power request refused: me\\x0a is not a trusted phone" << "" << ""
                                          << "";
        // A power line that names an address is neither a refusal nor a connection.
        QTest::newRow("something else") << "[POWER] SHUTDOWN requested by 192.168.1.50" << "" << "" << "";
    }
    void logLinesNameThePeer() {
        QFETCH(QString, message);
        QFETCH(QString, refused);
        QFETCH(QString, mac);
        QFETCH(QString, connected);
        const auto r = PhoneTrust::refusedIn(message);
        QCOMPARE(r ? r->address : QString(), refused);
        QCOMPARE(r ? r->mac : QString(), mac);
        const auto c = PhoneTrust::connectedIn(message);
        QCOMPARE(c ? c->address : QString(), connected);
    }

    void aRefusedPhoneIsTrustedByItsHardwareAddress() {
        // The members the window does not manage ("port", "x") must still be in the file after
        // trusting.
        writeAll(config(), R"({"onlyTrustedPhones":true,"port":9000,"x":[1]})");
        TrustedPhonesStore store(config());
        PhoneTrust trust(&store);
        trust.setArpTable(arp());
        QSignalSpy changed(&trust, &PhoneTrust::changed);
        // A whole batch of entries gives a single changed signal.
        trust.take(entries({"[+] Device connected: 127.0.0.1 (app v1)", "[+] Device connected: 192.168.1.50 (app v1)",
                            "🔒 Power request refused: 192.168.1.50 is not a trusted phone"}));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(trust.refused().value("address").toString(), QString("192.168.1.50"));
        // The PC itself is never offered.
        QCOMPARE(trust.seen().size(), 1);

        // The MAC for the stored entry comes from the ARP table. Once trusted, the phone is gone
        // from both refused and seen.
        trust.trustRefused();
        QCOMPARE(trust.error(), QString());
        QVERIFY(trust.refused().isEmpty());
        QVERIFY(trust.seen().isEmpty());
        QCOMPARE(QJsonDocument::fromJson(readAll(config())).object(),
                 QJsonDocument::fromJson(R"({"onlyTrustedPhones":true,"port":9000,"x":[1],"trustedPhones":[)"
                                         R"({"address":"192.168.1.50","mac":"02:00:00:00:01:50"}]})")
                     .object());
        // Trust follows the hardware address: another IP with the same MAC may use power.
        QVERIFY(mayUsePower(store.settings(), "192.168.1.77", "02:00:00:00:01:50"));
    }

    void theListIsEditedInTheFile() {
        TrustedPhonesStore store(config());
        PhoneTrust trust(&store);
        trust.setArpTable(arp());
        trust.take(entries({"[+] Device connected: 192.168.1.60 (app v1)", "[+] Device connected: 192.168.1.50 (app v1)"}));
        QCOMPARE(trust.seen().first().toMap().value("address").toString(), QString("192.168.1.50"));  // newest first
        // No config file exists yet; the first edit creates it.
        trust.trust("192.168.1.60");  // not in the ARP table: known by its address
        trust.trust("192.168.1.60");  // listed once
        trust.setOnlyTrusted(true);
        // The name is trimmed of surrounding spaces.
        trust.rename(0, "  Anna's phone ");
        QCOMPARE(trust.phones(), (QVariantList{QVariantMap{{"address", "192.168.1.60"}, {"mac", ""},
                                                           {"name", "Anna's phone"}}}));
        QVERIFY(trust.onlyTrusted());
        trust.remove(0);
        QVERIFY(trust.phones().isEmpty());
        // The written JSON is compact, and an emptied list stays as an empty array, not a missing
        // member.
        QCOMPARE(readAll(config()), QByteArray(R"({"onlyTrustedPhones":true,"trustedPhones":[]})"));
    }

    void aFileThatCannotBeWrittenIsSaid() {
        TrustedPhonesStore store(m_dir->filePath("a file/server_config.json"));
        // The directory part of the path is a regular file, so every write of the store fails.
        writeAll(m_dir->filePath("a file"), "not a directory");
        PhoneTrust trust(&store);
        trust.setOnlyTrusted(true);
        QVERIFY(!trust.error().isEmpty());
        // A failed write leaves onlyTrusted at its old value and sets the error text.
        QVERIFY(!trust.onlyTrusted());
    }

    void aWatchedFileIsReadAgainWhenItChanges() {
        TrustedPhonesStore store(config());
        // Reloaded while the file is still absent, before watching begins.
        store.reload();
        QSignalSpy reported(&store, &TrustedPhonesStore::reported);
        store.setWatching(true, 20);
        // Writing the file is reported once, with the line for the restricted state and the list's
        // size.
        writeAll(config(), R"({"onlyTrustedPhones":true,"trustedPhones":[{"address":"10.0.0.3"}]})");
        QTRY_COMPARE(reported.count(), 1);
        QCOMPARE(reported[0][0].toStringList(),
                 QStringList{"🔒 Only trusted phones can switch this PC off (1 in the list)"});
        // Removing the file is reported as the unrestricted state, so a missing file means any
        // phone may switch the PC off.
        QVERIFY(QFile::remove(config()));
        QTRY_COMPARE(reported.count(), 2);
        QCOMPARE(reported[1][0].toStringList(), QStringList{"🔓 Any phone can switch this PC off"});
    }
};

QTEST_GUILESS_MAIN(PhoneTrustTest)
#include "phone_trust_test.moc"
