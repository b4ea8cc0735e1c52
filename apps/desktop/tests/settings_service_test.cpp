/*
 * Tests SettingsService against a temporary world: init points HOME and NORVANE_APP_DIR into a
 * fresh directory and builds the logger, preferences store and app mode service, and cleanup tears
 * them down in reverse order before the environment and directory go. Each test then builds its
 * own SettingsService over those members and checks what it logs, what lands in the preferences
 * file and what it writes to the server config JSON under HOME. Coroutines are run to completion
 * with QCoro::waitFor.
 */
#include <stdexcept>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include "core/app_mode_service.h"
#include "log_recorder.h"
#include "scoped_env.h"
#include "services/logger_service.h"
#include "services/preferences_store.h"
#include "services/settings_service.h"

using namespace nrvn;
using nrvn::testing::LogRecorder;
using nrvn::testing::ScopedEnv;

namespace {

// A missing or unreadable file reads as empty bytes rather than failing.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& content) {
    // Creates parent directories first, so tests can write into home/.norvane before anything else
    // has made it.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A failed open records a test failure and returns from this helper only; the caller keeps
    // running.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

ino_t inode(const QString& path) {
    struct stat st {};
    // Zero stands for a missing file; comparing inodes shows whether the preferences file was
    // replaced by a new one or left alone.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// QCoro::waitFor does not pass a task's exception on, so a coroutine catches it.
QCoro::Task<QString> invalidArgumentOf(QCoro::Task<bool> task) {
    try {
        co_await task;
    } catch (const std::invalid_argument& e) {
        co_return QString::fromUtf8(e.what());
    }
    // An empty string means the task finished without throwing invalid_argument.
    co_return QString();
}

}  // namespace

// One temporary world: HOME, application directory and preferences file.
class SettingsServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<ScopedEnv> m_env;
    std::unique_ptr<LoggerService> m_logger;
    std::unique_ptr<PreferencesStore> m_store;
    std::unique_ptr<AppModeService> m_appMode;

    // Both paths sit under the temporary root, and with HOME set in init, configPath is where the
    // service is expected to write.
    QString configPath() const { return m_root->filePath("home/.norvane/server_config.json"); }
    QString prefsPath() const { return m_root->filePath("prefs/preferences.ini"); }

    // Standalone mode needs both the marker file and the server binary in the app directory before
    // AppModeService::init reads them; a failing QVERIFY here ends only this helper.
    void makeStandalone() {
        writeAll(m_root->filePath("app/standalone.mode"), {});
        writeAll(m_root->filePath("app/nrvn-server"), {});
        QCoro::waitFor(m_appMode->init());
        QVERIFY(m_appMode->isStandalone());
    }

private slots:
    void init() {
        m_root = std::make_unique<QTemporaryDir>();
        QDir().mkpath(m_root->filePath("app"));
        m_env = std::make_unique<ScopedEnv>();
        m_env->set("HOME", QFile::encodeName(m_root->filePath("home")));
        m_env->set("NORVANE_APP_DIR", QFile::encodeName(m_root->filePath("app")));
        m_logger = std::make_unique<LoggerService>();
        m_store = std::make_unique<PreferencesStore>(prefsPath());
        m_appMode = std::make_unique<AppModeService>(*m_logger);
    }
    void cleanup() {
        // Reverse of construction: the services that reference the logger go before it, and HOME
        // is restored before the directory is deleted.
        m_appMode.reset();
        m_store.reset();
        m_logger.reset();
        m_env.reset();
        m_root.reset();
    }

    void initLogsOneSuccessLine() {
        LogRecorder log(*m_logger);
        SettingsService settings(*m_logger, *m_store, *m_appMode);
        QCoro::waitFor(settings.init());
        QCOMPARE(log.messages(), QStringList{"✅ SettingsService initialized"});
        QCOMPARE(log.lines[0].tag, QString("SettingsService"));
        QCOMPARE(log.lines[0].level, LogLevel::success);
    }

