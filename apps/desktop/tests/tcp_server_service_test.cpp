// TcpServerService: the embedded server's statuses and log entries, and the
// standalone path that forwards to ServerProcessService.

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <QCoro/QCoroTask>

#include "core/app_mode_service.h"
#include "di/service_locator.h"
#include "log_recorder.h"
#include "test_helpers.h"
#include "services/auto_start_service.h"
#include "services/command_service.h"
#include "services/logger_service.h"
#include "services/preferences_store.h"
#include "services/server_process_service.h"
#include "services/settings_service.h"
#include "services/tcp_server_service.h"

using namespace nrvn;
using namespace nrvn::testing;

namespace {

// The services one TcpServerService needs, in embedded mode.
struct Embedded {
    // Members are built in declaration order, so each service exists before the ones that take it
    // by reference. They are destroyed in reverse, so both spies go first and the server goes
    // before its dependencies.
    LoggerService logger;
    // Attached right after the logger is built, so it also records the server's init line.
    testing::LogRecorder rec{logger};
    CommandService commands{logger};
    AppModeService mode{logger};
    ServerProcessService process{logger};
    TcpServerService server{logger, commands, mode, process};
    QSignalSpy status{&server, &TcpServerService::statusChanged};
    // Records each batch of entries the server emits. messages() from the helpers flattens these
    // batches to their texts.
    QSignalSpy entries{&server, &TcpServerService::logEntriesAdded};
};

// A "dbus-send" first on PATH that records each call (one file per call) and
// then runs `body`; PATH comes back when it goes.
class FakeDbusSend {
public:
    // The script writes its arguments to a file named after its own process id, so two calls never
    // overwrite each other's record. Any given body runs after that, and its output and exit
    // status become the call's result.
    explicit FakeDbusSend(const QString& body = {}) : m_savedPath(qgetenv("PATH")) {
        writeFile(m_root.filePath("bin/dbus-send"),
                  QStringLiteral("#!/bin/sh\necho \"$*\" > '%1/call-'$$\n%2\n").arg(m_root.path(), body).toUtf8());
        // Owner execute permission is required for the shell to run the script through PATH.
        QFile::setPermissions(m_root.filePath("bin/dbus-send"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The fake bin directory comes first so it shadows any real dbus-send. /usr/bin and /bin
        // stay on the path so the script's own sh and echo still resolve.
        qputenv("PATH", (m_root.filePath("bin") + ":/usr/bin:/bin").toUtf8());
    }
    ~FakeDbusSend() { qputenv("PATH", m_savedPath); }
    // Counts the per-call record files, one per invocation of the fake program.
    int calls() const { return QDir(m_root.path()).entryList({"call-*"}, QDir::Files).size(); }

private:
    QTemporaryDir m_root;
    QByteArray m_savedPath;
};

// A loopback client of the embedded server.
std::unique_ptr<QTcpSocket> connectTo(TcpServerService& server, int receiveBuffer = 0) {
    // A positive receiveBuffer caps both Qt's read buffer and the OS receive buffer for this
    // socket. That lets a test build a client that stops accepting data. waitForConnected's result
    // is not checked, so a failed connection shows up in the caller's next step.
    auto socket = std::make_unique<QTcpSocket>();
    if (receiveBuffer > 0) socket->setReadBufferSize(receiveBuffer);
    socket->connectToHost(QHostAddress::LocalHost, server.boundPort());
    if (receiveBuffer > 0) socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, receiveBuffer);
    socket->waitForConnected(5000);
    return socket;
}

// The request carries no newline. The reply must be exactly the 8-byte "NRVN:ok\n", and read(8)
// leaves anything sent after it, such as heartbeats, in the buffer.
bool subscribe(QTcpSocket& phone) {
    phone.write("NRVN:2.2.0:subscribe");
    return QTest::qWaitFor([&] { return phone.bytesAvailable() >= 8; }) && phone.read(8) == "NRVN:ok\n";
}

bool closedByServer(QTcpSocket& socket) {
    // Draining on every poll keeps a capped read buffer from filling up. Otherwise the socket
    // could stop reading before it reaches the server's close.
    return QTest::qWaitFor([&] {
        socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    });
}

}  // namespace

class TcpServerServiceTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    // Holds the caller's HOME so that cleanupTestCase can put it back.
    QByteArray m_savedHome;
private slots:
    // The embedded server reads the trusted phones from the home's
    // configuration file: a temporary one, never the machine's.
    void initTestCase() {
        m_savedHome = qgetenv("HOME");
        // Set once for the whole class, before any test builds a server.
        qputenv("HOME", m_home.path().toUtf8());
    }
    void cleanupTestCase() { qputenv("HOME", m_savedHome); }

