// Detecting ufw and firewalld from a temporary file tree, and opening the
// port through the real script with recording fakes of pkexec, ufw and
// firewall-cmd first on PATH.

#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include "firewall_fakes.h"
#include "log_recorder.h"
#include "test_helpers.h"
#include "services/firewall_service.h"
#include "services/logger_service.h"
#include "services/preferences_store.h"

using namespace nrvn;
using namespace nrvn::testing;

namespace {

using Files = QMap<QString, QString>;  // path under the root -> content

// The script's path comes from a build-time macro; pkexec must receive this same path as its first
// argument.
const QString kScript = QStringLiteral(NRVN_FIREWALL_SCRIPT);

}  // namespace

// Registered so that QTest data columns and QFETCH can carry these types.
Q_DECLARE_METATYPE(Files)
Q_DECLARE_METATYPE(FirewallKind)
Q_DECLARE_METATYPE(FirewallStatus)

class FirewallServiceTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // A temporary file tree given to FirewallService in place of the system root; the etc, proc,
    // run and usr/lib paths below are read beneath it.
    QString root() const { return m_dir.filePath("root"); }
    // Booted with systemd, and firewalld's unit active (its invocation link
    // present) or not.
    void firewalldRunsUnderSystemd(bool active) const {
        // The run/systemd/system directory marks the tree as booted with systemd.
        QDir().mkpath(root() + "/run/systemd/system");
        QDir().mkpath(root() + "/run/systemd/units");
        const QString link = root() + "/run/systemd/units/invocation:firewalld.service";
        // Removing first lets a call with false undo an earlier true. It also lets QFile::link
        // succeed, since it fails when the link already exists.
        QFile::remove(link);
        // The link target is a random value; what the tests rely on is that the link is present.
        if (active) QVERIFY(QFile::link(QString("8f3c%1").arg(QRandomGenerator::global()->generate()), link));
    }

