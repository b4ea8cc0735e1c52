// ServerBloc with the real services (see server_bloc_fixture.h).

#include <algorithm>
#include <csignal>

#include <QDir>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "core/error/unawaited.h"
#include "firewall_fakes.h"
#include "log_recorder.h"
#include "property_notifications.h"
#include "server_bloc_fixture.h"
#include "test_helpers.h"

using namespace nrvn;
using namespace nrvn::testing;

namespace {

using Fixture = ServerBlocFixture;

// The reply to a phone's status check on the loopback port, empty when
// nothing answers there.
QByteArray statusReply(int port) {
    // Connects on loopback and sends one status request. It gathers reads until 2 s pass with no
    // new data; when nothing listens, the 2 s connect wait fails and the reply is empty.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    if (!socket.waitForConnected(2000)) return {};
    // The request a phone sends. A running server's reply starts with NRVN:, which the tests
    // check.
    socket.write("NRVN:2.2.0:status");
    QByteArray reply;
    while (socket.waitForReadyRead(2000)) reply += socket.readAll();
    // Adds any bytes that arrived as the last wait ended.
    return reply + socket.readAll();
}

// Collapses runs of one status, so states emitted for other parts count once. For example,
// running, running, stopping gives running, stopping.
QList<ServerStatus> statusesOf(const QSignalSpy& spy) {
    QList<ServerStatus> out;
    for (const auto& args : spy) {
        const auto s = args.first().value<ServerState>().status;
        if (out.isEmpty() || out.last() != s) out << s;
    }
    return out;
}

// An event on the settled fixture (stopped, address 10.0.0.5, nothing else
// known) and the properties that signal a change, in declaration order.
struct NotificationCase {
    const char* tag;
    ServerEvent event;
    QStringList notified;
};
// Built once on first call and shared by the data function and the test, which look cases up by
// index.
const std::vector<NotificationCase>& notificationCases() {
    static const std::vector<NotificationCase> cases{
        {"a log line", OnLogReceived{{LogEntry::now("line")}}, {}},
        {"the same network values", OnNetworkInfoChanged{"10.0.0.5", std::nullopt, VpnInfo::notConnected(), {}}, {}},
        {"a new address", OnNetworkInfoChanged{"10.0.0.6", std::nullopt, VpnInfo::notConnected(), {}}, {"ipAddress"}},
        {"a MAC address with Wake-on-LAN",
         OnNetworkInfoChanged{"10.0.0.5", "AA:BB:CC:DD:EE:FF", VpnInfo::notConnected(),
                              WakeOnLan{"enp3s0", WakeOnLanState::on}},
         {"macAddress", "wakeOnLan"}},
        {"a VPN", OnNetworkInfoChanged{"10.0.0.5", std::nullopt, VpnInfo{true, "wg0", "VPN", "10.8.0.2"}, {}},
         {"vpnInfo"}},
        {"a status the button follows", OnServerStatusChanged{ServerStatus::running}, {"status", "action"}},
        {"a status the button does not follow", OnServerStatusChanged{ServerStatus::error}, {"status"}},
        {"retrying while stopped", OnRetryingChanged{true}, {"retrying"}},
        {"the logs drawer", OnToggleLogsDrawer{}, {"isLogsDrawerOpen"}},
    };
    return cases;
}

}  // namespace

class ServerBlocTest : public QObject {
    Q_OBJECT
private slots:
    // With a fresh preferences file the port is 8081 and the server stopped. The address comes
    // from the fixture's one interface asynchronously, hence the wait, and no MAC is known.
    void startsWithTheServiceStatusAndTheFirstNetworkValues() {
        Fixture f;
        QCOMPARE(f.bloc.state().status, ServerStatus::stopped);
        QCOMPARE(f.bloc.state().port, 8081);
        QVERIFY(f.network.isMonitoring());
        QTRY_COMPARE(f.bloc.state().ipAddress, std::optional<QString>("10.0.0.5"));
        QCOMPARE(f.bloc.state().macAddress, std::nullopt);
    }