    void setPortStoresLogsAndWritesTheConfigOnlyWhenStandalone_data() {
        QTest::addColumn<bool>("standalone");
        QTest::addColumn<int>("stored");  // 0: absent
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("changed");

        // Each row gives the mode, the port already in the store (0 for none), the requested port,
        // and whether setPort should count as a change.
        QTest::newRow("embedded, new port") << false << 0 << 9000 << true;
        QTest::newRow("standalone, new port") << true << 0 << 9000 << true;
        QTest::newRow("standalone, upper bound") << true << 9000 << 65535 << true;
        QTest::newRow("standalone, lower bound") << true << 9000 << 1 << true;
        QTest::newRow("standalone, same port") << true << 9000 << 9000 << false;
        // 8081 equals the port reported when nothing is stored, so asking for it is no change and
        // leaves the key absent.
        QTest::newRow("standalone, default port while absent") << true << 0 << 8081 << false;
        QTest::newRow("embedded, same port") << false << 9000 << 9000 << false;
    }
    void setPortStoresLogsAndWritesTheConfigOnlyWhenStandalone() {
        QFETCH(bool, standalone);
        QFETCH(int, stored);
        QFETCH(int, port);
        QFETCH(bool, changed);

        if (standalone) makeStandalone();
        if (stored) QVERIFY(QCoro::waitFor(m_store->setInt("server_port", stored)));
        // A config that disagrees with the store shows whether it was rewritten.
        const QByteArray sentinel = R"({"port":1})";
        writeAll(configPath(), sentinel);
        // Captured before setPort so an unchanged run can prove the preferences file was not
        // rewritten; it is 0 when no store write has happened yet.
        const ino_t prefsInode = inode(prefsPath());

        LogRecorder log(*m_logger);
        SettingsService settings(*m_logger, *m_store, *m_appMode);
        QVERIFY(QCoro::waitFor(settings.setPort(port)));

        // Worked case: the row "standalone, same port" has stored 9000, port 9000 and changed
        // false, so the expected port is the stored 9000; with nothing stored it falls back to
        // 8081.
        QCOMPARE(settings.port(), changed ? port : (stored ? stored : 8081));
        if (!changed) {
            QVERIFY(log.lines.isEmpty());
            QCOMPARE(readAll(configPath()), sentinel);
            QCOMPARE(m_store->contains("server_port"), stored != 0);
            if (stored) QCOMPARE(inode(prefsPath()), prefsInode);
            return;
        }
        // A fresh store read from disk proves the port reached the file, not just memory.
        QCOMPARE(PreferencesStore(prefsPath()).getInt("server_port"), port);
        QStringList expected{QStringLiteral("🔌 Port changed to: %1").arg(port)};
        if (standalone) expected << QStringLiteral("📋 Server config written: %1").arg(configPath());
        QCOMPARE(log.messages(), expected);
        for (const auto& line : log.lines) {
            QCOMPARE(line.level, LogLevel::info);
            QCOMPARE(line.tag, QString("SettingsService"));
        }
        // Embedded mode must leave the sentinel untouched; standalone replaces it with a file
        // holding only the new port.
        QCOMPARE(readAll(configPath()), standalone ? QStringLiteral("{\"port\":%1}").arg(port).toUtf8() : sentinel);
    }

    void setPortRefusesPortsOutOfRange_data() {
        QTest::addColumn<int>("port");
        QTest::newRow("zero") << 0;
        QTest::newRow("above 65535") << 65536;
        QTest::newRow("negative") << -1;
    }
    void setPortRefusesPortsOutOfRange() {
        QFETCH(int, port);
        makeStandalone();
        LogRecorder log(*m_logger);
        SettingsService settings(*m_logger, *m_store, *m_appMode);

        // Out-of-range ports reject with invalid_argument, log one error line and leave both the
        // store and the config untouched, even in standalone mode.
        QCOMPARE(QCoro::waitFor(invalidArgumentOf(settings.setPort(port))),
                 QString("Port must be between 1 and 65535"));
        QCOMPARE(log.messages(), QStringList{QStringLiteral("❌ Invalid port: %1").arg(port)});
        QCOMPARE(log.lines[0].level, LogLevel::error);
        QCOMPARE(log.lines[0].tag, QString("SettingsService"));
        QVERIFY(!m_store->contains("server_port"));
        QVERIFY(!QFile::exists(configPath()));
    }

    void aRefusedStoreWriteStopsSetPort() {
        makeStandalone();
        // A regular file named blocker makes blocker/preferences.ini unwritable, so setPort
        // resolves to false.
        writeAll(m_root->filePath("blocker"), "a file, not a directory");
        PreferencesStore broken(m_root->filePath("blocker/preferences.ini"));
        LogRecorder log(*m_logger);
        SettingsService settings(*m_logger, broken, *m_appMode);
        QVERIFY(!QCoro::waitFor(settings.setPort(9000)));
        // No log line and no config: a failed store write stops setPort before the change is
        // announced.
        QVERIFY(log.lines.isEmpty());
        QVERIFY(!QFile::exists(configPath()));
    }

