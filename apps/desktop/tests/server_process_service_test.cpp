// ServerProcessService against the real nrvn-server: a temporary application
// directory holding it, a temporary HOME and runtime directories, fakes of
// pkexec and systemctl first on PATH (pkexec never asks anyone; systemctl
// stands in for systemd with the unit's restart on failure).

#include <algorithm>
#include <cstdio>
#include <csignal>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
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
    o.stopConnectTimeout = 1000ms;
    o.stopRequestLinger = 50ms;
    return o;
}

void writeScript(const QString& path, const QString& body) {
    writeFile(path, ("#!/bin/sh\n" + body).toUtf8());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The first entry with this message that a logEntriesAdded spy recorded.
LogEntryPtr entryNamed(const QSignalSpy& spy, const QString& message) {
    for (const auto& args : spy) {
        for (const LogEntryPtr& entry : args.first().value<LogEntries>()) {
            if (entry->message() == message) return entry;
        }
    }
    return nullptr;
}

// The exit status of a program whose output nobody wants.
int quietly(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    process.waitForFinished();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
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

    void installFakes(const QString& pkexecBody) {
        const QString bin = m_root.filePath("bin");
        writeScript(bin + "/pkexec", QStringLiteral("echo \"pkexec $*\" >> '%1'\n%2").arg(calls(), pkexecBody));
        setEnv("PATH", bin + ":/usr/bin:/bin");
    }

    // systemd for the unit nrvn-server as far as the service needs it: start
    // runs the server with its runtime directory and, like Restart=on-failure,
    // runs it again shortly after it failed; stop ends that; show tells the
    // states. pkexec authorises at once unless the file "refuse" exists.
    void installFakeSystemd() {
        installFakes(QStringLiteral("[ -e '%1' ] && exit 126\nexec \"$@\"\n").arg(m_root.filePath("refuse")));
        const QString bin = m_root.filePath("bin");
        const QString state = m_root.filePath("systemd");
        QDir().mkpath(state);
        writeScript(bin + "/systemctl", QStringLiteral(R"SH(S='%1'
echo "systemctl $*" >> '%2'
case "$1" in
start)
  [ -e "$S/wanted" ] && exit 0
  touch "$S/wanted" "$S/supervising"
  setsid '%3/supervise' </dev/null >/dev/null 2>&1 &
  ;;
stop)
  rm -f "$S/wanted"
  while [ -e "$S/supervising" ]; do
    [ -e "$S/main" ] && kill "$(cat "$S/main")" 2>/dev/null
    sleep 0.05
  done
  ;;
show)
  if [ ! -e "$S/wanted" ]; then printf 'ActiveState=inactive\nSubState=dead\n'
  elif [ -e "$S/restarting" ]; then printf 'ActiveState=activating\nSubState=auto-restart\n'
  else printf 'ActiveState=active\nSubState=running\n'; fi
  ;;
esac
)SH").arg(state, calls(), bin));
        writeScript(bin + "/supervise", QStringLiteral(R"SH(S='%1'
run='%2'
while [ -e "$S/wanted" ]; do
  mkdir -p "$run"
  RUNTIME_DIRECTORY="$run" '%3/nrvn-server' 600 >/dev/null 2>&1 &
  echo $! > "$S/main"
  wait $!
  status=$?
  rm -f "$S/main"
  rm -rf "$run"
  [ $status -eq 0 ] && rm -f "$S/wanted"
  [ -e "$S/wanted" ] || break
  touch "$S/restarting"
  sleep 0.2
  rm -f "$S/restarting"
done
rm -f "$S/supervising"
)SH").arg(state, serviceRun(), appDir()));
        writeFile(m_root.filePath("units/nrvn-server.service"), "[Unit]\n");
    }

    QString serviceRun() const { return m_root.filePath("service-run"); }

    void installServer() {
        QDir().mkpath(appDir());
        QVERIFY(QFile::link(NRVN_SERVER_BIN, appDir() + "/nrvn-server"));
    }

    void killServers() {
        const QStringList pattern = {"-f", "^" + appDir() + "/nrvn-server"};
        // KILL: a frozen server keeps a TERM pending until it is woken.
        quietly("/usr/bin/pkill", QStringList{"-KILL"} + pattern);
        QTRY_VERIFY_WITH_TIMEOUT(quietly("/usr/bin/pgrep", pattern) == 1, 5000);
    }

    bool serverRuns() const {
        return quietly("/usr/bin/pgrep", {"-f", "^" + appDir() + "/nrvn-server"}) == 0;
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
        // Where the servers of this test say who serves where.
        setEnv("XDG_RUNTIME_DIR", m_root.filePath("runtime"));
        setEnv("NORVANE_SERVICE_RUNTIME_DIR", serviceRun());
        QDir().mkpath(m_root.filePath("runtime"));
        writeFile(home() + "/.norvane/server_config.json", QStringLiteral("{\"port\":%1}").arg(m_port).toUtf8());
        installFakes("exit 126\n");
    }

    void cleanup() {
        // The fake systemd first, so that it starts nothing again.
        QFile::remove(m_root.filePath("systemd/wanted"));
        killServers();
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(m_root.filePath("systemd/supervising")), 5000);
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
        // The server's last lines come before the end.
        QCOMPARE(messages(entries).first(), "Stopping server...");
        QCOMPARE(messages(entries).last(), "Server stopped");
        QVERIFY(messages(entries).contains("Stop requested via TCP"));
        QVERIFY(!service.isMonitoring());
        // The stop request really ended it, and it said so in its log.
        QTRY_VERIFY_WITH_TIMEOUT(!serverRuns(), 5000);
        QVERIFY(readAll(logFile()).contains("Stop requested via TCP"));
    }

    void aServerStartedElsewhereIsFoundAtInitAndItsLogReplayed() {
        installServer();
        writeFile(logFile(), "2026/12/15 08:00:00 [STATUS] Check from 10.0.0.9\n");
        qint64 pid = 0;
        QVERIFY(QProcess::startDetached(appDir() + "/nrvn-server", {}, appDir(), &pid));
        QTRY_VERIFY_WITH_TIMEOUT(serverRuns(), 5000);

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
        // The first tick replays the file's newest lines, earlier runs' included,
        // each at the time the server wrote it.
        QTRY_VERIFY_WITH_TIMEOUT(messages(entries).contains("[STATUS] Check from 10.0.0.9"), 5000);
        QCOMPARE(entryNamed(entries, "[STATUS] Check from 10.0.0.9")->timestamp(),
                 QDateTime(QDate(2026, 12, 15), QTime(8, 0)));

        // A start now finds it running.
        service.setPort(m_port);
        entries.clear();
        QCoro::waitFor(service.startServer());
        QCOMPARE(messages(entries), QStringList{"Server is already running"});
    }

    void startFailures_data() {
        QTest::addColumn<bool>("unitInstalled");
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<ServerStatus>("final");
        QTest::newRow("server missing") << false << false
                                        << QStringList{"Starting server...", "Server not found at: APP/nrvn-server"}
                                        << ServerStatus::error;
        QTest::newRow("systemd start refused")
            << true << true << QStringList{"Starting server...", "Failed to start server via systemd: not authorised"}
            << ServerStatus::error;
        QTest::newRow("systemd start") << true << false
                                       << QStringList{"Starting server...", "Server started via systemd"}
                                       << ServerStatus::running;
    }
    void startFailures() {
        QFETCH(bool, unitInstalled);
        QFETCH(bool, refuse);
        QFETCH(QStringList, entries);
        QFETCH(ServerStatus, final);
        if (final == ServerStatus::running) installServer();
        if (unitInstalled) installFakeSystemd();
        if (refuse) writeFile(m_root.filePath("refuse"), "");
        for (QString& e : entries) e.replace("APP", appDir());

        LoggerService logger;
        testing::LogRecorder rec(logger);
        ServerProcessService service(logger);
        service.setOptions(fastOptions());
        QSignalSpy spy(&service, &ServerProcessService::logEntriesAdded);
        QCoro::waitFor(service.startServer());
        QCOMPARE(messages(spy).join(" | "), entries.join(" | "));
        QCOMPARE(service.status(), final);
        QVERIFY(!service.retrying());
        if (unitInstalled) QVERIFY(readAll(calls()).contains("pkexec systemctl start nrvn-server"));
        if (!unitInstalled) QVERIFY(rec.find("❌ Server not found at " + appDir() + "/nrvn-server"));
        // The service's server says where it is in the service's runtime directory.
        if (final == ServerStatus::running) QVERIFY(ServerProcessService::findServer()->service);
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

    // Without systemctl nobody can say whether systemd retries the service:
    // the server counts as not running, and the window's log says why.
    void withoutSystemctlTheServiceCountsAsNotRunning() {
        writeFile(m_root.filePath("units/nrvn-server.service"), "[Unit]\n");
        setEnv("PATH", m_root.filePath("empty"));
        LoggerService logger;
        testing::LogRecorder rec(logger);
        ServerProcessService service(logger);
        QCOMPARE(QCoro::waitFor(service.checkServerStatus()), false);
        QVERIFY(!service.retrying());
        QVERIFY(rec.findStartingWith("⚠️ Error asking systemd about the service: "));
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

    // A server still there after the stop request (here: frozen, so the
    // kernel takes the request and nothing answers it) is not reported
    // stopped; it stays running and watched.
    void aServerThatOutlivesTheStopRequestStaysRunning() {
        installServer();
        startServerElsewhere();
        QTRY_VERIFY_WITH_TIMEOUT(ServerProcessService::findServer().has_value(), 5000);
        const qint64 pid = ServerProcessService::findServer()->pid;
        LoggerService logger;
        testing::LogRecorder rec(logger);
        ServerProcessService service(logger);
        StandaloneServerOptions options = fastOptions();
        options.stopWait = 200ms;
        service.setOptions(options);
        QCoro::waitFor(service.init());
        QCOMPARE(service.status(), ServerStatus::running);
        QSignalSpy status(&service, &ServerProcessService::statusChanged);
        QSignalSpy entries(&service, &ServerProcessService::logEntriesAdded);

        ::kill(static_cast<pid_t>(pid), SIGSTOP);
        QCoro::waitFor(service.stopServer());
        QCOMPARE(statuses(status), (QList<ServerStatus>{ServerStatus::stopping, ServerStatus::running}));
        QCOMPARE(messages(entries),
                 (QStringList{"Stopping server...", "Server is still running after the stop request"}));
        QVERIFY(rec.find(QStringLiteral("⚠️ Server is still running after the stop request to port %1").arg(m_port)));
        QVERIFY(service.isMonitoring());
        QVERIFY(serverRuns());

        killServers();
        QTRY_COMPARE(service.status(), ServerStatus::stopped);
    }

    // Stop pressed while a start still waits for its server to answer (here
    // a stand-in that never does): the start leaves the stopped server
    // alone, and the stop ends the process the start is waiting for.
    void aStopDuringTheStartWaitIsFinal_data() {
        QTest::addColumn<bool>("viaSystemd");
        QTest::newRow("detached") << false;
        QTest::newRow("systemd") << true;
    }
    void aStopDuringTheStartWaitIsFinal() {
        QFETCH(bool, viaSystemd);
        QDir().mkpath(appDir());
        // Named like the server, and sleeps for as many seconds as it is given arguments.
        QVERIFY(QFile::copy("/bin/sleep", appDir() + "/nrvn-server"));
        if (viaSystemd) installFakeSystemd();
        StandaloneServerOptions options = fastOptions();
        options.startTimeout = 60s;
        LoggerService logger;
        ServerProcessService service(logger);
        service.setOptions(options);
        service.setPort(m_port);
        QSignalSpy entries(&service, &ServerProcessService::logEntriesAdded);
        bool startEnded = false;
        // What the coroutine uses comes in as arguments, which its frame keeps: a lambda's captures live in the
        // closure, a temporary gone by the time the start resumes.
        auto start = [](ServerProcessService& service, bool& ended) -> QCoro::Task<> {
            co_await service.startServer();
            ended = true;
        }(service, startEnded);
        QTRY_VERIFY_WITH_TIMEOUT(serverRuns(), 5000);
        QVERIFY(!startEnded);
        QCOMPARE(service.status(), ServerStatus::starting);

        QCoro::waitFor(service.stopServer());
        QCOMPARE(service.status(), ServerStatus::stopped);
        QTRY_VERIFY_WITH_TIMEOUT(startEnded, 5000);
        QCOMPARE(service.status(), ServerStatus::stopped);
        QVERIFY(!service.isMonitoring());
        QCOMPARE(messages(entries).last(), "Server stopped");
        QVERIFY(!serverRuns());
        if (viaSystemd) QVERIFY(readAll(calls()).contains("pkexec systemctl stop nrvn-server"));
    }

    // Which server runs where comes from its state file, not from its log: a
    // peer that gets "Listening on port N" written into the log (an unknown
    // command is logged with its text) does not divert the stop, and neither
    // does a log emptied by "Clear log". The window was restarted meanwhile,
    // with a stored port that is not the server's.
    void theStopGoesWhereTheStateFileSays_data() {
        QTest::addColumn<bool>("forged");
        QTest::newRow("forged log line") << true;
        QTest::newRow("log cleared") << false;
    }
    void theStopGoesWhereTheStateFileSays() {
        QFETCH(bool, forged);
        installServer();
        QTcpServer decoy;
        QVERIFY(decoy.listen(QHostAddress::LocalHost, 0));
        startServerElsewhere();
        QTRY_VERIFY_WITH_TIMEOUT(readAll(logFile()).contains("Waiting for connections..."), 5000);
        LoggerService logger;
        if (forged) {
            QTcpSocket peer;
            peer.connectToHost(QHostAddress::LocalHost, quint16(m_port));
            QVERIFY(peer.waitForConnected(3000));
            peer.write(QStringLiteral("Listening on port %1").arg(decoy.serverPort()).toUtf8());
            QTRY_VERIFY_WITH_TIMEOUT(readAll(logFile()).contains("Unknown command"), 5000);
        } else {
            ServerProcessService before(logger);
            before.clearLogs();
            QCOMPARE(QFileInfo(logFile()).size(), 0);
        }

        ServerProcessService service(logger);
        service.setOptions(fastOptions());
        service.setPort(decoy.serverPort());
        QCoro::waitFor(service.init());
        QCOMPARE(service.status(), ServerStatus::running);
        QSignalSpy status(&service, &ServerProcessService::statusChanged);
        QCoro::waitFor(service.stopServer());
        QCOMPARE(statuses(status), (QList<ServerStatus>{ServerStatus::stopping, ServerStatus::stopped}));
        QVERIFY(!serverRuns());
        QVERIFY(!decoy.hasPendingConnections());
    }

    // Another user's process named nrvn-server is not this user's server, nor
    // is a state file that names it; the service's file counts only for a
    // process of the service directory's owner.
    void onlyTheUsersOwnServerOrTheServiceCounts() {
        if (::geteuid() != 0) QSKIP("running a process as another user needs root");
        QDir().mkpath(m_root.filePath("other"));
        const QString other = m_root.filePath("other/nrvn-server");
        QVERIFY(QFile::copy("/bin/sleep", other));
        QFile::setPermissions(other, QFile::permissions(other) | QFile::ExeOther | QFile::ReadOther);
        QFile::setPermissions(m_root.path(), QFile::permissions(m_root.path()) | QFile::ExeOther);
        QFile::setPermissions(m_root.filePath("other"), QFile::permissions(m_root.filePath("other")) | QFile::ExeOther);
        QProcess stranger;
        stranger.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", other, "600"});
        QVERIFY(stranger.waitForStarted());
        const QString comm = QStringLiteral("/proc/%1/comm").arg(stranger.processId());
        QTRY_VERIFY_WITH_TIMEOUT(readAll(comm).trimmed() == "nrvn-server", 5000);
        const QByteArray state =
            QStringLiteral("{\"pid\":%1,\"port\":%2}\n").arg(stranger.processId()).arg(m_port).toUtf8();
        writeFile(m_root.filePath("runtime/norvane/nrvn-server.state"), state);
        // A service directory that belongs to someone else than the process.
        writeFile(serviceRun() + "/nrvn-server.state", state);
        QVERIFY(::chown(QFile::encodeName(serviceRun()).constData(), 1, 1) == 0);

        LoggerService logger;
        ServerProcessService service(logger);
        QSignalSpy entries(&service, &ServerProcessService::logEntriesAdded);
        QCOMPARE(QCoro::waitFor(service.checkServerStatus()), false);
        QCOMPARE(service.status(), ServerStatus::stopped);
        QVERIFY(!ServerProcessService::findServer());
        QVERIFY(entries.isEmpty());
        stranger.kill();
        stranger.waitForFinished();
    }

    // A detached start is reported running once the server answers on its
    // port; one that ends first (the port is taken) is an error with the
    // reason the server logged, and never running.
    void aDetachedStartIsRunningOnlyOnceTheServerAnswers() {
        installServer();
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::Any, quint16(m_port)));
        LoggerService logger;
        testing::LogRecorder rec(logger);
        ServerProcessService service(logger);
        service.setOptions(fastOptions());
        service.setPort(m_port);
        QSignalSpy status(&service, &ServerProcessService::statusChanged);
        QSignalSpy entries(&service, &ServerProcessService::logEntriesAdded);
        QCoro::waitFor(service.startServer());
        QCOMPARE(statuses(status), (QList<ServerStatus>{ServerStatus::starting, ServerStatus::error}));
        const QString reason =
            QStringLiteral("failed to listen on 0.0.0.0:%1: Address already in use").arg(m_port);
        QCOMPARE(messages(entries).last(), "Server did not start: " + reason);
        QVERIFY(messages(entries).contains("❌ Server error: " + reason));  // the server's own line
        QVERIFY(rec.find("❌ Server did not start: " + reason));
        QVERIFY(!rec.findStartingWith("✅ Server started"));

        // Free again: the next start is running once the server answers.
        squatter.close();
        status.clear();
        QCoro::waitFor(service.startServer());
        QCOMPARE(statuses(status), (QList<ServerStatus>{ServerStatus::starting, ServerStatus::running}));
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(m_port));
        QVERIFY(probe.waitForConnected(3000));
    }

    // Entries keep the time the server wrote on each line, and a line shown
    // once is not shown again when following starts anew (after a stop and
    // a start).
    void logLinesKeepTheirTimeAndAreShownOnce() {
        installServer();
        writeFile(logFile(), "2020/01/02 03:04:05 [POWER] SHUTDOWN requested by 10.0.0.9\n");
        LoggerService logger;
        ServerProcessService service(logger);
        service.setOptions(fastOptions());
        service.setPort(m_port);
        QSignalSpy entries(&service, &ServerProcessService::logEntriesAdded);
        const QString shutdown = "[POWER] SHUTDOWN requested by 10.0.0.9";
        const QString listening = QStringLiteral("Listening on port %1").arg(m_port);
        for (int run = 1; run <= 2; ++run) {
            QCoro::waitFor(service.startServer());
            QCOMPARE(service.status(), ServerStatus::running);
            QTRY_COMPARE_WITH_TIMEOUT(messages(entries).count(listening), run, 5000);
            QCoro::waitFor(service.stopServer());
            QCOMPARE(service.status(), ServerStatus::stopped);
        }
        QCOMPARE(messages(entries).count(shutdown), 1);
        QCOMPARE(entryNamed(entries, shutdown)->timestamp(), QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
        // The server's own lines carry its time, not the time of reading.
        const QDateTime written = entryNamed(entries, listening)->timestamp();
        QVERIFY(written.secsTo(QDateTime::currentDateTime()) < 60);
        QCOMPARE(written.time().msec(), 0);
    }

    // Under systemd a start on a taken port fails and the unit starts the
    // server again by itself: the window shows the error with the server's
    // reason and that systemd retries. Stopping the retries stops the unit;
    // once the port is free the retried service is found running.
    void aFailedServiceStartIsShownRetrying_data() {
        QTest::addColumn<bool>("stopRetrying");
        QTest::newRow("stop retrying") << true;
        QTest::newRow("port freed") << false;
    }
    void aFailedServiceStartIsShownRetrying() {
        QFETCH(bool, stopRetrying);
        installServer();
        installFakeSystemd();
        auto squatter = std::make_unique<QTcpServer>();
        QVERIFY(squatter->listen(QHostAddress::Any, quint16(m_port)));
        LoggerService logger;
        ServerProcessService service(logger);
        service.setOptions(fastOptions());
        service.setPort(m_port);
        QSignalSpy status(&service, &ServerProcessService::statusChanged);
        QSignalSpy retrying(&service, &ServerProcessService::retryingChanged);
        QSignalSpy entries(&service, &ServerProcessService::logEntriesAdded);
        QCoro::waitFor(service.startServer());
        QCOMPARE(statuses(status), (QList<ServerStatus>{ServerStatus::starting, ServerStatus::error}));
        QVERIFY(service.retrying());
        QCOMPARE(retrying.size(), 1);
        QVERIFY(messages(entries).contains(
            QStringLiteral("Failed to start server via systemd: failed to listen on 0.0.0.0:%1: Address already in use")
                .arg(m_port)));
        QCOMPARE(messages(entries).last(), "systemd starts the server again by itself");
        QVERIFY(service.isMonitoring());

        status.clear();
        if (stopRetrying) {
            QCoro::waitFor(service.stopServer());
            QCOMPARE(statuses(status), (QList<ServerStatus>{ServerStatus::stopping, ServerStatus::stopped}));
            QVERIFY(!service.retrying());
            QVERIFY(readAll(calls()).contains("pkexec systemctl stop nrvn-server"));
            QVERIFY(!QFile::exists(m_root.filePath("systemd/wanted")));
            // Nothing comes back behind the user's back once the port is free.
            squatter.reset();
            QCoro::waitFor(service.checkServerStatus());
            QCOMPARE(service.status(), ServerStatus::stopped);
            QVERIFY(!serverRuns());
        } else {
            squatter.reset();
            QTRY_COMPARE_WITH_TIMEOUT(service.status(), ServerStatus::running, 5000);
            QVERIFY(!service.retrying());
            QVERIFY(ServerProcessService::findServer()->service);
            QVERIFY(messages(entries).contains("Server detected as running"));
        }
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