    void startsOnceAndSaysSoTheSecondTime() {
        Embedded e;
        const int port = freePort();
        // The port must be set before init and start, because freePort only picks a port that is
        // free at this moment.
        e.server.setPort(port);
        QCoro::waitFor(e.server.init());
        QVERIFY(e.rec.find("✅ TcpServerService initialized (embedded mode)"));
        QVERIFY(QCoro::waitFor(e.server.startServer()));
        // Starting is reported first, then running.
        QCOMPARE(statuses(e.status), (QList<ServerStatus>{ServerStatus::starting, ServerStatus::running}));
        QCOMPARE(messages(e.entries),
                 (QStringList{QStringLiteral("Starting server on port %1...").arg(port), "=== Norvane Server ===",
                              QStringLiteral("Listening on port %1").arg(port), "Waiting for connections..."}));
        // Entries also reach the application log.
        QCOMPARE(e.rec.messagesWithTag("TcpServerService").mid(1, 4), messages(e.entries));

        // Cleared so the next check sees only the second start's entries.
        e.entries.clear();
        QVERIFY(!QCoro::waitFor(e.server.startServer()));
        QCOMPARE(messages(e.entries), QStringList{"Server is already running"});
        QCOMPARE(e.server.status(), ServerStatus::running);
        // Stopped so the port and sockets are released before the next test.
        QCoro::waitFor(e.server.stopServer());
    }

    void stoppingClosesPhonesWithoutDisconnectionLines() {
        Embedded e;
        e.server.setPort(freePort());
        QVERIFY(QCoro::waitFor(e.server.startServer()));
        QTcpSocket phone;
        phone.connectToHost(QHostAddress::LocalHost, e.server.boundPort());
        QVERIFY(phone.waitForConnected(2000));
        phone.write("NRVN:2.2.0:subscribe");
        // The subscription is handled in the event loop, so the count is polled rather than read
        // once.
        QTRY_COMPARE(e.server.subscriberCount(), 1);
        QTRY_VERIFY(phone.bytesAvailable() >= 8);
        QCOMPARE(phone.readAll(), QByteArray("NRVN:ok\n"));

        e.status.clear();
        e.entries.clear();
        QCoro::waitFor(e.server.stopServer());
        // Stopped is emitted twice here, and a stop that merged repeated statuses would fail this
        // check.
        QCOMPARE(statuses(e.status),
                 (QList<ServerStatus>{ServerStatus::stopping, ServerStatus::stopped, ServerStatus::stopped}));
        QCOMPARE(messages(e.entries), (QStringList{"Stopping server...", "Server stopped", "Server socket closed"}));
        QCOMPARE(e.server.subscriberCount(), 0);
        // Accepts either state: the phone has seen the close, or it has nothing left to read.
        QTRY_VERIFY(phone.state() == QAbstractSocket::UnconnectedState || phone.atEnd());
        // Gives a late disconnection line time to appear before checking that none did.
        QTest::qWait(100);
        QVERIFY(!messages(e.entries).join('\n').contains("Device disconnected"));
    }

