/*
 * Tests how AppModeService chooses between embedded and standalone mode from the files around the
 * directory that NORVANE_APP_DIR names. Each row of the table builds a temporary tree of empty
 * files and directories and points the variable at the row's application directory. It then runs
 * init on a new service and compares the mode, the exact log messages, and the level and tag of
 * the lines.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include "core/app_mode_service.h"
#include "log_recorder.h"
#include "scoped_env.h"
#include "services/logger_service.h"

using namespace nrvn;
using nrvn::testing::LogRecorder;
using nrvn::testing::ScopedEnv;

namespace {
// This warning is expected whenever the marker is present but no usable server is found, and the
// service then stays embedded.
const QString kMissingServer =
    QStringLiteral("⚠️ Marker file found but server binary missing, falling back to embedded");
}

class AppModeServiceTest : public QObject {
    Q_OBJECT
private slots:
    void detectsTheModeFromTheApplicationDirectory_data() {
        QTest::addColumn<QString>("appDir");
        // Paths below the temporary root; a trailing "/" makes a directory.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("standalone");
        QTest::addColumn<bool>("warned");

        // Without the marker the service stays embedded even with a server beside it, and without
        // a warning.
        QTest::newRow("no marker, server beside") << "app" << QStringList{"app/nrvn-server"} << false << false;
        QTest::newRow("marker, server beside")
            << "app" << QStringList{"app/standalone.mode", "app/nrvn-server"} << true << false;
        QTest::newRow("marker, server in server/")
            << "app" << QStringList{"app/standalone.mode", "app/server/nrvn-server"} << true << false;
        // The marker alone is not enough, and a directory carrying the server's name does not
        // count as the server.
        QTest::newRow("marker, no server") << "app" << QStringList{"app/standalone.mode"} << false << true;
        QTest::newRow("marker, server name is a directory")
            << "app" << QStringList{"app/standalone.mode", "app/nrvn-server/"} << false << true;
        // For development builds the server is looked up as apps/server/Norvane Server under a
        // code directory above the application directory. Only this row finds it, below root/Code.
        // The next three rows expect the fallback warning: for a deeper code directory, for a name
        // that only begins with "code", and for an application directory that is itself named
        // code.
        QTest::newRow("development build below Code")
            << "Code/norvane/build/desktop"
            << QStringList{"Code/norvane/build/desktop/standalone.mode", "Code/apps/server/Norvane Server"} << true
            << false;
        QTest::newRow("development build, first code directory counts")
            << "dev/code/x/code/build"
            << QStringList{"dev/code/x/code/build/standalone.mode", "dev/code/x/code/apps/server/Norvane Server"}
            << false << true;
        QTest::newRow("development build outside a code directory")
            << "dev/codes/build" << QStringList{"dev/codes/build/standalone.mode", "dev/apps/server/Norvane Server"}
            << false << true;
        QTest::newRow("development build, application directory named code")
            << "code" << QStringList{"code/standalone.mode", "code/apps/server/Norvane Server"} << false << true;
    }
    void detectsTheModeFromTheApplicationDirectory() {
        QFETCH(QString, appDir);
        QFETCH(QStringList, files);
        QFETCH(bool, standalone);
        QFETCH(bool, warned);

        // Every row gets its own tree under a fresh temporary directory.
        QTemporaryDir root;
        for (const QString& file : files) {
            const QString path = root.filePath(file);
            // A trailing slash in a row's path is created as a directory instead of an empty file.
            if (file.endsWith('/')) {
                QVERIFY(QDir().mkpath(path));
                continue;
            }
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // The application directory is created even when no file of the row lies inside it.
        QVERIFY(QDir().mkpath(root.filePath(appDir)));
        ScopedEnv env;
        env.set("NORVANE_APP_DIR", QFile::encodeName(root.filePath(appDir)));

        LoggerService logger;
        LogRecorder log(logger);
        AppModeService service(logger);
        // Before init the service reports embedded, whatever the files say.
        QCOMPARE(nameOf(service.mode()), QString("embedded"));
        QCoro::waitFor(service.init());

        QCOMPARE(service.isStandalone(), standalone);
        QCOMPARE(nameOf(service.mode()), QString(standalone ? "standalone" : "embedded"));
        QStringList expected;
        if (warned) expected << kMissingServer;
        // The initialized message is always last, and it follows the warning when there is one.
        expected
            << QStringLiteral("✅ AppModeService initialized (mode: %1)").arg(standalone ? "standalone" : "embedded");
        QCOMPARE(log.messages(), expected);
        QCOMPARE(log.lines.last().level, LogLevel::success);
        QCOMPARE(log.lines.last().tag, QString("AppModeService"));
        // The warning, when present, is the first line and is logged at warning level.
        if (warned) QCOMPARE(log.lines.first().level, LogLevel::warning);
    }
};

QTEST_GUILESS_MAIN(AppModeServiceTest)
#include "app_mode_service_test.moc"