    void syncServerConfigReplacesTheWholeFileAtOnce() {
        SettingsService settings(*m_logger, *m_store, *m_appMode);
        // HOME is read when writing, not when the service was made.
        m_env->set("HOME", QFile::encodeName(m_root->filePath("later home")));
        const QString path = m_root->filePath("later home/.norvane/server_config.json");

        LogRecorder log(*m_logger);
        QCoro::waitFor(settings.syncServerConfig());
        QCOMPARE(readAll(path), QByteArray(R"({"port":8081})"));
        // 13 bytes is {"port":8081} with no whitespace or trailing newline.
        QCOMPARE(readAll(path).size(), 13);

        // A reader that opened the old file keeps reading the old content: the
        // new file replaces it by name, so no reader sees a half-written file.
        QVERIFY(QCoro::waitFor(m_store->setInt("server_port", 65535)));
        QFile reader(path);
        QVERIFY(reader.open(QIODevice::ReadOnly));
        QCoro::waitFor(settings.syncServerConfig());
        QCOMPARE(reader.readAll(), QByteArray(R"({"port":8081})"));
        QCOMPARE(readAll(path), QByteArray(R"({"port":65535})"));
        // Only the config remains in the directory, so the replacement leaves no temporary file
        // behind.
        QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden), QStringList{"server_config.json"});

        const QString written = QStringLiteral("📋 Server config written: %1").arg(path);
        QCOMPARE(log.messages(), (QStringList{written, written}));
    }

    void writingThePortKeepsEveryOtherMember_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("trusted phones and an unknown member")
            << QByteArray(R"({"colour":"red","onlyTrustedPhones":true,"port":9000,)"
                          R"("trustedPhones":[{"address":"192.168.1.30","mac":"aa:bb:cc:dd:ee:ff","name":"Pixel"}]})")
            << QByteArray(R"({"colour":"red","onlyTrustedPhones":true,"port":8081,)"
                          R"("trustedPhones":[{"address":"192.168.1.30","mac":"aa:bb:cc:dd:ee:ff","name":"Pixel"}]})");
        // nrvn-server matches "port" in any case and takes the last one.
        QTest::newRow("the port in another case") << QByteArray(R"({"PORT":9000,"Port":9001,"x":1})")
                                                  << QByteArray(R"({"port":8081,"x":1})");
        // Content that does not parse is replaced by an object holding only the port.
        QTest::newRow("not JSON") << QByteArray("{\"port\":") << QByteArray(R"({"port":8081})");
    }
    void writingThePortKeepsEveryOtherMember() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        writeAll(configPath(), before);
        SettingsService settings(*m_logger, *m_store, *m_appMode);
        QCoro::waitFor(settings.syncServerConfig());
        QCOMPARE(readAll(configPath()), after);
    }

    void aConfigThatCannotBeWrittenOnlyWarns() {
        makeStandalone();
        // HOME as a regular file makes the config directory impossible to create.
        writeAll(m_root->filePath("home"), "HOME is a file");
        LogRecorder log(*m_logger);
        SettingsService settings(*m_logger, *m_store, *m_appMode);

        QVERIFY(QCoro::waitFor(settings.setPort(9000)));
        QCoro::waitFor(settings.syncServerConfig());

        QCOMPARE(settings.port(), 9000);
        // Three lines: the port change, then one warning from the write inside setPort and another
        // from syncServerConfig, while setPort still succeeds.
        QCOMPARE(log.lines.size(), 3);
        QCOMPARE(log.lines[0].message, QString("🔌 Port changed to: 9000"));
        for (int i : {1, 2}) {
            QVERIFY2(log.lines[i].message.startsWith("⚠️ Failed to write server config: "),
                     qPrintable(log.lines[i].message));
            QCOMPARE(log.lines[i].level, LogLevel::warning);
        }
    }

    void migrationPopupFlagDefaultsToFalseAndIsKept() {
        SettingsService settings(*m_logger, *m_store, *m_appMode);
        QVERIFY(!settings.migrationPopupShown());
        QVERIFY(QCoro::waitFor(settings.setMigrationPopupShown()));
        QVERIFY(settings.migrationPopupShown());
        // A new store reading the file shows the flag persisted.
        QCOMPARE(PreferencesStore(prefsPath()).getBool("migration_popup_shown"), true);
    }
};

QTEST_GUILESS_MAIN(SettingsServiceTest)
#include "settings_service_test.moc"