    // A start on a busy port fails and is retried every 2 seconds, one
    // attempt at a time however often it is started meanwhile; stopping
    // gives up and leaves the server stopped.
    void aBusyPortIsRetriedOneAttemptAtATimeUntilStopped() {
        QTcpServer squatter;
        // Port 0 lets the OS pick a free port, which the squatter then holds so the server's bind
        // fails.
        QVERIFY(squatter.listen(QHostAddress::AnyIPv4, 0));
        Embedded e;
        QSignalSpy retrying(&e.server, &TcpServerService::retryingChanged);
        e.server.setPort(squatter.serverPort());
        QVERIFY(!QCoro::waitFor(e.server.startServer()));
        QCOMPARE(e.server.status(), ServerStatus::error);
        // Three entries: the starting line, the failure, and the announcement of the retry.
        QCOMPARE(messages(e.entries).size(), 3);
        QVERIFY(messages(e.entries)[1].startsWith("Failed to start server: "));
        QCOMPARE(messages(e.entries)[2], "🔄 Auto-restarting server in 2 seconds...");
        QVERIFY(e.server.retrying());
        QCOMPARE(retrying.size(), 1);

        // Another start while the retry is pending replaces it.
        QVERIFY(!QCoro::waitFor(e.server.startServer()));
        const QString attempt = QStringLiteral("Starting server on port %1...").arg(squatter.serverPort());
        // Expects 3 attempts: the first start, the second start, and the one retry left pending
        // after the second start, about 2 s later, within the 3 s limit.
        QTRY_COMPARE_WITH_TIMEOUT(messages(e.entries).count(attempt), 3, 3000);
        QTest::qWait(500);  // a second pending retry would have fired by now
        QCOMPARE(messages(e.entries).count(attempt), 3);
        QVERIFY(e.server.retrying());

        e.status.clear();
        e.entries.clear();
        QCoro::waitFor(e.server.stopServer());
        // Stopping during a pending retry reports only stopped, with no stopping step, because
        // nothing is listening.
        QCOMPARE(statuses(e.status), QList<ServerStatus>{ServerStatus::stopped});
        QCOMPARE(messages(e.entries), QStringList{"⏹️ Auto-restart cancelled"});
        QVERIFY(!e.server.retrying());
        QCOMPARE(retrying.last().first().toBool(), false);
        // 2.5 s is longer than the 2 s retry delay, so a retry that survived the stop would have
        // logged a line by now.
        QTest::qWait(2500);
        QCOMPARE(messages(e.entries).size(), 1);
        QCOMPARE(e.server.status(), ServerStatus::stopped);
    }