    // With startMinimized the network monitor stays off, yet the first network values still reach
    // the state.
    void aMinimizedStartDoesNotMonitorButStillGetsTheFirstValues() {
        Fixture f(/*startMinimized=*/true);
        QVERIFY(!f.network.isMonitoring());
        QTRY_COMPARE(f.bloc.state().ipAddress, std::optional<QString>("10.0.0.5"));
    }

    // 101 entries are added one by one. The first is dropped, leaving entries 2 to 101 with the
    // newest last. A second clear of an empty log must emit no state.
    void keepsTheHundredNewestLogEntries() {
        Fixture f;
        QList<LogEntryPtr> entries;
        for (int i = 1; i <= 101; ++i) {
            entries << LogEntry::now(QString::number(i));
            f.bloc.add(OnLogReceived{{entries.last()}});
        }
        QCOMPARE(f.bloc.state().logs.size(), 100);
        // entries[1] is the second entry added, now the oldest kept.
        QCOMPARE(f.bloc.state().logs.first(), entries[1]);
        QCOMPARE(f.bloc.state().logs.last(), entries[100]);

        f.bloc.add(OnClearLogs{});
        QVERIFY(f.bloc.state().logs.isEmpty());
        const auto emitted = f.states.size();
        f.bloc.add(OnClearLogs{});
        QCOMPARE(f.states.size(), emitted);
    }

