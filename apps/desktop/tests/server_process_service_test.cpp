// ServerProcessService against the real nrvn-server: a temporary application
// directory holding it, a temporary HOME, fakes of pgrep and pkexec first on
// PATH (pgrep only sees this test's servers, pkexec never asks anyone).

#include <algorithm>
#include <cstdio>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include "log_recorder.h"
#include "test_helpers.h"
#include "services/logger_service.h"
#include "services/server_process_service.h"

using namespace nrvn;
using namespace nrvn::testing;
using namespace std::chrono_literals;

namespace {

// Short enough that no test waits real seconds; the stop wait stays long,
// as it ends when the process does.
StandaloneServerOptions fastOptions() {
    StandaloneServerOptions o;
    o.poll = 50ms;
    o.systemdStartWait = 500ms;
    o.stopConnectTimeout = 1000ms;
    o.stopRequestLinger = 50ms;
    return o;
}

void writeScript(const QString& path, const QString& body) {
    writeFile(path, ("#!/bin/sh\n" + body).toUtf8());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

class ServerProcessServiceTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QMap<QByteArray, QByteArray> m_saved;
    int m_port = 0;

    QString appDir() const { return m_root.filePath("app"); }
    QString home() const { return m_root.filePath("home"); }
    QString logFile() const { return home() + "/.norvane/Norvane Server.log"; }
    QString calls() const { return m_root.filePath("calls"); }

    void setEnv(const char* name, const QString& value) {
        if (!m_saved.contains(name)) m_saved.insert(name, qgetenv(name));
        qputenv(name, value.toUtf8());
    }

    // pgrep that sees only the servers of this test's application directory.
    void installFakes(const QString& pkexecBody) {
        const QString bin = m_root.filePath("bin");
        writeScript(bin + "/pgrep", QStringLiteral("echo \"pgrep $*\" >> '%1'\nexec /usr/bin/pgrep -f '^%2/nrvn-server'\n")
                                        .arg(calls(), appDir()));
        writeScript(bin + "/pkexec", QStringLiteral("echo \"pkexec $*\" >> '%1'\n%2").arg(calls(), pkexecBody));
        setEnv("PATH", bin + ":/usr/bin:/bin");
    }

    void installServer() {
        QDir().mkpath(appDir());
        QVERIFY(QFile::link(NRVN_SERVER_BIN, appDir() + "/nrvn-server"));
    }

    void killServers() {
        const QStringList pattern = {"-f", "^" + appDir() + "/nrvn-server"};
        QProcess::execute("/usr/bin/pkill", pattern);
        QTRY_VERIFY_WITH_TIMEOUT(QProcess::execute("/usr/bin/pgrep", pattern) == 1, 5000);
    }

    bool serverRuns() const {
        return QProcess::execute("/usr/bin/pgrep", {"-f", "^" + appDir() + "/nrvn-server"}) == 0;
    }

    void setServerConfigPort(int port) {
        writeFile(home() + "/.norvane/server_config.json", QStringLiteral("{\"port\":%1}").arg(port).toUtf8());
    }

    // A server started by someone else, as systemd does at boot.
    void startServerElsewhere() {
        QVERIFY(QProcess::startDetached(appDir() + "/nrvn-server", {}, appDir()));
        QTRY_VERIFY_WITH_TIMEOUT(serverRuns(), 5000);
    }

private slots:
    void init() {
        QVERIFY(m_root.isValid());
        m_port = freePort();
        setEnv("NORVANE_APP_DIR", appDir());
        setEnv("NORVANE_SYSTEMD_UNIT_DIR", m_root.filePath("units"));
        setEnv("HOME", home());
        writeFile(home() + "/.norvane/server_config.json", QStringLiteral("{\"port\":%1}").arg(m_port).toUtf8());
        installFakes("exit 126\n");
    }

    void cleanup() {
        killServers();
        for (auto it = m_saved.begin(); it != m_saved.end(); ++it) {
            if (it.value().isNull()) {
                qunsetenv(it.key());
            } else {
                qputenv(it.key(), it.value());
            }
        }
        m_saved.clear();
        for (const QString& entry : QDir(m_root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            QFileInfo info(m_root.filePath(entry));
            if (info.isDir() && !info.isSymLink()) {
                QDir(info.filePath()).removeRecursively();
            } else {
                QFile::remove(info.filePath());
            }
        }
    }

    void startsFollowsAndStopsTheRealServer() {
        installServer();
        LoggerService logger;
        testing::LogRecorder rec(logger);
        ServerProcessService service(logger);
        service.setPort(m_port);
        QSignalSpy status(&service, &ServerProcessService::statusChanged);
        QSignalSpy entries(&service, &ServerProcessService::logEntriesAdded);

        QCoro::waitFor(service.startServer());
        QCOMPARE(statuses(status), (QList<ServerStatus>{ServerStatus::starting, ServerStatus::running}));
        QVERIFY(rec.findStartingWith("✅ Server started (PID: "));
        QVERIFY(rec.find(QStringLiteral("🚀 Starting server on port %1...").arg(m_port)));
        // The server's own lines arrive from its log file, without their time stamps.
        QTRY_VERIFY_WITH_TIMEOUT(messages(entries).contains("Waiting for connections..."), 8000);
        QCOMPARE(messages(entries).mid(0, 5),
                 (QStringList{"Starting server...", QStringLiteral("Server started on port %1").arg(m_port),
                              QStringLiteral("📋 Loaded port %1 from config").arg(m_port), "=== Norvane Server ===",
                              QStringLiteral("Listening on port %1").arg(m_port)}));

        status.clear();
        entries.clear();
        QCoro::waitFor(service.startServer());
        QCOMPARE(messages(entries), QStringList{"Server is already running"});

        entries.clear();
        QCoro::waitFor(service.stopServer());
        QCOMPARE(statuses(status), (QList<ServerStatus>{ServerStatus::stopping, ServerStatus::stopped}));
        QCOMPARE(messages(entries), (QStringList{"Stopping server...", "Server stopped"}));
        QVERIFY(!service.isMonitoring());
        // The stop request really ended it, and it said so in its log.
        QTRY_VERIFY_WITH_TIMEOUT(QProcess::execute("/usr/bin/pgrep", {"-f", "^" + appDir() + "/nrvn-server"}) == 1, 5000);
        QVERIFY(readAll(logFile()).contains("Stop requested via TCP"));
    }

    void aServerStartedElsewhereIsFoundAtInitAndItsLogReplayed() {
        installServer();
        writeFile(logFile(), "2026/12/15 08:00:00 [STATUS] Check from 10.0.0.9\n");
        qint64 pid = 0;
        QVERIFY(QProcess::startDetached(appDir() + "/nrvn-server", {}, appDir(), &pid));
        QTRY_VERIFY_WITH_TIMEOUT(QProcess::execute("/usr/bin/pgrep", {"-f", "^" + appDir() + "/nrvn-server"}) == 0, 5000);

        LoggerService logger;
        testing::LogRecorder rec(logger);
        ServerProcessService service(logger);
        QSignalSpy entries(&service, &ServerProcessService::logEntriesAdded);
        QCoro::waitFor(service.init());
        QCOMPARE(service.status(), ServerStatus::running);
        QCOMPARE(messages(entries), QStringList{"Server detected as running"});
        QVERIFY(rec.find("🔍 Server process detected as running"));
        QVERIFY(rec.find("📄 Started monitoring log file"));
        QCOMPARE(rec.lines.last().message, "✅ ServerProcessService initialized");
        // The first tick replays the file's newest lines, earlier runs' included.
        QTRY_VERIFY_WITH_TIMEOUT(messages(entries).contains("[STATUS] Check from 10.0.0.9"), 5000);

        // A start now finds it running.
        service.setPort(m_port);
        entries.clear();
        QCoro::waitFor(service.startServer());
        QCOMPARE(messages(entries), QStringList{"Server is already running"});
    }

    void startFailures_data() {
        QTest::addColumn<bool>("unitInstalled");
        QTest::addColumn<QString>("pkexec");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<ServerStatus>("final");
        QTest::newRow("server missing") << false << "exit 126\n"
                                        << QStringList{"Starting server...", "Server not found at: APP/nrvn-server"}
                                        << ServerStatus::error;
        QTest::newRow("systemd start refused") << true << "exit 126\n"
                                               << QStringList{"Starting server...", "Failed to start server via systemd"}
                                               << ServerStatus::error;
        QTest::newRow("systemd start")
            << true << QStringLiteral("[ \"$*\" = 'systemctl start nrvn-server' ] && '%1/nrvn-server' >/dev/null 2>&1 &\n")
            << QStringList{"Starting server...", "Server started via systemd"} << ServerStatus::running;
    }
    void startFailures() {
        QFETCH(bool, unitInstalled);
        QFETCH(QString, pkexec);
        QFETCH(QStringList, entries);
        QFETCH(ServerStatus, final);
        if (final == ServerStatus::running) installServer();
        installFakes(pkexec.contains("%1") ? pkexec.arg(appDir()) : pkexec);
        if (unitInstalled) writeFile(m_root.filePath("units/nrvn-server.service"), "[Unit]\n");
        for (QString& e : entries) e.replace("APP", appDir());

        LoggerService logger;
        testing::LogRecorder rec(logger);
        ServerProcessService service(logger);
        QSignalSpy spy(&service, &ServerProcessService::logEntriesAdded);
        QCoro::waitFor(service.startServer());
        QCOMPARE(messages(spy).join(" | "), entries.join(" | "));
        QCOMPARE(service.status(), final);
        if (unitInstalled) QVERIFY(readAll(calls()).contains("pkexec systemctl start nrvn-server"));
        if (!unitInstalled) QVERIFY(rec.find("❌ Server not found at " + appDir() + "/nrvn-server"));
    }

    void stoppingAServerThatDoesNotRunOnlySaysSo() {
        LoggerService logger;
        ServerProcessService service(logger);
        QSignalSpy status(&service, &ServerProcessService::statusChanged);
        QSignalSpy entries(&service, &ServerProcessService::logEntriesAdded);
        QCoro::waitFor(service.stopServer());
        QCOMPARE(statuses(status), QList<ServerStatus>{ServerStatus::stopped});
        QCOMPARE(messages(entries), QStringList{"Server is not running"});
    }

    void withoutPgrepTheServerCountsAsNotRunning() {
        setEnv("PATH", m_root.filePath("empty"));
        LoggerService logger;
        testing::LogRecorder rec(logger);
        ServerProcessService service(logger);
        QCOMPARE(QCoro::waitFor(service.checkServerStatus()), false);
        QVERIFY(rec.findStartingWith("⚠️ Error checking process: "));
    }

    void logFollowingReadsOnlyWhatWasAppended() {
        LoggerService logger;
        testing::LogRecorder rec(logger);
        ServerProcessService service(logger);
        QSignalSpy spy(&service, &ServerProcessService::logEntriesAdded);
        auto tick = [&] {
            spy.clear();
            QCoro::waitFor(service._readNewLogContent());
            return messages(spy);
        };
        auto append = [&](const QByteArray& bytes) { writeFile(logFile(), bytes, QIODevice::Append); };

        QCOMPARE(tick(), QStringList{});  // no file yet
        append("2026/12/16 09:00:00 === Norvane Server ===\n2026-12-16 09:00:01   plain hyphens\n\n  \n");
        QCOMPARE(tick(), (QStringList{"=== Norvane Server ===", "plain hyphens"}));
        QVERIFY(rec.find("📝 Parsing 2 lines"));
        QCOMPARE(tick(), QStringList{});

        // A line caught half-written becomes two entries.
        append("2026/12/16 09:00:02 [STATUS] Check fr");
        QCOMPARE(tick(), QStringList{"[STATUS] Check fr"});
        append("om 10.0.0.4\n");
        QCOMPARE(tick(), QStringList{"om 10.0.0.4"});

        // A character cut in the middle waits for its last bytes.
        const QByteArray rocket = QString("🚀").toUtf8();
        append("no stamp " + rocket.left(2));
        QCOMPARE(tick(), QStringList{"no stamp"});
        append(rocket.mid(2) + " go\n");
        QCOMPARE(tick(), QStringList{"🚀 go"});

        // Bytes that are not UTF-8 at all do not block what follows.
        append("bad \xff byte\nnext\n");
        QCOMPARE(tick(), (QStringList{"bad \uFFFD byte", "next"}));

        // Clearing empties the file and starts again at its beginning.
        service.clearLogs();
        QCOMPARE(QFileInfo(logFile()).size(), 0);
        append("after clearing\n");
        QCOMPARE(tick(), QStringList{"after clearing"});

        // Cut short by someone else: all it holds now is new.
        QFile(logFile()).resize(0);
        append("short\n");
        QCOMPARE(tick(), QStringList{"short"});
        append("next\n");
        QCOMPARE(tick(), QStringList{"next"});
    }

    // When following starts only the end of the file is read: the newest
    // entries the window keeps, found backwards whatever the lines look like.
    // Then it goes on from the end.
    void followingStartsWithTheNewestEntries_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("expected");
        QByteArray many, blocks;
        QStringList newestMany, newestBlocks;
        for (int i = 0; i < 5000; ++i) {
            many += "2026/12/16 09:00:00 [STATUS] Check " + QByteArray::number(i) + "\n";
            if (i % 7 == 0) many += "\n  \n2026/12/16 09:00:01\n";  // blank and stamp-only lines are no entries
            if (i >= 4900) newestMany << "[STATUS] Check " + QString::number(i);
        }
        const QByteArray filler(1500, 'x');  // lines across the reading blocks
        for (int i = 0; i < 300; ++i) {
            blocks += "2026/12/16 09:00:00 " + QByteArray::number(i) + " " + filler + "\n";
            if (i >= 200) newestBlocks << QString::number(i) + " " + filler;
        }
        QTest::newRow("many short lines") << many << newestMany;
        QTest::newRow("long lines") << blocks << newestBlocks;
        QTest::newRow("fewer than the window keeps") << QByteArray("one\n\ntwo\nthree") << QStringList{"one", "two", "three"};
        // Looking back ends after a megabyte: what came before so much emptiness is not shown.
        QTest::newRow("megabytes of blank lines") << "old\n" + QByteArray(2 << 20, '\n') + "new\n" << QStringList{"new"};
    }
    void followingStartsWithTheNewestEntries() {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, expected);
        writeFile(logFile(), content);
        LoggerService logger;
        ServerProcessService service(logger);
        QSignalSpy spy(&service, &ServerProcessService::logEntriesAdded);

        QCoro::waitFor(service._readNewLogContent());
        QCOMPARE(spy.size(), 1);  // one read, one publication
        QCOMPARE(messages(spy), expected);
        // Stamped once for the read.
        const auto entries = spy.first().first().value<LogEntries>();
        QVERIFY(std::all_of(entries.cbegin(), entries.cend(),
                            [&](const LogEntryPtr& e) { return e->timestamp() == entries.first()->timestamp(); }));

        spy.clear();
        writeFile(logFile(), "\n2026/12/16 09:00:02 appended\n", QIODevice::Append);
        QCoro::waitFor(service._readNewLogContent());
        QCOMPARE(messages(spy), QStringList{"appended"});
    }