    // The squatter keeps the first attempt failing. The port set while a retry is pending must be
    // the one the retry binds.
    void aPortSetWhileRetryingIsTheOneTheRetryUses() {
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::AnyIPv4, 0));
        Embedded e;
        e.server.setPort(squatter.serverPort());
        QVERIFY(!QCoro::waitFor(e.server.startServer()));
        const int port = freePort();
        e.server.setPort(port);
        // The server logs which port the pending retry will use.
        QCOMPARE(messages(e.entries).last(), QStringLiteral("🔄 The next attempt uses port %1").arg(port));
        // The 3 s limit covers the 2 s retry delay.
        QTRY_COMPARE_WITH_TIMEOUT(e.server.status(), ServerStatus::running, 3000);
        QCOMPARE(e.server.boundPort(), port);
        QVERIFY(!e.server.retrying());
        QCoro::waitFor(e.server.stopServer());
    }

    // Two connections are opened before the stop: one that never subscribes and one that does.
    // After the stop, neither a bare shutdown word nor a protocol shutdown may reach the power-off
    // path.
    void afterStopNoConnectionOpenedBeforeCanPowerThePcOff() {
        FakeDbusSend dbus;
        Embedded e;
        e.server.setPort(freePort());
        QVERIFY(QCoro::waitFor(e.server.startServer()));
        auto silent = connectTo(e.server);
        auto phone = connectTo(e.server);
        QVERIFY(subscribe(*phone));
        // connectionCount counts every open socket, subscribed or not. subscriberCount counts only
        // subscribed ones.
        QTRY_COMPARE(e.server.connectionCount(), 2);

        QCoro::waitFor(e.server.stopServer());
        // The count drops to zero as soon as the stop returns, before the clients have seen their
        // sockets close.
        QCOMPARE(e.server.connectionCount(), 0);
        silent->write("Shutdown");
        silent->flush();
        phone->write("NRVN:2.2.0:shutdown");
        phone->flush();

        QVERIFY(closedByServer(*silent));
        QVERIFY(closedByServer(*phone));
        // Gone on the server's side too, so whatever they sent has been read.
        QTRY_COMPARE(e.server.findChildren<QTcpSocket*>().size(), 0);
        QVERIFY(!e.rec.findStartingWith("⏻ Executing"));
        // Zero record files means the fake dbus-send was never run.
        QCOMPARE(dbus.calls(), 0);
        QVERIFY(!messages(e.entries).join('\n').contains("SHUTDOWN"));
    }

    void aRefusedPowerOffIsShownInTheWindowsLog() {
        // The fake prints a refusal to standard error and exits with 1. The server is expected to
        // show that text in its log.
        FakeDbusSend dbus("echo 'Error org.freedesktop.DBus.Error.AccessDenied: Access denied' >&2\nexit 1");
        Embedded e;
        e.server.setPort(freePort());
        QVERIFY(QCoro::waitFor(e.server.startServer()));
        auto phone = connectTo(e.server);
        QVERIFY(subscribe(*phone));
        phone->write("NRVN:2.2.0:shutdown");
        QTRY_VERIFY(phone->bytesAvailable() >= 8);
        // The phone gets its acknowledgement regardless of what the power-off call later returns.
        QCOMPARE(phone->read(8), QByteArray("NRVN:ok\n"));

        const QString refusal =
            "⚠️ The system refused to power off: Error org.freedesktop.DBus.Error.AccessDenied: Access denied";
        // Polled because the refusal is logged only after the external program has exited.
        QTRY_VERIFY(messages(e.entries).contains(refusal));
        // One SHUTDOWN entry, from a single request, and one call of the fake dbus-send.
        QCOMPARE(messages(e.entries).filter("SHUTDOWN").size(), 1);
        QCOMPARE(dbus.calls(), 1);
        QCoro::waitFor(e.server.stopServer());
    }

    void silentConnectionsThatNeverSubscribedAreClosed() {
        Embedded e;
        // Any connection that has not finished subscribing within 200 ms is closed. The options
        // left out keep their defaults.
        e.server.setOptions({.idleLimit = std::chrono::milliseconds(200)});
        e.server.setPort(freePort());
        QVERIFY(QCoro::waitFor(e.server.startServer()));
        auto phone = connectTo(e.server);
        QVERIFY(subscribe(*phone));
        auto silent = connectTo(e.server);
        auto badlyFormed = connectTo(e.server);
        // A partial handshake counts as not subscribed, just like silence.
        badlyFormed->write("NRVN:");
        QTRY_COMPARE(e.server.connectionCount(), 3);
        e.entries.clear();

        QVERIFY(closedByServer(*silent));
        QVERIFY(closedByServer(*badlyFormed));
        QTRY_COMPARE(e.server.connectionCount(), 1);
        QCOMPARE(e.server.subscriberCount(), 1);
        QCOMPARE(phone->state(), QAbstractSocket::ConnectedState);
        // Closing connections for idleness adds no entry to the log.
        QCOMPARE(messages(e.entries), QStringList{});
        QCoro::waitFor(e.server.stopServer());
    }

    void aSubscriberWhoseDataDoesNotDrainIsDropped() {
        Embedded e;
        // A heartbeat every 1 ms floods the sockets, and a 4096-byte send buffer fills quickly. A
        // subscriber whose data stays unsent for 200 ms is dropped.
        e.server.setOptions({.heartbeat = std::chrono::milliseconds(1),
                             .drainLimit = std::chrono::milliseconds(200),
                             .sendBuffer = 4096});
        e.server.setPort(freePort());
        QVERIFY(QCoro::waitFor(e.server.startServer()));
        auto reader = connectTo(e.server);
        QVERIFY(subscribe(*reader));
        // It reads nothing more once subscribed: Qt holds at most 8 bytes for it.
        auto stuck = connectTo(e.server, 8);
        QVERIFY(subscribe(*stuck));
        // Connected only after subscribe, so subscribe's read(8) still finds the acknowledgement
        // before this handler would drain it.
        QObject::connect(reader.get(), &QTcpSocket::readyRead, reader.get(), [&] { reader->readAll(); });

        // The long timeout leaves room for the kernel buffers on both ends to fill before the
        // drain limit starts to count.
        QTRY_VERIFY_WITH_TIMEOUT(messages(e.entries).contains("[-] Device disconnected: 127.0.0.1"), 30000);
        QCOMPARE(e.server.subscriberCount(), 1);
        QCOMPARE(reader->state(), QAbstractSocket::ConnectedState);
        QCoro::waitFor(e.server.stopServer());
    }

    void aHeartbeatPassInBatchesReachesEveryPhoneAndSkipsThoseThatLeft() {
        Embedded e;
        // With five phones and batches of two, each heartbeat pass goes out in three batches: two,
        // two, then one.
        e.server.setOptions({.heartbeat = std::chrono::milliseconds(20), .heartbeatBatch = 2});
        e.server.setPort(freePort());
        QVERIFY(QCoro::waitFor(e.server.startServer()));
        std::vector<std::unique_ptr<QTcpSocket>> phones;
        for (int i = 0; i < 5; ++i) {
            phones.push_back(connectTo(e.server));
            QVERIFY(subscribe(*phones.back()));
        }
        const QByteArray beat = "NRVN:heartbeat\n";
        // True once every listed phone has at least beats whole heartbeats waiting to be read.
        auto everyoneGot = [&](const std::vector<int>& which, int beats) {
            return QTest::qWaitFor([&] {
                return std::all_of(which.begin(), which.end(),
                                   [&](int i) { return phones[i]->bytesAvailable() >= beats * beat.size(); });
            });
        };
        QVERIFY(everyoneGot({0, 1, 2, 3, 4}, 3));
        // Two leave while passes go on; whatever a pass still holds of them is skipped.
        phones[1]->abort();
        phones[3]->abort();
        // Polled until the server has noticed both aborts.
        QTRY_COMPARE(e.server.subscriberCount(), 3);
        // Discards what arrived before the aborts, so the next check needs three fresh heartbeats.
        for (int i : {0, 2, 4}) phones[i]->readAll();
        QVERIFY(everyoneGot({0, 2, 4}, 3));
        for (int i : {0, 2, 4}) {
            const QByteArray bytes = phones[i]->readAll();
            // Only whole heartbeats may arrive, with no partial frame and no other message mixed
            // in.
            QCOMPARE(bytes.size() % beat.size(), 0);
            QCOMPARE(bytes, beat.repeated(bytes.size() / beat.size()));
        }
        // One disconnection line for each aborted phone.
        QCOMPARE(messages(e.entries).filter("[-] Device disconnected: 127.0.0.1").size(), 2);
        QCoro::waitFor(e.server.stopServer());
    }

    void aStartWhileARestartIsPendingAddsNoSecondOne() {
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::AnyIPv4, 0));
        Embedded e;
        e.server.setPort(squatter.serverPort());
        QVERIFY(!QCoro::waitFor(e.server.startServer()));
        QVERIFY(!QCoro::waitFor(e.server.startServer()));
        // Both starts made an attempt. The second failed on the busy port instead of waiting for
        // the pending retry.
        QCOMPARE(messages(e.entries).filter("Starting server").size(), 2);
        // Each failed start re-arms the one pending restart (and says so);
        // the chain that counts attempts is in the busy-port test above.
        QCOMPARE(messages(e.entries).filter("Auto-restarting").size(), 2);
        QVERIFY(e.server.retrying());
        QCoro::waitFor(e.server.stopServer());
    }

    // Standalone mode comes from the marker file in the app directory. Every path the services use
    // is redirected into a temporary tree, and the real server binary is run from that tree.
    void standaloneStartSyncsTheConfigurationAndStartsTheServer() {
        QTemporaryDir root;
        // Every variable changed below is saved here and put back after the registry has been
        // cleared.
        const QByteArray savedHome = qgetenv("HOME"), savedPath = qgetenv("PATH"), savedApp = qgetenv("NORVANE_APP_DIR"),
                         savedUnits = qgetenv("NORVANE_SYSTEMD_UNIT_DIR"), savedRuntime = qgetenv("XDG_RUNTIME_DIR"),
                         savedServiceRuntime = qgetenv("NORVANE_SERVICE_RUNTIME_DIR");
        const QString appDir = root.filePath("app");
        QDir().mkpath(appDir);
        // A copy, not a link: no unit is installed for a server reached through one.
        QVERIFY(QFile::copy(NRVN_SERVER_BIN, appDir + "/nrvn-server"));
        QFile marker(appDir + "/standalone.mode");
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        QDir().mkpath(root.filePath("bin"));
        auto script = [&](const QString& name, const QString& body) {
            QFile f(root.filePath("bin/" + name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(("#!/bin/sh\n" + body).toUtf8());
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
        // The fake pkexec records each call and exits with 126. The test expects no record file at
        // all.
        script("pkexec", QStringLiteral("echo \"$*\" >> '%1'\nexit 126\n").arg(root.filePath("pkexec-calls")));
        qputenv("HOME", root.filePath("home").toUtf8());
        qputenv("PATH", (root.filePath("bin") + ":/usr/bin:/bin").toUtf8());
        qputenv("NORVANE_APP_DIR", appDir.toUtf8());
        qputenv("NORVANE_SYSTEMD_UNIT_DIR", root.filePath("units").toUtf8());
        QDir().mkpath(root.filePath("runtime"));
        qputenv("XDG_RUNTIME_DIR", root.filePath("runtime").toUtf8());
        qputenv("NORVANE_SERVICE_RUNTIME_DIR", root.filePath("service-run").toUtf8());
        const int port = freePort();

        {
            ServiceLocator& locator = ServiceLocator::instance();
            // Services are registered in dependency order, each taking earlier ones by reference,
            // into a registry cleared of anything from other tests.
            locator.reset();
            auto& logger = locator.registerSingleton(std::make_unique<LoggerService>());
            testing::LogRecorder rec(logger);
            auto& prefs = locator.registerSingleton(std::make_unique<PreferencesStore>(root.filePath("prefs.ini")));
            // The port is stored before the server is built. The check below finds the same value
            // in the server's configuration file.
            QVERIFY(QCoro::waitFor(prefs.setInt("server_port", port)));
            auto& mode = locator.registerSingleton(std::make_unique<AppModeService>(logger));
            QCoro::waitFor(mode.init());
            QVERIFY(mode.isStandalone());
            auto& commands = locator.registerSingleton(std::make_unique<CommandService>(logger));
            auto& process = locator.registerSingleton(std::make_unique<ServerProcessService>(logger));
            auto& autoStart = locator.registerSingleton(std::make_unique<AutoStartService>(logger, mode, prefs));
            // The trusted owner is set to the test's own user id.
            autoStart.setTrustedOwner(::geteuid());  // the test's files cannot be given to root
            auto& server = locator.registerSingleton(std::make_unique<TcpServerService>(logger, commands, mode, process));
            locator.registerSingleton(std::make_unique<SettingsService>(logger, prefs, mode));
            QSignalSpy status(&server, &TcpServerService::statusChanged);

            QCoro::waitFor(server.init());
            QVERIFY(rec.find("✅ TcpServerService initialized (standalone mode)"));
            QVERIFY(QCoro::waitFor(server.startServer()));
            QCOMPARE(statuses(status), (QList<ServerStatus>{ServerStatus::starting, ServerStatus::running}));
            // This status line appears in the application log after a successful start.
            QVERIFY(rec.find("🔍 Server status after start: ServerStatus.running"));
            QFile config(root.filePath("home/.norvane/server_config.json"));
            QVERIFY(config.open(QIODevice::ReadOnly));
            // The configuration file holds exactly one field, the stored port, with no spaces.
            QCOMPARE(config.readAll(), QStringLiteral("{\"port\":%1}").arg(port).toUtf8());
            // Installing the unit is the caller's step after a successful
            // start, so that one start asks at most once.
            QVERIFY(!QFile::exists(root.filePath("pkexec-calls")));

            QCoro::waitFor(server.stopServer());
            QCOMPARE(server.status(), ServerStatus::stopped);
            // Cleared inside the block, before the environment is restored, so no service outlives
            // the temporary paths it was given.
            locator.reset();
        }
        qputenv("HOME", savedHome);
        qputenv("PATH", savedPath);
        qputenv("NORVANE_APP_DIR", savedApp);
        qputenv("NORVANE_SYSTEMD_UNIT_DIR", savedUnits);
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        qputenv("NORVANE_SERVICE_RUNTIME_DIR", savedServiceRuntime);
    }
};

// GUI-less main: these tests need only a core application and its event loop.
QTEST_GUILESS_MAIN(TcpServerServiceTest)
#include "tcp_server_service_test.moc"