private slots:
    // m_dir lives for the whole run, so the root is removed after each row to keep one row's files
    // out of the next.
    void cleanup() { QDir(root()).removeRecursively(); }

    // Each row writes files under the root and gives the expected kind and whether port 8081
    // counts as open. With no firewall found, the port counts as open. An active ufw whose rules
    // are missing counts as closed.
    void detectsTheActiveFirewallAndWhatItsRulesAllow_data() {
        QTest::addColumn<Files>("files");
        QTest::addColumn<FirewallKind>("kind");
        QTest::addColumn<bool>("allows8081");

        const QString ufwOn = "etc/ufw/ufw.conf";
        const QString rules = "etc/ufw/user.rules";
        // The placeholders are the action, the protocol and the port list; the line ends in "in"
        // for inbound.
        const QString tuple = "### tuple ### %1 %2 %3 0.0.0.0/0 any 0.0.0.0/0 in\n";
        QTest::newRow("nothing") << Files{} << FirewallKind::none << true;
        QTest::newRow("ufw installed, inactive") << Files{{ufwOn, "# comment\nENABLED=no\nLOGLEVEL=low\n"}}
                                                 << FirewallKind::none << true;
        QTest::newRow("ufw active, rules unreadable") << Files{{ufwOn, "ENABLED=yes\n"}} << FirewallKind::ufw << false;
        // Quotes around the value still count as enabled.
        QTest::newRow("ufw active, quoted") << Files{{ufwOn, "ENABLED=\"yes\"\n"}} << FirewallKind::ufw << false;
        QTest::newRow("ufw rule for the port")
            << Files{{ufwOn, "ENABLED=yes\n"}, {rules, tuple.arg("allow", "tcp", "8081")}} << FirewallKind::ufw << true;
        QTest::newRow("ufw rule for any protocol, by application")
            << Files{{ufwOn, "ENABLED=yes\n"},
                     {rules, "### tuple ### allow any 8081 0.0.0.0/0 any 0.0.0.0/0 Norvane - in\n"}}
            << FirewallKind::ufw << true;
        // 8081 falls inside the 8000:8100 range of a comma-separated list.
        QTest::newRow("ufw range and list")
            << Files{{ufwOn, "ENABLED=yes\n"}, {rules, tuple.arg("allow", "tcp", "22,8000:8100")}} << FirewallKind::ufw
            << true;
        // Each line misses in one way: another port, UDP, deny, outbound, or a raw iptables line
        // rather than a tuple.
        QTest::newRow("ufw rules for other things")
            << Files{{ufwOn, "ENABLED=yes\n"},
                     {rules, tuple.arg("allow", "tcp", "8080") + tuple.arg("allow", "udp", "8081") +
                                 tuple.arg("deny", "tcp", "8081") +
                                 "### tuple ### allow tcp 8081 0.0.0.0/0 any 0.0.0.0/0 out\n" +
                                 "-A ufw-user-input -p tcp --dport 8081 -j ACCEPT\n"}}
            << FirewallKind::ufw << false;
        // Without run/systemd/system, proc/1/comm naming systemd does not switch detection to the
        // unit link; firewalld is still found from its process.
        QTest::newRow("firewalld running, configuration unreadable")
            << Files{{"proc/1/comm", "systemd\n"}, {"proc/812/comm", "firewalld\n"}} << FirewallKind::firewalld
            << false;
        // With no firewalld.conf, the default zone is public.
        QTest::newRow("firewalld, default zone opens the port")
            << Files{{"proc/812/comm", "firewalld\n"},
                     {"etc/firewalld/zones/public.xml",
                      "<zone><service name=\"ssh\"/><port protocol=\"tcp\" port=\"8081\"/></zone>"}}
            << FirewallKind::firewalld << true;
        // The default zone named in firewalld.conf is read instead of public. The range 8000-9000,
        // written with single quotes and attributes in either order, covers 8081.
        QTest::newRow("firewalld, another default zone with a range")
            << Files{{"proc/812/comm", "firewalld\n"},
                     {"etc/firewalld/firewalld.conf", "DefaultZone=home\n"},
                     {"etc/firewalld/zones/public.xml", "<zone><port protocol=\"tcp\" port=\"8081\"/></zone>"},
                     {"etc/firewalld/zones/home.xml", "<zone><port port='8000-9000' protocol='tcp' /></zone>"}}
            << FirewallKind::firewalld << true;
        // A zone the administrator never changed is the one firewalld ships.
        QTest::newRow("firewalld, the shipped zone opens the port")
            << Files{{"proc/812/comm", "firewalld\n"},
                     {"usr/lib/firewalld/zones/public.xml", "<zone><port protocol=\"tcp\" port=\"8081\"/></zone>"}}
            << FirewallKind::firewalld << true;
        // The shipped firewalld.conf names the default zone when etc has none, and a zone file in
        // etc for another zone does not interfere.
        QTest::newRow("firewalld, the shipped default zone of another name")
            << Files{{"proc/812/comm", "firewalld\n"},
                     {"etc/firewalld/zones/work.xml", "<zone/>"},
                     {"usr/lib/firewalld/firewalld.conf", "DefaultZone=home\n"},
                     {"usr/lib/firewalld/zones/home.xml", "<zone><port protocol=\"tcp\" port=\"8081\"/></zone>"}}
            << FirewallKind::firewalld << true;
        QTest::newRow("firewalld, the administrator's zone replaces the shipped one")
            << Files{{"proc/812/comm", "firewalld\n"},
                     {"etc/firewalld/zones/public.xml", "<zone><service name=\"ssh\"/></zone>"},
                     {"usr/lib/firewalld/zones/public.xml", "<zone><port protocol=\"tcp\" port=\"8081\"/></zone>"}}
            << FirewallKind::firewalld << false;
        QTest::newRow("firewalld, the zone opens only UDP")
            << Files{{"proc/812/comm", "firewalld\n"},
                     {"etc/firewalld/zones/public.xml", "<zone><port protocol=\"udp\" port=\"8081\"/></zone>"}}
            << FirewallKind::firewalld << false;
        // Only an exact process name counts, and proc/self is not counted even though it names
        // firewalld.
        QTest::newRow("a process whose name only starts so")
            << Files{{"proc/90/comm", "firewalld-hlp\n"}, {"proc/self/comm", "firewalld\n"}} << FirewallKind::none
            << true;
    }
    void detectsTheActiveFirewallAndWhatItsRulesAllow() {
        QFETCH(Files, files);
        QFETCH(FirewallKind, kind);
        QFETCH(bool, allows8081);
        // Each map entry becomes a file under the root, and its directories are created as needed.
        for (auto it = files.begin(); it != files.end(); ++it) writeFile(root() + '/' + it.key(), it.value().toUtf8());
        LoggerService logger;
        // No preferences store is given, so no allowance remembered from an earlier start can
        // count.
        FirewallService firewall(logger, nullptr, root(), kScript);
        QCOMPARE(firewall.detect(), kind);
        QCOMPARE(firewall.status(8081), (FirewallStatus{kind, allows8081}));
    }

    void allowsThePortThroughPkexecAndTheScript_data() {
        QTest::addColumn<QByteArray>("setting");  // a FAKE_ variable set to 1, or none
        QTest::addColumn<QStringList>("ufwCalls");
        QTest::addColumn<QStringList>("firewallCmdCalls");
        QTest::addColumn<QString>("message");

        // Each list entry is one recorded call with its arguments, each followed by "|".
        // firewall-cmd --state is also queried in the ufw row, and it fails there because its
        // variable is unset.
        QTest::newRow("ufw") << QByteArray("FAKE_UFW_ACTIVE") << QStringList{"status|", "allow|8081/tcp|"}
                             << QStringList{"--state|"} << "✅ Firewall: port 8081/tcp allowed (ufw)";
        // Into the running firewall and its saved configuration, without a
        // reload that would drop what was added at run time only.
        QTest::newRow("firewalld") << QByteArray("FAKE_FIREWALLD_RUNNING") << QStringList{"status|"}
                                   << QStringList{"--state|", "--add-port=8081/tcp|",
                                                  "--permanent|--add-port=8081/tcp|"}
                                   << "✅ Firewall: port 8081/tcp allowed (firewalld)";
    }
    void allowsThePortThroughPkexecAndTheScript() {
        QFETCH(QByteArray, setting);
        QFETCH(QStringList, ufwCalls);
        QFETCH(QStringList, firewallCmdCalls);
        QFETCH(QString, message);
        FirewallFakes fakes(m_dir.filePath("fakes"));
        // Only the fakes see the variable. The service's own detection needs an enabled ufw.conf
        // or the firewalld unit link, which are set up next.
        fakes.env.set(setting, "1");
        if (setting == "FAKE_UFW_ACTIVE") {
            writeFile(root() + "/etc/ufw/ufw.conf", "ENABLED=yes\n");
        } else {
            firewalldRunsUnderSystemd(true);
        }
        LoggerService logger;
        LogRecorder rec(logger);
        FirewallService firewall(logger, nullptr, root(), kScript);
        // Before allowing, the rules cannot be read, so the port counts as closed.
        QCOMPARE(firewall.status(8081).portAllowed, false);

        const FirewallAllowResult result = QCoro::waitFor(firewall.allowPort("8081"));
        // pkexec receives only the script and the port, and runs the script through its fake exec.
        QCOMPARE(fakes.calls("pkexec"), QStringList{kScript + "|8081|"});
        QCOMPARE(fakes.calls("ufw"), ufwCalls);
        QCOMPARE(fakes.calls("firewall-cmd"), firewallCmdCalls);
        QVERIFY(result.allowed);
        QCOMPARE(result.message, message);
        QVERIFY(rec.find(message));
        QCOMPARE(rec.find(message)->level, LogLevel::success);
        // The rules cannot be read here; the successful allow is what counts.
        QCOMPARE(firewall.status(8081).portAllowed, true);
        // The allowance covers only the port that was opened.
        QCOMPARE(firewall.status(8082).portAllowed, false);
    }

    // Exit statuses 126 and 127 from pkexec become "dismissed" and "not authorised", followed by
    // pkexec's stderr line. A failing ufw is reported with the script's exit status and ufw's
    // stderr. With neither variable set, ufw reports inactive and firewall-cmd --state exits 252.
    void aRefusalOrFailureIsReportedAndTheNoteStays_data() {
        QTest::addColumn<QByteArray>("pkexecExit");
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<QString>("message");
        QTest::newRow("prompt dismissed")
            << QByteArray("126") << QByteArray("FAKE_UFW_ACTIVE")
            << "❌ Firewall: port 8081/tcp not allowed: the authorisation was dismissed: Error executing command as "
               "another user: Request dismissed";
        QTest::newRow("not authorised") << QByteArray("127") << QByteArray("FAKE_UFW_ACTIVE")
                                        << "❌ Firewall: port 8081/tcp not allowed: not authorised: Error executing "
                                           "command as another user: Request dismissed";
        QTest::newRow("ufw fails") << QByteArray() << QByteArray("FAKE_UFW_FAIL")
                                   << "❌ Firewall: port 8081/tcp not allowed: exit status 4: ERROR: Could not load "
                                      "logging rules";
        QTest::newRow("no firewall answers") << QByteArray() << QByteArray()
                                             << "❌ Firewall: port 8081/tcp not allowed: no active ufw or firewalld "
                                                "found";
    }
    void aRefusalOrFailureIsReportedAndTheNoteStays() {
        QFETCH(QByteArray, pkexecExit);
        QFETCH(QByteArray, setting);
        QFETCH(QString, message);
        FirewallFakes fakes(m_dir.filePath("fakes"));
        if (!pkexecExit.isEmpty()) fakes.env.set("FAKE_PKEXEC_EXIT", pkexecExit);
        if (!setting.isEmpty()) fakes.env.set(setting, "1");
        // ufw allow is reached only if ufw status reports active.
        if (setting == "FAKE_UFW_FAIL") fakes.env.set("FAKE_UFW_ACTIVE", "1");
        // Written in every row, so the service always detects an active ufw; the failure comes
        // from the script's side.
        writeFile(root() + "/etc/ufw/ufw.conf", "ENABLED=yes\n");
        LoggerService logger;
        LogRecorder rec(logger);
        FirewallService firewall(logger, nullptr, root(), kScript);

        const FirewallAllowResult result = QCoro::waitFor(firewall.allowPort("8081"));
        QVERIFY(!result.allowed);
        QCOMPARE(result.message, message);
        QVERIFY(rec.find(message));
        QCOMPARE(rec.find(message)->level, LogLevel::error);
        QCOMPARE(firewall.status(8081).portAllowed, false);
        // A refusing pkexec exits before exec, so the script never runs ufw.
        if (!pkexecExit.isEmpty()) QCOMPARE(fakes.calls("ufw"), QStringList{});
    }

    void withoutPkexecNothingRuns() {
        FirewallFakes fakes(m_dir.filePath("fakes"));
        QFile::remove(fakes.bin() + "/pkexec");
        // PATH is narrowed to the fakes' directory so a pkexec in /usr/bin or /bin cannot be
        // found.
        fakes.env.set("PATH", fakes.bin().toUtf8());
        LoggerService logger;
        FirewallService firewall(logger, nullptr, root(), kScript);
        const FirewallAllowResult result = QCoro::waitFor(firewall.allowPort("8081"));
        QVERIFY(!result.allowed);
        QVERIFY2(result.message.startsWith("❌ Firewall: could not run pkexec: "), qPrintable(result.message));
        QCOMPARE(fakes.calls("ufw"), QStringList{});
    }

    void aPortThatIsNotANumberNeverReachesTheScript_data() {
        QTest::addColumn<QString>("port");
        // Bad inputs: empty, zero, above 65535, trailing letters, signs, a leading space, a
        // trailing newline, an exponent, a protocol suffix, two ports, and full-width digits.
        for (const char* bad : {"", "0", "65536", "123456", "80a", "-1", "+80", " 80", "8081\n", "1e3", "80/tcp",
                                "8081 8082", "８０８１"})
            QTest::newRow(QByteArray(bad).toPercentEncoding().constData()) << QString::fromUtf8(bad);
    }
    void aPortThatIsNotANumberNeverReachesTheScript() {
        QFETCH(QString, port);
        FirewallFakes fakes(m_dir.filePath("fakes"));
        fakes.env.set("FAKE_UFW_ACTIVE", "1");
        LoggerService logger;
        FirewallService firewall(logger, nullptr, root(), kScript);
        const FirewallAllowResult result = QCoro::waitFor(firewall.allowPort(port));
        QVERIFY(!result.allowed);
        QVERIFY2(result.message.startsWith("❌ Firewall: not a port: "), qPrintable(result.message));
        // The message stays on one line even for the "8081\n" row.
        QVERIFY(!result.message.contains('\n'));
        // The port is rejected before pkexec is started.
        QCOMPARE(fakes.calls("pkexec"), QStringList{});
    }

    // The script checks again: it runs as root, whoever calls it.
    void theScriptRefusesAnythingButOnePort_data() {
        // The script runs directly, without pkexec. Every refusal exits with 2 before any ufw
        // call, including "status".
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("ufwCalls");
        const QStringList allowed{"status|", "allow|8081/tcp|"};
        QTest::newRow("one port") << QStringList{"8081"} << 0 << allowed;
        // Leading zeros are accepted, and ufw receives the port without them.
        QTest::newRow("leading zeros") << QStringList{"08081"} << 0 << allowed;
        QTest::newRow("highest") << QStringList{"65535"} << 0 << QStringList{"status|", "allow|65535/tcp|"};
        // The list includes no argument, two ports, shell text after the port, and "000000", whose
        // value is zero.
        for (const QStringList& bad : QList<QStringList>{{}, {"8081", "8082"}, {"0"}, {"65536"}, {"123456"},
                                                         {"abc"}, {"80/tcp"}, {"-1"}, {""}, {"8081; reboot"},
                                                         {"000000"}})
            QTest::newRow(qPrintable("refuses [" + bad.join(',') + "]")) << bad << 2 << QStringList{};
    }
    void theScriptRefusesAnythingButOnePort() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QStringList, ufwCalls);
        FirewallFakes fakes(m_dir.filePath("fakes"));
        fakes.env.set("FAKE_UFW_ACTIVE", "1");
        QProcess script;
        script.start(kScript, arguments);
        QVERIFY(script.waitForFinished());
        QCOMPARE(script.exitCode(), exitCode);
        QCOMPARE(fakes.calls("ufw"), ufwCalls);
        // On success the script prints the firewalls it changed, here "ufw".
        if (exitCode == 0) QCOMPARE(script.readAllStandardOutput(), QByteArray("ufw\n"));
    }

    void bothFirewallsActiveAreBothOpened() {
        FirewallFakes fakes(m_dir.filePath("fakes"));
        fakes.env.set("FAKE_UFW_ACTIVE", "1");
        fakes.env.set("FAKE_FIREWALLD_RUNNING", "1");
        LoggerService logger;
        FirewallService firewall(logger, nullptr, root(), kScript);
        const FirewallAllowResult result = QCoro::waitFor(firewall.allowPort("9090"));
        // With both fake variables set, both firewalls are opened, and both names appear in the
        // message, separated by a space.
        QCOMPARE(result.message, "✅ Firewall: port 9090/tcp allowed (ufw firewalld)");
        QCOMPARE(fakes.calls("ufw"), (QStringList{"status|", "allow|9090/tcp|"}));
        QCOMPARE(fakes.calls("firewall-cmd"),
                 (QStringList{"--state|", "--add-port=9090/tcp|", "--permanent|--add-port=9090/tcp|"}));
    }

    // Under systemd, the unit's invocation link tells whether firewalld runs:
    // one look at a link, no process list.
    void underSystemdTheUnitsLinkTellsWhetherFirewalldRuns_data() {
        QTest::addColumn<bool>("linked");
        QTest::addColumn<FirewallKind>("kind");
        // The link alone decides. In the inactive row a process named firewalld exists, yet the
        // kind is none.
        QTest::newRow("active") << true << FirewallKind::firewalld;
        QTest::newRow("inactive, though a process bears the name") << false << FirewallKind::none;
    }
    void underSystemdTheUnitsLinkTellsWhetherFirewalldRuns() {
        QFETCH(bool, linked);
        QFETCH(FirewallKind, kind);
        // Written in both rows, so any difference comes from the link alone.
        writeFile(root() + "/proc/812/comm", "firewalld\n");
        firewalldRunsUnderSystemd(linked);
        LoggerService logger;
        FirewallService firewall(logger, nullptr, root(), kScript);
        QCOMPARE(firewall.detect(), kind);
    }

    // A port this application opened counts for the firewall it was opened
    // in, also after a restart (users can rarely read the rules themselves),
    // and not for another firewall that took over since.
    void anAllowanceCountsForItsFirewallAcrossStarts_data() {
        // After the allowance, either ufw stays the active firewall or ufw is disabled and the
        // firewalld unit becomes active before the second start.
        QTest::addColumn<bool>("firewalldTakesOver");
        QTest::addColumn<FirewallStatus>("after");
        QTest::newRow("ufw, next start") << false << FirewallStatus{FirewallKind::ufw, true};
        QTest::newRow("firewalld took over") << true << FirewallStatus{FirewallKind::firewalld, false};
    }
    void anAllowanceCountsForItsFirewallAcrossStarts() {
        QFETCH(bool, firewalldTakesOver);
        QFETCH(FirewallStatus, after);
        FirewallFakes fakes(m_dir.filePath("fakes"));
        fakes.env.set("FAKE_UFW_ACTIVE", "1");
        writeFile(root() + "/etc/ufw/ufw.conf", "ENABLED=yes\n");
        const QString prefsPath = m_dir.filePath("prefs/preferences.ini");
        // Removed so that an allowance stored by an earlier row cannot count.
        QFile::remove(prefsPath);
        LoggerService logger;
        {
            PreferencesStore prefs(prefsPath);
            FirewallService firewall(logger, &prefs, root(), kScript);
            QVERIFY(QCoro::waitFor(firewall.allowPort("8081")).allowed);
            QCOMPARE(firewall.status(8081), (FirewallStatus{FirewallKind::ufw, true}));
            // A freshly opened store is polled because the allowance may reach the file only after
            // a delay.
            QTRY_VERIFY(PreferencesStore(prefsPath).contains(FirewallService::allowedKey));
        }
        if (firewalldTakesOver) {
            writeFile(root() + "/etc/ufw/ufw.conf", "ENABLED=no\n");
            firewalldRunsUnderSystemd(true);
        }
        PreferencesStore prefs(prefsPath);
        FirewallService firewall(logger, &prefs, root(), kScript);
        // After the restart, ufw still counts the port as open from the stored allowance. Under
        // firewalld the kind changes and the port counts as closed.
        QCOMPARE(firewall.status(8081), after);
        QCOMPARE(firewall.status(8082).portAllowed, false);
    }

    // While watched, a firewall switched on or off is noticed from the
    // files' metadata alone.
    void theWatchNoticesAFirewallSwitchedOnOrOff_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("change");
        QTest::addColumn<FirewallKind>("kind");
        // An empty "before" changes nothing in apply.
        QTest::newRow("ufw switched on") << "" << "ufw on" << FirewallKind::ufw;
        QTest::newRow("ufw switched off") << "ufw on" << "ufw off" << FirewallKind::none;
        QTest::newRow("firewalld started") << "" << "firewalld on" << FirewallKind::firewalld;
        QTest::newRow("firewalld stopped") << "firewalld on" << "firewalld off" << FirewallKind::none;
        // With both active, ufw is the kind detected.
        QTest::newRow("ufw switched on beside firewalld") << "firewalld on" << "ufw on" << FirewallKind::ufw;
    }
    void theWatchNoticesAFirewallSwitchedOnOrOff() {
        QFETCH(QString, before);
        QFETCH(QString, change);
        QFETCH(FirewallKind, kind);
        const auto apply = [&](const QString& what) {
            if (what == "ufw on") writeFile(root() + "/etc/ufw/ufw.conf", "ENABLED=yes\n");
            if (what == "ufw off") writeFile(root() + "/etc/ufw/ufw.conf", "ENABLED=no\n");
            if (what.startsWith("firewalld")) firewalldRunsUnderSystemd(what == "firewalld on");
        };
        // Created up front so that starting or stopping firewalld is only the unit link changing.
        QDir().mkpath(root() + "/run/systemd/system");
        apply(before);
        LoggerService logger;
        FirewallService firewall(logger, nullptr, root(), kScript);
        // A 10 ms interval lets the change be noticed well within the default timeout of wait().
        firewall.setWatchInterval(std::chrono::milliseconds(10));
        firewall.startWatching();
        QSignalSpy changed(&firewall, &FirewallService::changed);
        apply(change);
        // Waits for the next changed emission after the files are altered.
        QVERIFY(changed.wait());
        QCOMPARE(firewall.detect(), kind);
        firewall.stopWatching();
        // After stopWatching, isWatching reports false.
        QVERIFY(!firewall.isWatching());
    }
};

QTEST_GUILESS_MAIN(FirewallServiceTest)
#include "firewall_service_test.moc"