    // The server renames a full log to "….log.1" and begins a new one; what
    // it wrote to the old file since the last read is still read, then the
    // new file from its start. Any other replaced file is also read from its
    // start.
    void aRotatedOrReplacedFileIsFollowedWithoutLosingLines() {
        LoggerService logger;
        ServerProcessService service(logger);
        QSignalSpy spy(&service, &ServerProcessService::logEntriesAdded);
        auto tick = [&] {
            spy.clear();
            QCoro::waitFor(service._readNewLogContent());
            return messages(spy);
        };
        const QByteArray path = QFile::encodeName(logFile());

        writeFile(logFile(), "a\n");
        QCOMPARE(tick(), QStringList{"a"});
        writeFile(logFile(), "b\n", QIODevice::Append);
        QCOMPARE(::rename(path, path + ".1"), 0);
        writeFile(logFile(), "c\nd\n");
        QCOMPARE(tick(), (QStringList{"b", "c", "d"}));
        QCOMPARE(spy.size(), 1);
        writeFile(logFile(), "e\n", QIODevice::Append);
        QCOMPARE(tick(), QStringList{"e"});

        // Replaced by a longer file.
        writeFile(logFile() + ".new", "f\ng\nh\ni\nj\n");
        QCOMPARE(::rename(path + ".new", path), 0);
        QCOMPARE(tick(), (QStringList{"f", "g", "h", "i", "j"}));
        QCOMPARE(tick(), QStringList{});
    }

