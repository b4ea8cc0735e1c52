/*
 * Checks AppPaths' three roots that the environment can override, and the path of the running
 * executable. Each row names one environment variable and the fallback expected when it is unset
 * or empty. A value that is set must come back unchanged.
 */
#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>

#include "config/app_paths.h"
#include "scoped_env.h"

using namespace nrvn;
using nrvn::testing::ScopedEnv;

class AppPathsTest : public QObject {
    Q_OBJECT
private slots:
    void rootsComeFromTheEnvironmentOrTheSystem_data() {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QString>("fallback");
        // The fallback for the application directory is the folder of the running program with
        // symbolic links resolved.
        const QString exeDir = QFileInfo(QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath()).path();
        QTest::newRow("application dir") << QByteArray("NORVANE_APP_DIR") << exeDir;
        QTest::newRow("unit dir") << QByteArray("NORVANE_SYSTEMD_UNIT_DIR") << "/etc/systemd/system";
        QTest::newRow("installed executable")
            << QByteArray("NORVANE_INSTALLED_EXECUTABLE") << "/usr/bin/norvane-desktop";
    }
    void rootsComeFromTheEnvironmentOrTheSystem() {
        QFETCH(QByteArray, variable);
        QFETCH(QString, fallback);
        // Maps the row's variable to the accessor it governs. The last branch covers
        // NORVANE_INSTALLED_EXECUTABLE.
        const auto current = [&] {
            if (variable == "NORVANE_APP_DIR") return AppPaths::applicationDir();
            if (variable == "NORVANE_SYSTEMD_UNIT_DIR") return AppPaths::systemdUnitDir();
            return AppPaths::installedExecutable();
        };
        ScopedEnv env;
        env.set(variable, std::nullopt);
        QCOMPARE(current(), fallback);
        // An empty value counts as unset and gives the fallback.
        env.set(variable, QByteArray());
        QCOMPARE(current(), fallback);
        // A blank in the value is kept as it is, with no splitting or quoting.
        env.set(variable, "/tmp/some where");
        QCOMPARE(current(), QString("/tmp/some where"));
    }

    void executablePathIsTheRunningProgram() {
        QCOMPARE(AppPaths::executablePath(), QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
        // The canonical path must point at a file that can be executed, not at a link.
        QVERIFY(QFileInfo(AppPaths::executablePath()).isExecutable());
    }
};

QTEST_GUILESS_MAIN(AppPathsTest)
#include "app_paths_test.moc"