    // The entries of one log read are one new state, so the page is told once.
    void aBatchOfEntriesIsOneStateChange_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("batch");
        QTest::newRow("some to some") << 30 << 50;
        QTest::newRow("overflowing") << 30 << 80;
        QTest::newRow("more than the window keeps") << 10 << 150;
    }
    // before entries arrive one by one, then batch entries in one event. For 30 and 50 all 80
    // stay; for 30 and 80, ten old ones go; for 10 and 150 every old entry and the batch's first
    // 50 go.
    void aBatchOfEntriesIsOneStateChange() {
        QFETCH(int, before);
        QFETCH(int, batch);
        Fixture f;
        QTRY_VERIFY(f.bloc.state().ipAddress.has_value());  // the first network values are in
        LogEntries all;
        for (int i = 0; i < before + batch; ++i) all << LogEntry::now(QString::number(i));
        for (int i = 0; i < before; ++i) f.bloc.add(OnLogReceived{{all[i]}});
        auto* logs = f.bloc.property("logs").value<QAbstractItemModel*>();
        QSignalSpy inserted(logs, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(logs, &QAbstractItemModel::modelReset);
        PropertyNotifications notifications(&f.bloc);
        // Cleared after the single entries, so only the batch's emissions count.
        f.states.clear();

        f.bloc.add(OnLogReceived{all.sliced(before)});
        QCOMPARE(f.states.size(), 1);
        // One change of the list: new rows, or all anew when none of the old ones stays.
        QCOMPARE(inserted.size() + reset.size(), 1);
        // Nothing else on the page has changed.
        QCOMPARE(notifications.notified(), QStringList());
        // For 30 and 80: max(0, 110 - 100) = 10, so entries 10 to 109 remain, 100 in all.
        const LogEntries expected = all.sliced(std::max(0, before + batch - 100));
        QCOMPARE(f.bloc.state().logs, expected);
        QCOMPARE(logs->rowCount(), expected.size());
        // The model lists newest first, so row 0 holds the state's last entry and the last row its
        // first.
        QCOMPARE(logs->index(0, 0).data(Qt::DisplayRole).toString(), expected.last()->message());
        QCOMPARE(logs->index(logs->rowCount() - 1, 0).data(Qt::DisplayRole).toString(), expected.first()->message());
    }

    // Each property the page binds to signals only its own change: a log
    // line or a network check that finds nothing new re-evaluates nothing.
    void eachPropertyNotifiesOnlyWhenItsValueChanged_data() {
        QTest::addColumn<int>("row");
        // One row per case, tagged with its description and carrying only the index.
        for (int i = 0; i < int(notificationCases().size()); ++i)
            QTest::newRow(notificationCases()[i].tag) << i;
    }
    void eachPropertyNotifiesOnlyWhenItsValueChanged() {
        QFETCH(int, row);
        const NotificationCase& c = notificationCases()[row];
        Fixture f;
        // Waits for the first network values, so their late arrival is not taken for the event's
        // notification.
        QTRY_COMPARE(f.bloc.state().ipAddress, std::optional<QString>("10.0.0.5"));
        PropertyNotifications notifications(&f.bloc);
        f.bloc.add(c.event);
        QCOMPARE(notifications.notified(), c.notified);
    }

    // Uses the bloc as QML does: properties read by name and the invokable clearLogs and setPort
    // called through the meta-object.
    void viewsReadTheStateAndAddEventsThroughTheObject() {
        Fixture f;
        QTRY_VERIFY(f.bloc.state().ipAddress.has_value());  // the first network values are in
        PropertyNotifications notifications(&f.bloc);
        const VpnInfo vpn{true, "wg0", "VPN", std::nullopt};
        f.bloc.add(OnNetworkInfoChanged{"192.168.1.7", std::nullopt, vpn, std::nullopt});
        // Only the changed parts notify; status, port and the others stay silent.
        QCOMPARE(notifications.notified(), (QStringList{"ipAddress", "vpnInfo"}));
        QCOMPARE(f.bloc.property("status").toString(), QStringLiteral("stopped"));
        QCOMPARE(f.bloc.property("ipAddress").toString(), QStringLiteral("192.168.1.7"));
        QVERIFY(f.bloc.property("macAddress").isNull());
        const auto vpnValue = f.bloc.property("vpnInfo").value<VpnView>();
        QCOMPARE(vpnValue.isConnected(), true);
        QCOMPARE(vpnValue.interfaceName().toString(), QStringLiteral("wg0"));
        QVERIFY(vpnValue.ipAddress().isNull());

        f.bloc.add(OnLogReceived{{LogEntry::now("first")}});
        f.bloc.add(OnLogReceived{{LogEntry::now("second")}});
        auto* logs = f.bloc.property("logs").value<QAbstractItemModel*>();
        QCOMPARE(logs->rowCount(), 2);
        // Newest first: the entry added second is row 0.
        QCOMPARE(logs->index(0, 0).data(Qt::DisplayRole).toString(), QStringLiteral("second"));
        QVERIFY(QMetaObject::invokeMethod(&f.bloc, "clearLogs"));
        QCOMPARE(logs->rowCount(), 0);

        QVERIFY(QMetaObject::invokeMethod(&f.bloc, "setPort", Q_ARG(int, 9123)));
        QCOMPARE(f.bloc.property("port").toInt(), 9123);
    }

    // An identical second network event emits nothing. A later one with neither address nor MAC
    // clears both.
    void aVanishedAddressIsShownAsGoneAndEqualValuesEmitNothing() {
        Fixture f;
        QTRY_VERIFY(f.bloc.state().ipAddress.has_value());
        f.bloc.add(OnNetworkInfoChanged{"192.168.1.7", "AA:BB:CC:DD:EE:FF", VpnInfo::notConnected(), std::nullopt});
        QCOMPARE(f.bloc.state().macAddress, std::optional<QString>("AA:BB:CC:DD:EE:FF"));
        const auto emitted = f.states.size();
        f.bloc.add(OnNetworkInfoChanged{"192.168.1.7", "AA:BB:CC:DD:EE:FF", VpnInfo::notConnected(), std::nullopt});
        QCOMPARE(f.states.size(), emitted);
        f.bloc.add(OnNetworkInfoChanged{std::nullopt, std::nullopt, VpnInfo::notConnected(), std::nullopt});
        QCOMPARE(f.bloc.state().ipAddress, std::nullopt);
        QCOMPARE(f.bloc.state().macAddress, std::nullopt);
    }

    // A port change on a stopped server is only stored. Starting enables autostart once, and a
    // port change on a running server goes through the whole stop-and-start cycle.
    void startingEnablesAutostartOnceAndAPortChangeRestartsARunningServer() {
        Fixture f;
        f.bloc.setPortChangePause(std::chrono::milliseconds(1));
        const int first = freePort(), second = freePort();
        f.bloc.add(OnSetPort{first});
        // The port is stored asynchronously, hence the wait.
        QTRY_COMPARE(f.prefs.getInt("server_port"), std::optional<int>(first));
        QCOMPARE(f.bloc.state().status, ServerStatus::stopped);  // stopped: nothing restarts

        f.bloc.add(OnStartServer{});
        QTRY_COMPARE(f.bloc.state().status, ServerStatus::running);
        QCOMPARE(f.server.boundPort(), first);
        QTRY_VERIFY(f.autoStart.autoStartEnabled());
        const QString entry = f.dir.filePath("home/.config/autostart/norvane-desktop.desktop");
        QVERIFY(QFile::exists(entry));

        f.states.clear();
        f.bloc.add(OnSetPort{second});
        // The shown port changes before the restart has happened.
        QCOMPARE(f.bloc.state().port, second);  // at once
        QTRY_COMPARE_WITH_TIMEOUT(f.server.boundPort(), second, 3000);
        QTRY_COMPARE(f.bloc.state().status, ServerStatus::running);
        // Right after the clear the first collapsed status is still running, followed by the
        // restart's sequence.
        QCOMPARE(statusesOf(f.states), (QList<ServerStatus>{ServerStatus::running, ServerStatus::stopping,
                                                            ServerStatus::stopped, ServerStatus::starting,
                                                            ServerStatus::running}));
        QCOMPARE(f.prefs.getInt("server_port"), std::optional<int>(second));

        // With autostart on, a second start does not ask again.
        QFile::remove(entry);
        // With the entry removed, a new file would show that autostart was enabled again. The 50
        // ms wait gives that a chance to happen before the check.
        f.bloc.add(OnStopServer{});
        QTRY_COMPARE(f.bloc.state().status, ServerStatus::stopped);
        f.bloc.add(OnStartServer{});
        QTRY_COMPARE(f.bloc.state().status, ServerStatus::running);
        QTest::qWait(50);
        QVERIFY(!QFile::exists(entry));
    }

    // The way out of a failed start: another port, taken by the pending retry
    // without another press; or giving up, which leaves the server stopped.
    void aFailedStartRetriesOnANewPortOrStopsRetrying_data() {
        QTest::addColumn<bool>("pickAnotherPort");
        QTest::newRow("another port") << true;
        QTest::newRow("stop retrying") << false;
    }
    // A QTcpServer holds the port first, so the bloc's start fails into error with retrying set. A
    // new port is then taken up by the pending retry until the server runs, while stopping ends
    // the retrying.
    void aFailedStartRetriesOnANewPortOrStopsRetrying() {
        QFETCH(bool, pickAnotherPort);
        QTcpServer squatter;
        // Port 0 lets the system choose. The squatter keeps the port bound for the whole test.
        QVERIFY(squatter.listen(QHostAddress::AnyIPv4, 0));
        Fixture f;
        f.bloc.add(OnSetPort{squatter.serverPort()});
        QTRY_COMPARE(f.prefs.getInt("server_port"), std::optional<int>(squatter.serverPort()));
        f.bloc.add(OnStartServer{});
        QTRY_COMPARE(f.bloc.state().status, ServerStatus::error);
        QVERIFY(f.bloc.state().retrying);

        if (pickAnotherPort) {
            const int port = freePort();
            f.bloc.add(OnSetPort{port});
            QTRY_COMPARE_WITH_TIMEOUT(f.bloc.state().status, ServerStatus::running, 3000);
            QCOMPARE(f.server.boundPort(), port);
        } else {
            f.bloc.add(OnStopServer{});
            QTRY_COMPARE(f.bloc.state().status, ServerStatus::stopped);
        }
        // Both ways out end with retrying cleared.
        QVERIFY(!f.bloc.state().retrying);
    }

    // Standalone: the running server is stopped on the port it listens on,
    // then started on the new one, and the page follows it there.
    void aPortChangeMovesTheStandaloneServer() {
        // Runs the real server as a separate process and checks it from outside with statusReply
        // on loopback.
        StandaloneServerBlocFixture f;
        QVERIFY(f.mode->isStandalone());
        QSignalSpy states(f.bloc.get(), &ServerBloc::stateChanged);
        const int first = freePort(), second = freePort();
        f.bloc->add(OnSetPort{first});
        QTRY_COMPARE(f.prefs->getInt("server_port"), std::optional<int>(first));
        f.bloc->add(OnStartServer{});
        QTRY_COMPARE(f.bloc->state().status, ServerStatus::running);
        // The state can say running before the process answers, so the reply is polled for up to 5
        // s.
        QTRY_VERIFY_WITH_TIMEOUT(statusReply(first).startsWith("NRVN:"), 5000);

        states.clear();
        f.bloc->add(OnSetPort{second});
        QCOMPARE(f.bloc->state().port, second);
        QTRY_VERIFY_WITH_TIMEOUT(statusReply(second).startsWith("NRVN:"), 8000);
        QTRY_COMPARE(f.bloc->state().status, ServerStatus::running);
        // Once the move is done, the old port no longer answers.
        QCOMPARE(statusReply(first), QByteArray());
        QCOMPARE(statusesOf(states), (QList<ServerStatus>{ServerStatus::running, ServerStatus::stopping,
                                                          ServerStatus::stopped, ServerStatus::starting,
                                                          ServerStatus::running}));
        // The log the page shows is the new server's.
        const auto shows = [&](const QString& message) {
            const LogEntries logs = f.bloc->state().logs;
            return std::any_of(logs.cbegin(), logs.cend(),
                               [&](const LogEntryPtr& e) { return e->message() == message; });
        };
        // Polled, since the new server's log line comes after it runs.
        QTRY_VERIFY(shows(QStringLiteral("Listening on port %1").arg(second)));
        QVERIFY(!shows("Server already running externally"));
        QCOMPARE(f.bloc->state().port, second);
    }

    // A port change whose stop fails (the server is frozen: the request is
    // taken by the kernel and never answered) leaves the server where it
    // listens, and the old port shown, stored and written for the server.
    void aPortChangeWhoseStopFailsKeepsTheOldPort() {
        // A 300 ms stopWait makes the failed stop show quickly.
        StandaloneServerBlocFixture f;
        StandaloneServerOptions options;
        options.poll = std::chrono::milliseconds(50);
        options.stopConnectTimeout = std::chrono::milliseconds(1000);
        options.stopRequestLinger = std::chrono::milliseconds(50);
        options.stopWait = std::chrono::milliseconds(300);
        f.process->setOptions(options);
        const int first = freePort(), second = freePort();
        f.bloc->add(OnSetPort{first});
        QTRY_COMPARE(f.prefs->getInt("server_port"), std::optional<int>(first));
        f.bloc->add(OnStartServer{});
        QTRY_COMPARE(f.bloc->state().status, ServerStatus::running);
        QProcess pgrep;
        pgrep.start("/usr/bin/pgrep", {"-f", "^" + f.appDir() + "/nrvn-server"});
        QVERIFY(pgrep.waitForFinished());
        // Takes the pid pgrep prints for the one running server. SIGSTOP then freezes it, so its
        // stop request is never answered.
        const pid_t server = pgrep.readAllStandardOutput().trimmed().toInt();
        QVERIFY(server > 0);
        ::kill(server, SIGSTOP);

        f.bloc->add(OnSetPort{second});
        QCOMPARE(f.bloc->state().port, second);  // at once, as ever
        // The shown port goes to second at once, then back to first within 5 s once the stop
        // fails.
        QTRY_COMPARE_WITH_TIMEOUT(f.bloc->state().port, first, 5000);
        QCOMPARE(f.bloc->state().status, ServerStatus::running);
        QTRY_COMPARE(f.prefs->getInt("server_port"), std::optional<int>(first));
        QFile config(f.dir.filePath("home/.norvane/server_config.json"));
        QVERIFY(config.open(QIODevice::ReadOnly));
        // The server's config file holds exactly the old port.
        QCOMPARE(config.readAll(), QStringLiteral("{\"port\":%1}").arg(first).toUtf8());
        const LogEntries logs = f.bloc->state().logs;
        const QString kept = QStringLiteral("⚠️ The port stays %1: the server could not be stopped there").arg(first);
        QVERIFY(std::any_of(logs.cbegin(), logs.cend(), [&](const LogEntryPtr& e) { return e->message() == kept; }));
        ::kill(server, SIGKILL);
    }

    // A repair of the installed unit that was dismissed at start-up is
    // offered again by Start (not a start through the outdated unit); if it
    // is refused again the page shows an error and says why.
    void aDismissedUnitRepairIsOfferedAgainAtStart() {
        StandaloneServerBlocFixture f;
        testing::LogRecorder rec(*f.logger);
        // The same refusing pkexec the fixture writes, with each call recorded in pkexec-calls.
        f.writeScript("pkexec", QStringLiteral("echo \"$*\" >> '%1'\nexit 126\n").arg(f.dir.filePath("pkexec-calls")));
        QDir().mkpath(f.dir.filePath("units"));
        QFile unit(f.dir.filePath("units/nrvn-server.service"));
        QVERIFY(unit.open(QIODevice::WriteOnly));
        // As an older version wrote it, before the package shipped the unit.
        unit.write("[Unit]\nDescription=Norvane Server\nAfter=network.target\n\n[Service]\nType=simple\n"
                   "ExecStart=/usr/lib/norvane/nrvn-server\n");
        unit.close();
        // init finds the outdated unit and asks pkexec once. The refusal is logged and counted as
        // the first call.
        QCoro::waitFor(f.autoStart->init());
        QVERIFY(rec.find("⚠️ The system service was not repaired; the next Start asks again"));
        const auto calls = [&] {
            QFile file(f.dir.filePath("pkexec-calls"));
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                                                  : QStringList();
        };
        QCOMPARE(calls().size(), 1);

        f.bloc->add(OnStartServer{});
        QTRY_COMPARE(f.bloc->state().status, ServerStatus::error);
        // Start asks a second time, for the install helper, and the state ends in error.
        QCOMPARE(calls().size(), 2);
        QVERIFY2(calls().last().endsWith("/norvane-install-service"), qPrintable(calls().last()));
        const LogEntries logs = f.bloc->state().logs;
        QCOMPARE(logs.last()->message(),
                 "The installed system service is out of date and was not repaired; Start asks again");
    }

    // A successful start whose unit install is dismissed asks once, not
    // twice in a row.
    void aDismissedInstallIsNotAskedAgainAtOnce() {
        // The fake pkexec refuses the unit install during a start that succeeds. A single line in
        // pkexec-calls and a single autostart message show it was asked once.
        StandaloneServerBlocFixture f;
        testing::LogRecorder rec(*f.logger);
        f.bloc->add(OnSetPort{freePort()});
        f.bloc->add(OnStartServer{});
        QTRY_COMPARE(f.bloc->state().status, ServerStatus::running);
        QTRY_VERIFY(rec.find("🚀 Auto-start enabled"));
        f.bloc->add(OnStopServer{});
        QTRY_COMPARE(f.bloc->state().status, ServerStatus::stopped);
        QFile file(f.dir.filePath("pkexec-calls"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().count('\n'), 1);
        QCOMPARE(rec.messages().count("🚀 Auto-start enabled"), 1);
    }

    // 70000 is above the largest TCP port, 65535. The state shows it at once, but one error is
    // raised and neither the server nor the preferences take it.
    void aRefusedPortIsShownButNeitherStoredNorUsed() {
        Fixture f;
        QSignalSpy errors(&UnhandledErrors::instance(), &UnhandledErrors::errorRaised);
        f.bloc.add(OnSetPort{70000});
        QCOMPARE(f.bloc.state().port, 70000);
        QTRY_COMPARE(errors.size(), 1);
        QCOMPARE(f.server.port(), 8081);
        QCOMPARE(f.prefs.getInt("server_port"), std::nullopt);
    }

    // The note stays through a refusal, with the failure in the state and the
    // result in the window's log; a successful allow takes it away until the
    // port changes.
    void allowingThePortInTheFirewall() {
        Fixture f;
        FirewallFakes fakes(f.dir.filePath("fakes"));
        fakes.env.set("NORVANE_FIREWALL_SCRIPT", NRVN_FIREWALL_SCRIPT);
        fakes.env.set("FAKE_UFW_ACTIVE", "1");
        // A ufw.conf with ENABLED=yes under the fixture's root makes the check report ufw.
        writeFile(f.dir.filePath("root/etc/ufw/ufw.conf"), "ENABLED=yes\n");
        f.bloc.add(OnCheckFirewall{});
        QCOMPARE(f.bloc.state().firewall, "ufw");
        QCOMPARE(f.bloc.state().firewallPortAllowed, false);
        const auto lastLog = [&] { return f.bloc.state().logs.isEmpty() ? QString() : f.bloc.state().logs.last()->message(); };

        fakes.env.set("FAKE_PKEXEC_EXIT", "126");
        // allowing is set at once and cleared when the refused authorisation returns. The failure
        // stays in the state and in the log.
        f.bloc.allowFirewallPort();
        QVERIFY(f.bloc.state().firewallAllowing);
        QTRY_VERIFY(!f.bloc.state().firewallAllowing);
        QVERIFY(f.bloc.state().firewallAllowFailed);
        QCOMPARE(f.bloc.state().firewallPortAllowed, false);
        QVERIFY2(lastLog().startsWith("❌ Firewall: port 8081/tcp not allowed: the authorisation was dismissed"),
                 qPrintable(lastLog()));
        // ufw is never run when authorisation is refused.
        QCOMPARE(fakes.calls("ufw"), QStringList{});

        // With the exit code unset, the fake pkexec no longer refuses.
        fakes.env.set("FAKE_PKEXEC_EXIT", std::nullopt);
        f.bloc.allowFirewallPort();
        QVERIFY(!f.bloc.state().firewallAllowFailed);
        QTRY_VERIFY(!f.bloc.state().firewallAllowing);
        // Both attempts reached pkexec with the script and port 8081; each recorded call is its
        // fields joined by |.
        QCOMPARE(fakes.calls("pkexec"), QStringList(2, QString(NRVN_FIREWALL_SCRIPT) + "|8081|"));
        QCOMPARE(fakes.calls("ufw"), (QStringList{"status|", "allow|8081/tcp|"}));
        QCOMPARE(f.bloc.state().firewallPortAllowed, true);
        QCOMPARE(f.bloc.state().firewallAllowFailed, false);
        QCOMPARE(lastLog(), "✅ Firewall: port 8081/tcp allowed (ufw)");
        QCOMPARE(f.bloc.property("firewall").value<FirewallView>().portAllowed, true);

        // A new port clears the allowed flag, so the note shows again.
        f.bloc.add(OnSetPort{8090});
        QTRY_COMPARE(f.bloc.state().port, 8090);
        QCOMPARE(f.bloc.state().firewallPortAllowed, false);
    }

    // The note follows the firewall while the window is shown: switched on
    // or off mid-session, noticed without a start or a port change.
    void theFirewallNoteFollowsAChangeWhileShown_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QString>("firewall");
        QTest::addColumn<bool>("noteShown");
        QTest::newRow("switched on") << QByteArray() << QByteArray("ENABLED=yes\n") << "ufw" << true;
        QTest::newRow("switched off") << QByteArray("ENABLED=yes\n") << QByteArray("ENABLED=no\n") << "" << false;
    }
    // With before empty no config exists and no firewall is known. The watch interval is cut to 10
    // ms, the file is rewritten, and the state follows it.
    void theFirewallNoteFollowsAChangeWhileShown() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(QString, firewall);
        QFETCH(bool, noteShown);
        Fixture f;
        if (!before.isEmpty()) {
            writeFile(f.dir.filePath("root/etc/ufw/ufw.conf"), before);
            f.bloc.add(OnCheckFirewall{});
        }
        // The note shows when a firewall is known and the port is not allowed, so before the
        // change this must be the opposite of noteShown.
        QCOMPARE(!f.bloc.state().firewall.isEmpty() && !f.bloc.state().firewallPortAllowed, !noteShown);
        QVERIFY(f.firewall.isWatching());
        f.firewall.setWatchInterval(std::chrono::milliseconds(10));
        writeFile(f.dir.filePath("root/etc/ufw/ufw.conf"), after);
        QTRY_COMPARE(f.bloc.state().firewall, firewall);
        QCOMPARE(!f.bloc.state().firewall.isEmpty() && !f.bloc.state().firewallPortAllowed, noteShown);
    }

    // An answer that comes after the port changed is not shown beside the
    // new port.
    void aFailedAllowIsToldForItsOwnPortOnly() {
        // The port changes while the refused allow is pending. When the refusal comes back,
        // nothing of it is set beside port 8090.
        Fixture f;
        FirewallFakes fakes(f.dir.filePath("fakes"));
        fakes.env.set("NORVANE_FIREWALL_SCRIPT", NRVN_FIREWALL_SCRIPT);
        fakes.env.set("FAKE_PKEXEC_EXIT", "126");
        writeFile(f.dir.filePath("root/etc/ufw/ufw.conf"), "ENABLED=yes\n");
        f.bloc.add(OnCheckFirewall{});
        f.bloc.allowFirewallPort();
        QVERIFY(f.bloc.state().firewallAllowing);
        f.bloc.add(OnSetPort{8090});
        QTRY_VERIFY(!f.bloc.state().firewallAllowing);
        QCOMPARE(f.bloc.state().port, 8090);
        QCOMPARE(f.bloc.state().firewallAllowFailed, false);
        QCOMPARE(f.bloc.state().firewallPortAllowed, false);
    }

    // Before any Wake-on-LAN value is known, the view's state text is empty. A later event that
    // carries none clears it from the state.
    void theWakeOnLanSettingFollowsTheNetworkInformation() {
        Fixture f;
        QTRY_COMPARE(f.bloc.state().ipAddress, std::optional<QString>("10.0.0.5"));
        QCOMPARE(f.bloc.wakeOnLan().state(), QString());
        f.bloc.add(OnNetworkInfoChanged{"192.168.1.7", "AA:BB:CC:DD:EE:FF", VpnInfo::notConnected(),
                                        WakeOnLan{"enp3s0", WakeOnLanState::off}});
        const auto wol = f.bloc.property("wakeOnLan").value<WakeOnLanView>();
        QCOMPARE(wol.interfaceName(), QStringLiteral("enp3s0"));
        QCOMPARE(wol.state(), QStringLiteral("off"));
        f.bloc.add(OnNetworkInfoChanged{"192.168.1.7", std::nullopt, VpnInfo::notConnected(), std::nullopt});
        QCOMPARE(f.bloc.state().wakeOnLan, std::nullopt);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, whose event loop the QTRY waits
// spin.
QTEST_GUILESS_MAIN(ServerBlocTest)
#include "server_bloc_test.moc"