    void stripTimestamp_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("message");
        QTest::newRow("server line") << "2026/12/16 09:41:07 [+] Device connected: 10.0.0.2 (app v2.2.0)"
                                     << "[+] Device connected: 10.0.0.2 (app v2.2.0)";
        QTest::newRow("hyphens and blanks") << "2026-12-16\t09:41:07    x " << "x";
        QTest::newRow("no stamp") << "  Listening  " << "Listening";
        QTest::newRow("stamp only") << "2026/12/16 09:41:07" << "";
        QTest::newRow("stamp later in the line") << "a 2026/12/16 09:41:07 b" << "a 2026/12/16 09:41:07 b";
    }
    void stripTimestamp() {
        QFETCH(QString, line);
        QFETCH(QString, message);
        QCOMPARE(ServerProcessService::_stripTimestamp(line), message);
    }

    // Without a log file to follow (the server logs elsewhere when PROGRAMDATA
    // is set for it) the process is still polled, so its end is noticed.
    void aMissingLogFileStillLeavesTheProcessPolled() {
        installServer();
        LoggerService logger;
        testing::LogRecorder rec(logger);
        ServerProcessService service(logger);
        service.setOptions(fastOptions());
        service.setPort(m_port);
        setEnv("PROGRAMDATA", m_root.filePath("programdata"));
        QSignalSpy entries(&service, &ServerProcessService::logEntriesAdded);
        QCoro::waitFor(service.startServer());
        QCOMPARE(service.status(), ServerStatus::running);
        QVERIFY(rec.find("⚠️ Log file not found: " + logFile()));
        QVERIFY(service.isMonitoring());

        killServers();
        QTRY_COMPARE(service.status(), ServerStatus::stopped);
        QCOMPARE(messages(entries).last(), "Server is not running");
        QVERIFY(!service.isMonitoring());
    }

    // The port the window shows may already be the next one (a port change
    // stops the server before starting it on the new port): the stop request
    // still goes where the server listens, for a server started here as for
    // one found running, whose log tells its port.
    void theStopReachesTheServerWhereItListens_data() {
        QTest::addColumn<bool>("foundRunning");
        QTest::newRow("started here") << false;
        QTest::newRow("found running") << true;
    }
    void theStopReachesTheServerWhereItListens() {
        QFETCH(bool, foundRunning);
        installServer();
        LoggerService logger;
        ServerProcessService service(logger);
        service.setOptions(fastOptions());
        QSignalSpy status(&service, &ServerProcessService::statusChanged);
        if (foundRunning) {
            startServerElsewhere();
            QTRY_VERIFY_WITH_TIMEOUT(readAll(logFile()).contains(QStringLiteral("Listening on port %1").arg(m_port)), 5000);
            QCoro::waitFor(service.init());
        } else {
            service.setPort(m_port);
            QCoro::waitFor(service.startServer());
        }
        QCOMPARE(service.status(), ServerStatus::running);

        const int next = freePort();
        service.setPort(next);
        setServerConfigPort(next);
        status.clear();
        QCoro::waitFor(service.stopServer());
        QCOMPARE(statuses(status), (QList<ServerStatus>{ServerStatus::stopping, ServerStatus::stopped}));
        QVERIFY(!serverRuns());

        // The next start is a new server on the new port, not the old one found again.
        QSignalSpy entries(&service, &ServerProcessService::logEntriesAdded);
        QCoro::waitFor(service.startServer());
        QVERIFY(!messages(entries).contains("Server already running externally"));
        QTRY_VERIFY_WITH_TIMEOUT(messages(entries).contains(QStringLiteral("Listening on port %1").arg(next)), 5000);
    }

    // A server still there after the stop request (here: the request cannot
    // reach it) is not reported stopped; it stays running and watched.
    void aServerThatOutlivesTheStopRequestStaysRunning() {
        installServer();
        setEnv("PROGRAMDATA", m_root.filePath("programdata"));  // no log announces its port
        startServerElsewhere();
        LoggerService logger;
        testing::LogRecorder rec(logger);
        ServerProcessService service(logger);
        StandaloneServerOptions options = fastOptions();
        options.stopWait = 200ms;
        service.setOptions(options);
        const int closed = freePort();
        service.setPort(closed);
        QCoro::waitFor(service.init());
        QSignalSpy status(&service, &ServerProcessService::statusChanged);
        QSignalSpy entries(&service, &ServerProcessService::logEntriesAdded);

        QCoro::waitFor(service.stopServer());
        QCOMPARE(statuses(status), (QList<ServerStatus>{ServerStatus::stopping, ServerStatus::running}));
        QCOMPARE(messages(entries),
                 (QStringList{"Stopping server...", "Server is still running after the stop request"}));
        QVERIFY(rec.findStartingWith("⚠️ Could not send stop command: "));
        QVERIFY(rec.find(QStringLiteral("⚠️ Server is still running after the stop request to port %1").arg(closed)));
        QVERIFY(service.isMonitoring());
        QVERIFY(serverRuns());

        killServers();
        QTRY_COMPARE(service.status(), ServerStatus::stopped);
    }

    // Stop pressed while a start still waits (for the log file, or for
    // systemd): the start leaves the stopped server alone.
    void aStopDuringTheStartWaitIsFinal_data() {
        QTest::addColumn<bool>("viaSystemd");
        QTest::newRow("detached") << false;
        QTest::newRow("systemd") << true;
    }
    void aStopDuringTheStartWaitIsFinal() {
        QFETCH(bool, viaSystemd);
        installServer();
        StandaloneServerOptions options = fastOptions();
        options.logFileGrace = 60s;
        if (viaSystemd) {
            installFakes(QStringLiteral("[ \"$*\" = 'systemctl start nrvn-server' ] && '%1/nrvn-server' >/dev/null 2>&1 &\n")
                             .arg(appDir()));
            writeFile(m_root.filePath("units/nrvn-server.service"), "[Unit]\n");
        } else {
            setEnv("PROGRAMDATA", m_root.filePath("programdata"));  // no log file appears
        }
        LoggerService logger;
        ServerProcessService service(logger);
        service.setOptions(options);
        service.setPort(m_port);
        QSignalSpy entries(&service, &ServerProcessService::logEntriesAdded);
        bool startEnded = false;
        auto start = [&]() -> QCoro::Task<> {
            co_await service.startServer();
            startEnded = true;
        }();
        QTRY_VERIFY_WITH_TIMEOUT(serverRuns(), 5000);
        QVERIFY(!startEnded);

        QCoro::waitFor(service.stopServer());
        QCOMPARE(service.status(), ServerStatus::stopped);
        QTRY_VERIFY_WITH_TIMEOUT(startEnded, 5000);
        QCOMPARE(service.status(), ServerStatus::stopped);
        QVERIFY(!service.isMonitoring());
        QCOMPARE(messages(entries).last(), "Server stopped");
        QVERIFY(!serverRuns());
    }

    // Leaving the application leaves the standalone server serving.
    void leavingTheApplicationLeavesTheServerRunning() {
        installServer();
        LoggerService logger;
        ServerProcessService service(logger);
        service.setOptions(fastOptions());
        service.setPort(m_port);
        QCoro::waitFor(service.startServer());
        QCOMPARE(service.status(), ServerStatus::running);
        QSignalSpy entries(&service, &ServerProcessService::logEntriesAdded);

        service.leaveServerRunning();
        QCoro::waitFor(service.dispose());
        QVERIFY(entries.isEmpty());
        QVERIFY(!service.isMonitoring());
        QVERIFY(serverRuns());
        QVERIFY(!readAll(logFile()).contains("Stop requested via TCP"));
    }
};

QTEST_GUILESS_MAIN(ServerProcessServiceTest)
#include "server_process_service_test.moc"
