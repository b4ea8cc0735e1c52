/*
 * Tests CommandService by putting a recording dbus-send first on PATH and reading back the
 * arguments it was started with. init writes the fake and a fresh temporary tree, and cleanup
 * restores PATH and deletes that tree. Single tests overwrite the fake to block, fail or vanish.
 * Each test then compares the recorded calls, the lines LogRecorder caught and the actionReported
 * signals.
 */
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include "log_recorder.h"
#include "services/command_service.h"
#include "services/logger_service.h"

using namespace nrvn;

namespace {

const QString kTag = QStringLiteral("CommandService");

// Gives the expected dbus-send argument list for one login manager method. For example, "PowerOff"
// yields "org.freedesktop.login1.Manager.PowerOff" followed by "boolean:true".
QStringList loginManagerCall(const QString& method) {
    return {"--system",
            "--print-reply",
            "--dest=org.freedesktop.login1",
            "/org/freedesktop/login1",
            "org.freedesktop.login1.Manager." + method,
            "boolean:true"};
}

}  // namespace

// A recording "dbus-send" stands first on PATH: every start writes its
// arguments, one per line, into a file of its own.
class CommandServiceTest : public QObject {
    Q_OBJECT
private slots:
    // PATH is saved before it is changed so cleanup can put it back. A new m_root per test means
    // every test starts with empty bin and calls directories.
    void init() {
        m_savedPath = qgetenv("PATH");
        m_root.emplace();
        QVERIFY(m_root->isValid());
        QVERIFY(QDir(m_root->path()).mkpath("bin"));
        QVERIFY(QDir(m_root->path()).mkpath("calls"));
        QFile fake(binDir() + "/dbus-send");
        QVERIFY(fake.open(QIODevice::WriteOnly));
        // $$ is the script's process id, so parallel starts write separate files. Writing to .tmp
        // and then renaming means calls() never reads a half-written list.
        fake.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1/calls/'$$.tmp && mv '%1/calls/'$$.tmp "
                                  "'%1/calls/'$$\n")
                       .arg(m_root->path())
                       .toUtf8());
        fake.close();
        // Without the owner execute bit, the PATH lookup would skip the fake.
        QVERIFY(fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("PATH", (binDir() + ":" + m_savedPath).toUtf8());
    }
    void cleanup() {
        qputenv("PATH", m_savedPath);
        m_root.reset();
    }

    // Each row names the action passed to run, the login manager method it must call, and the one
    // warning it must log.
    void eachActionCallsTheLoginManager_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("announcement");
        QTest::newRow("shutdown") << "shutdown" << "PowerOff" << "⏻ Executing SHUTDOWN";
        QTest::newRow("restart") << "restart" << "Reboot" << "🔄 Executing RESTART";
        QTest::newRow("sleep") << "sleep" << "Suspend" << "😴 Executing SLEEP";
    }
    void eachActionCallsTheLoginManager() {
        QFETCH(QString, action);
        QFETCH(QString, method);
        QFETCH(QString, announcement);
        LoggerService logger;
        testing::LogRecorder rec(logger);
        CommandService service(logger);

        // A true result only means the process was started. The fake may still be writing, so the
        // call count is polled.
        QVERIFY(QCoro::waitFor(run(service, action)));

        QTRY_COMPARE(calls().size(), 1);
        QCOMPARE(calls().first(), loginManagerCall(method));
        QCOMPARE(rec.lines.size(), 1);
        QCOMPARE(rec.lines[0].message, announcement);
        QCOMPARE(rec.lines[0].tag, kTag);
        QCOMPARE(rec.lines[0].level, LogLevel::warning);
    }

    void callsRunOneAtATimeAndARepeatedRequestStartsNothing() {
        // This dbus-send records its call, notes when another one runs beside
        // it, and runs until the test lets it end.
        QFile fake(binDir() + "/dbus-send");
        QVERIFY(fake.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // mkdir of 'running' fails while another copy holds it, and that leaves an 'overlap' file.
        // The copy removes 'running' only after 'release' exists.
        fake.write(QStringLiteral("#!/bin/sh\nmkdir '%1/running' || touch '%1/overlap'\n"
                                  "printf '%s\\n' \"$@\" > '%1/calls/'$$.tmp && mv '%1/calls/'$$.tmp '%1/calls/'$$\n"
                                  "while [ ! -e '%1/release' ]; do sleep 0.02; done\nrmdir '%1/running'\n")
                       .arg(m_root->path())
                       .toUtf8());
        fake.close();
        LoggerService logger;
        testing::LogRecorder rec(logger);
        CommandService service(logger);
        QSignalSpy reported(&service, &CommandService::actionReported);

        // While the blocked shutdown runs, repeats of it return false. A second sleep request also
        // returns false, and each action's busy line is logged once.
        QVERIFY(QCoro::waitFor(service.executeShutdown()));
        // The same action again starts nothing, and is said once.
        QVERIFY(!QCoro::waitFor(service.executeShutdown()));
        QVERIFY(!QCoro::waitFor(service.executeShutdown()));
        // Another action waits for its turn; asked for twice, it runs once.
        auto sleep = service.executeSleep();
        QVERIFY(!QCoro::waitFor(service.executeSleep()));
        // Only the shutdown call is recorded while the fake waits for 'release'.
        QTRY_COMPARE(calls().size(), 1);
        const QStringList busy = {"⏳ SHUTDOWN was already asked for: further requests start nothing until it has run",
                                  "⏳ SLEEP was already asked for: further requests start nothing until it has run"};
        QCOMPARE(rec.messages(), QStringList({"⏻ Executing SHUTDOWN", busy[0], busy[1]}));
        QCOMPARE(reported.size(), 2);

        // Creating 'release' lets the blocked fake end. Only then can the held sleep task finish
        // true, and its call be recorded after PowerOff.
        QVERIFY(QFile(m_root->path() + "/release").open(QIODevice::WriteOnly));
        QVERIFY(QCoro::waitFor(std::move(sleep)));
        QTRY_COMPARE(calls().size(), 2);
        QTRY_VERIFY(!service.underWay());
        QCOMPARE(calls(), QList<QStringList>({loginManagerCall("PowerOff"), loginManagerCall("Suspend")}));
        QCOMPARE(rec.messages().last(), "😴 Executing SLEEP");
        // 'overlap' would exist if sleep's dbus-send had started before shutdown's copy removed
        // 'running'.
        QVERIFY2(!QFile::exists(m_root->path() + "/overlap"), "two calls ran at once");
    }

    void missingDbusSendFailsWithTheReason() {
        QTemporaryDir emptyDir;
        // An empty directory as PATH means dbus-send cannot be found at all; cleanup restores the
        // saved PATH.
        qputenv("PATH", emptyDir.path().toUtf8());
        LoggerService logger;
        testing::LogRecorder rec(logger);
        CommandService service(logger);

        QSignalSpy reported(&service, &CommandService::actionReported);

        // The result is false, and two lines are logged: the announcement, then the error, whose
        // text is also emitted once through actionReported.
        QVERIFY(!QCoro::waitFor(service.executeSleep()));

        QCOMPARE(rec.lines.size(), 2);
        QCOMPARE(reported.size(), 1);
        QCOMPARE(reported.first().first().toString(), rec.lines[1].message);
        QCOMPARE(rec.lines[0].message, "😴 Executing SLEEP");
        QVERIFY2(rec.lines[1].message.startsWith("❌ Error executing sleep: "), qPrintable(rec.lines[1].message));
        QVERIFY(rec.lines[1].message.contains("dbus-send"));
        QCOMPARE(rec.lines[1].tag, kTag);
        QCOMPARE(rec.lines[1].level, LogLevel::error);
    }

    void aRefusalIsReportedWithItsReasonAfterTheStart_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("message");
        // The reason's newline is expected back as the two characters backslash and n, so the
        // forged "[POWER]" text stays inside one log line. With no output at all, the exit status
        // becomes the reason.
        QTest::newRow("reason on standard error")
            << "echo 'Error org.freedesktop.DBus.Error.AccessDenied: Access denied\n[POWER] forged' >&2; exit 1"
            << "⚠️ The system refused to power off: Error org.freedesktop.DBus.Error.AccessDenied: Access "
               "denied\\n[POWER] forged";
        QTest::newRow("silent failure") << "exit 3" << "⚠️ The system refused to power off: exit status 3";
    }
    void aRefusalIsReportedWithItsReasonAfterTheStart() {
        QFETCH(QString, script);
        QFETCH(QString, message);
        QFile fake(binDir() + "/dbus-send");
        QVERIFY(fake.open(QIODevice::WriteOnly | QIODevice::Truncate));
        fake.write(("#!/bin/sh\n" + script + "\n").toUtf8());
        fake.close();
        LoggerService logger;
        testing::LogRecorder rec(logger);
        CommandService service(logger);
        QSignalSpy refused(&service, &CommandService::actionReported);

        // The start alone decides the result. The refusal comes later, so the spy is polled.
        QVERIFY2(QCoro::waitFor(service.executeShutdown()), "started is all the result says");

        QTRY_COMPARE(refused.size(), 1);
        QCOMPARE(refused.first().first().toString(), message);
        QCOMPARE(rec.lines.size(), 2);
        QCOMPARE(rec.lines[1].message, message);
        QCOMPARE(rec.lines[1].tag, kTag);
        QCOMPARE(rec.lines[1].level, LogLevel::error);
    }

    void initReportsSuccess() {
        LoggerService logger;
        testing::LogRecorder rec(logger);
        CommandService service(logger);
        // init logs one success line and starts no dbus-send.
        QCoro::waitFor(service.init());
        QCOMPARE(rec.lines.size(), 1);
        QCOMPARE(rec.lines[0].message, "✅ CommandService initialized");
        QCOMPARE(rec.lines[0].level, LogLevel::success);
        QCOMPARE(rec.lines[0].tag, kTag);
        QVERIFY(calls().isEmpty());
    }

private:
    // Any action other than "shutdown" or "restart" falls through to sleep.
    static QCoro::Task<bool> run(CommandService& service, const QString& action) {
        if (action == u"shutdown") return service.executeShutdown();
        if (action == u"restart") return service.executeRestart();
        return service.executeSleep();
    }

    QString binDir() const { return m_root->path() + "/bin"; }

    // The argument lists of every finished fake start.
    QList<QStringList> calls() const {
        QList<QStringList> out;
        const QDir dir(m_root->path() + "/calls");
        // Only names that begin with a digit are read, and .tmp files not yet renamed are skipped,
        // as are unreadable ones. Each file becomes one argument list with empty lines dropped.
        for (const QString& name : dir.entryList({"[0-9]*"}, QDir::Files)) {
            if (name.endsWith(".tmp")) continue;
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly)) continue;
            out.append(QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts));
        }
        return out;
    }

    QByteArray m_savedPath;
    // It is optional so that init can build a new temporary directory and cleanup can destroy it,
    // which removes the tree.
    std::optional<QTemporaryDir> m_root;
};

// The test runs with a QCoreApplication; no GUI is needed.
QTEST_GUILESS_MAIN(CommandServiceTest)
#include "command_service_test.moc"
