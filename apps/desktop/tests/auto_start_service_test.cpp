/*
 * Tests AutoStartService in embedded and standalone mode inside one temporary tree. HOME, the
 * systemd unit directory, the installed executable, TMPDIR and a bin folder placed first on PATH
 * all point into that tree. In embedded mode, start at login is a desktop entry in the home's
 * autostart folder. In standalone mode there is also a system service, installed by pkexec running
 * the package's helper; both are shell-script fakes that record into the log folder. init builds a
 * fresh tree and fresh services for every test and cleanup destroys them, and tests compare
 * written files, log lines, preferences and fake calls.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include "config/app_paths.h"
#include "core/app_mode_service.h"
#include "log_recorder.h"
#include "scoped_env.h"
#include "services/auto_start_service.h"
#include "services/logger_service.h"
#include "services/preferences_store.h"

using namespace nrvn;
using nrvn::testing::LogRecorder;
using nrvn::testing::ScopedEnv;

namespace {

// Several tests expect this message last, even after a failed enable.
const QString kEnabled = QStringLiteral("🚀 Auto-start enabled");
// This message is logged after the helper has installed the service.
const QString kServiceCreated = QStringLiteral("✅ Linux systemd service created");
// A missing or unreadable file reads as empty, so comparing with an empty string also checks that
// the file is absent.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Parent folders are created first, and that result is not checked. executable adds the run bit
// for owner, group and others, which the fake scripts need.
bool writeFile(const QString& path, const QByteArray& content, bool executable = false) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) return false;
    if (executable) file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    return true;
}

struct ToolRun {
    int exitCode = -1;
    QString output;
};

// Runs a real tool with stdout and stderr merged, waiting up to 60 seconds. A timeout yields -1
// with the process error as output, and a crash yields -1 with whatever was printed.
ToolRun runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) return {-1, program + ": " + process.errorString()};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

// This is the exact entry the service is expected to write: these fields in this order, ending
// with a line break, with only the Exec line varying.
QString entry(const QString& execLine) {
    return "[Desktop Entry]\nType=Application\nName=Norvane Desktop\n" + execLine +
           "\nHidden=false\nNoDisplay=false\nX-GNOME-Autostart-enabled=true\n";
}

// The first lines of every unit that older versions wrote themselves.
const QString kOlderUnit = "[Unit]\nDescription=Norvane Server\nAfter=network.target\n\n[Service]\nType=simple\n"
                           "Environment=\"HOME=/home/someone\"\nExecStart=/usr/lib/norvane/nrvn-server\n";

// The drop-in marks the service as installed for one user. The fake helper writes it with
// PKEXEC_UID, while tests write it directly from getuid, adding an offset to stand for another
// user.
QString dropInFor(uid_t uid) {
    return QStringLiteral("[Service]\nEnvironment=NRVN_USER_ID=%1\n").arg(uid);
}

}  // namespace

// Every root points into one temporary tree; the system programs on PATH are
// recording fakes, so nothing here reaches the real system.
Q_DECLARE_METATYPE(std::optional<bool>)

class AutoStartServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    // Each member is made in init and reset in cleanup, so every test starts with a new tree,
    // environment, log, store and mode service.
    std::unique_ptr<ScopedEnv> m_env;
    std::unique_ptr<LoggerService> m_logger;
    std::unique_ptr<LogRecorder> m_log;
    std::unique_ptr<PreferencesStore> m_store;
    std::unique_ptr<AppModeService> m_appMode;

    QString path(const QString& relative) const { return m_root->filePath(relative); }
    QString entryPath() const { return path("home/.config/autostart/norvane-desktop.desktop"); }
    QString unitPath() const { return path("units/nrvn-server.service"); }
    QString dropInPath() const { return path("units/nrvn-server.service.d/norvane-user.conf"); }
    // The helper is looked up inside the application directory, which setAppDir places in the
    // tree.
    QString helperPath() const { return AppPaths::applicationDir() + "/norvane-install-service"; }
    // init names an installed executable without creating the file, so the expected Exec line
    // names the running test program. Tests that create the installed file expect its path
    // instead.
    QString testExecLine() const { return "Exec=" + AppPaths::executablePath() + " --minimized"; }
    // Each fake appends one line per call to log/<name>, so the number of lines is the number of
    // calls.
    QStringList fakeCalls(const QString& name) const {
        return QString::fromUtf8(readAll(path("log/" + name))).split('\n', Qt::SkipEmptyParts);
    }
    // The fake pkexec writes each argument followed by NUL. Splitting at NUL and dropping the
    // empty trailing piece gives back arguments that contain blanks or line breaks intact.
    QStringList pkexecArguments() const {
        QStringList args = QString::fromUtf8(readAll(path("log/pkexec.args"))).split(QChar(0));
        if (!args.isEmpty() && args.last().isEmpty()) args.removeLast();
        return args;
    }

    // Creates the directory and points NORVANE_APP_DIR at it.
    void setAppDir(const QString& relative) {
        QVERIFY(QDir().mkpath(path(relative)));
        m_env->set("NORVANE_APP_DIR", QFile::encodeName(path(relative)));
    }
    // The package's helper, as the fake: writes the drop-in for the user
    // pkexec names and removes an older version's unit, or refuses.
    void makeStandalone(const QString& serverPath) {
        QVERIFY(writeFile(AppPaths::applicationDir() + "/standalone.mode", {}));
        QVERIFY(writeFile(serverPath, "#!/bin/sh\n", true));
        // The fake helper fails with exit 2 when given any argument. When FAKE_HELPER_REFUSE is
        // set, it prints that text to stderr and exits 3.
        QVERIFY(writeFile(helperPath(), R"(#!/bin/sh
[ "$#" -eq 0 ] || exit 2
if [ -n "$FAKE_HELPER_REFUSE" ]; then echo "$FAKE_HELPER_REFUSE" >&2; exit 3; fi
rm -f "$NORVANE_SYSTEMD_UNIT_DIR/nrvn-server.service"
mkdir -p "$NORVANE_SYSTEMD_UNIT_DIR/nrvn-server.service.d"
printf '[Service]\nEnvironment=NRVN_USER_ID=%s\n' "$PKEXEC_UID" > "$NORVANE_SYSTEMD_UNIT_DIR/nrvn-server.service.d/norvane-user.conf"
)",
                          true));
        // The mode is detected here, once, so only tests that call makeStandalone see a standalone
        // service.
        QCoro::waitFor(m_appMode->init());
        QVERIFY(m_appMode->isStandalone());
    }

    // Only pkexec is faked by this method. Its exit code 127 and its two stderr lines on refusal
    // form the expected warning in standaloneEnableReportsAFailedInstall.
    void writeFakes() {
        // pkexec: records its arguments, then runs the command as the current
        // user, naming them as pkexec does, or refuses like a dismissed prompt.
        QVERIFY(writeFile(path("bin/pkexec"), R"(#!/bin/sh
echo call >> "$FAKE_LOG_DIR/pkexec.calls"
printf '%s\0' "$@" > "$FAKE_LOG_DIR/pkexec.args"
if [ -n "$FAKE_PKEXEC_REFUSE" ]; then
  echo "Error executing command as another user: Not authorized" >&2
  echo "This incident has been reported." >&2
  exit 127
fi
PKEXEC_UID=$(id -u) exec "$@"
)",
                          true));
    }

private slots:
    // Runs before every test. SNAP and SNAP_USER_DATA are cleared so entries go under HOME, and
    // both refusal switches start cleared.
    void init() {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        for (const char* dir : {"home", "units", "tmp", "log", "bin"}) QVERIFY(QDir().mkpath(path(dir)));
        writeFakes();
        m_env = std::make_unique<ScopedEnv>();
        m_env->set("HOME", QFile::encodeName(path("home")));
        m_env->set("SNAP", std::nullopt);
        m_env->set("SNAP_USER_DATA", std::nullopt);
        m_env->set("NORVANE_SYSTEMD_UNIT_DIR", QFile::encodeName(path("units")));
        m_env->set("NORVANE_INSTALLED_EXECUTABLE", QFile::encodeName(path("usr/bin/norvane-desktop")));
        m_env->set("TMPDIR", QFile::encodeName(path("tmp")));
        // The fake bin folder comes first on PATH, which the findExecutable check below confirms.
        // Real tools such as desktop-file-validate and gio are still found further along PATH.
        m_env->set("PATH", QFile::encodeName(path("bin")) + ":" + qgetenv("PATH"));
        m_env->set("FAKE_LOG_DIR", QFile::encodeName(path("log")));
        m_env->set("FAKE_PKEXEC_REFUSE", std::nullopt);
        m_env->set("FAKE_HELPER_REFUSE", std::nullopt);
        setAppDir("app");
        QCOMPARE(QStandardPaths::findExecutable("pkexec"), path("bin/pkexec"));

        m_logger = std::make_unique<LoggerService>();
        m_log = std::make_unique<LogRecorder>(*m_logger);
        // Preferences live inside the tree as well, so a value stored by one test is gone in the
        // next.
        m_store = std::make_unique<PreferencesStore>(path("prefs/preferences.ini"));
        // The mode service is not initialised here, so it stays embedded unless makeStandalone
        // runs its init.
        m_appMode = std::make_unique<AppModeService>(*m_logger);
    }
    // Services and the recorder go before the logger they refer to, and the temporary tree is
    // removed last.
    void cleanup() {
        m_appMode.reset();
        m_store.reset();
        m_log.reset();
        m_logger.reset();
        m_env.reset();
        m_root.reset();
    }

    void embeddedEnableWritesTheLoginEntry() {
        AutoStartService service(*m_logger, *m_appMode, *m_store);
        QVERIFY(QCoro::waitFor(service.enable()));
        QVERIFY(service.autoStartEnabled());
        QCOMPARE(QString::fromUtf8(readAll(entryPath())), entry(testExecLine()));
        QCOMPARE(m_log->messages(), QStringList{kEnabled});
        QCOMPARE(m_log->lines[0].level, LogLevel::success);
        QCOMPARE(m_log->lines[0].tag, QString("AutoStartService"));
        // The written entry must also pass desktop-file-validate, which must be installed for this
        // test.
        const ToolRun check = runTool("desktop-file-validate", {entryPath()});
        QVERIFY2(check.exitCode == 0, qPrintable(check.output));
    }

    void embeddedEnableReportsAnEntryThatCannotBeWritten() {
        // A file named .config makes creating the autostart folder fail. enable then returns false
        // and keeps the reason in entryError.
        QVERIFY(writeFile(path("home/.config"), "a file where the directory should be"));
        AutoStartService service(*m_logger, *m_appMode, *m_store);
        QVERIFY(!QCoro::waitFor(service.enable()));
        QVERIFY(!service.autoStartEnabled());
        const QString why = "cannot create the folder " + path("home/.config/autostart");
        QCOMPARE(service.entryError(), why);
        // The warning names the entry path and the reason, and kEnabled is still logged after it.
        QCOMPARE(m_log->messages(),
                 (QStringList{"⚠️ Could not turn on start at login: " + entryPath() + ": " + why, kEnabled}));
    }

    // The entry is made once by itself; after that the user's choice holds,
    // also one made in the desktop's own start-up settings.
    void startAtLoginFollowsTheUsersChoice_data() {
        QTest::addColumn<bool>("standalone");
        QTest::addColumn<QString>("preference");  // empty: absent
        QTest::addColumn<QString>("existingEntry");  // its Exec line, or empty
        QTest::addColumn<QString>("switchedOffBy");  // the key that switches it off, or empty
        QTest::addColumn<bool>("serverStarts");
        QTest::addColumn<bool>("guiEnabled");
        QTest::addColumn<QString>("entryAfter");  // "current", "untouched" or "none"
        QTest::addColumn<std::optional<bool>>("preferenceAfter");

        // This Exec line stands for an entry written for another program location.
        const QString old = "Exec=/opt/old --minimized";
        // On a first start with no stored preference, the entry is made and true is stored.
        QTest::newRow("embedded, first start") << false << "" << "" << "" << true << true << "current"
                                               << std::optional<bool>(true);
        // A stored false keeps the entry away even though the server then starts.
        QTest::newRow("embedded, turned off in the app") << false << "false" << "" << "" << true << false << "none"
                                                         << std::optional<bool>(false);
        // A stored true without an entry means the entry was removed outside the app, so the
        // preference turns false.
        QTest::newRow("embedded, removed outside the app") << false << "true" << "" << "" << true << false << "none"
                                                           << std::optional<bool>(false);
        // An entry with Hidden=true counts as switched off. The file is left exactly as written
        // and the preference turns false.
        QTest::newRow("embedded, switched off outside the app") << false << "true" << old << "Hidden" << true << false
                                                                << "untouched" << std::optional<bool>(false);
        // Without a stored preference, an entry for another location is rewritten to the current
        // one and counted as wanted.
        QTest::newRow("embedded, entry of an older version") << false << "" << old << "" << false << true << "current"
                                                             << std::optional<bool>(true);
        // The standalone rows have no server start. The same outside removal or switch-off turns
        // the preference false there too.
        QTest::newRow("standalone, removed outside the app") << true << "true" << "" << "" << false << false << "none"
                                                             << std::optional<bool>(false);
        QTest::newRow("standalone, switched off outside the app")
            << true << "true" << old << "X-GNOME-Autostart-enabled" << false << false << "untouched"
            << std::optional<bool>(false);
    }
    void startAtLoginFollowsTheUsersChoice() {
        QFETCH(bool, standalone);
        QFETCH(QString, preference);
        QFETCH(QString, existingEntry);
        QFETCH(QString, switchedOffBy);
        QFETCH(bool, serverStarts);
        QFETCH(bool, guiEnabled);
        QFETCH(QString, entryAfter);
        QFETCH(std::optional<bool>, preferenceAfter);
        if (standalone) makeStandalone(AppPaths::applicationDir() + "/nrvn-server");
        if (!preference.isEmpty())
            QVERIFY(QCoro::waitFor(m_store->setBool("gui_autostart_enabled", preference == "true")));
        // The entry is built from the row's Exec line, and then the key named by switchedOffBy is
        // flipped to its off value.
        QString before = existingEntry.isEmpty() ? QString() : entry(existingEntry);
        before.replace("Hidden=false", switchedOffBy == "Hidden" ? "Hidden=true" : "Hidden=false");
        if (switchedOffBy == "X-GNOME-Autostart-enabled")
            before.replace("X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=false");
        if (!before.isEmpty()) QVERIFY(writeFile(entryPath(), before.toUtf8()));

        AutoStartService service(*m_logger, *m_appMode, *m_store);
        QCoro::waitFor(service.init());
        // A successful start from the window, as the server bloc runs it.
        if (serverStarts && !service.autoStartEnabled()) QCoro::waitFor(service.enable());

        QCOMPARE(service.guiAutoStartEnabled(), guiEnabled);
        // "current" is the entry enable writes for this program, "untouched" is the file as
        // written above, and "none" is an absent file, which reads as empty.
        const QString expected = entryAfter == "current" ? entry(testExecLine())
                                 : entryAfter == "untouched" ? before : QString();
        QCOMPARE(QString::fromUtf8(readAll(entryPath())), expected);
        // The preference is read through a second store opened on the same path, not through
        // m_store.
        QCOMPARE(PreferencesStore(m_store->path()).getBool("gui_autostart_enabled"), preferenceAfter);
    }

    // The installed executable's path decides the Exec line; what the entry
    // says must start exactly that program with exactly "--minimized".
    void execPathsSurviveTheDesktopEntryFormat_data() {
        QTest::addColumn<QString>("installed");  // below the temporary root
        QTest::addColumn<QString>("execValue");  // "{root}" for the temporary root; before " --minimized"
        // GLib looks the program up before it undoes "%%", so it cannot launch such a path.
        QTest::addColumn<bool>("launchable");

        // A plain path is written without quotes.
        QTest::newRow("plain") << "usr/bin/norvane-desktop"
                               << "{root}/usr/bin/norvane-desktop" << true;
        // A blank makes the service wrap the whole path in double quotes.
        QTest::newRow("blank") << "My Apps/norvane-desktop"
                               << "\"{root}/My Apps/norvane-desktop\"" << true;
        // A percent sign is doubled and the path stays unquoted. Only validation runs for this
        // row, not the launch.
        QTest::newRow("percent") << "100%/norvane-desktop"
                                 << "{root}/100%%/norvane-desktop" << false;
        // Dollar and backtick are quoted and escaped with a backslash, which the entry's own
        // string escaping doubles. Each one is therefore preceded by two backslashes in the file.
        QTest::newRow("dollar and backtick") << "a$HOME`b/norvane-desktop"
                                             << "\"{root}/a\\\\$HOME\\\\`b/norvane-desktop\"" << true;
        // A double quote gets the same two backslashes, and a backslash in the path becomes four.
        // The single quote needs no escaping.
        QTest::newRow("quotes and backslash") << "it's \"x\\y\"/norvane-desktop"
                                              << "\"{root}/it's \\\\\"x\\\\\\\\y\\\\\"/norvane-desktop\"" << true;
        // Other shell characters need only the surrounding quotes.
        QTest::newRow("shell characters") << "a;b&c|d(e)*?#~<>/norvane-desktop"
                                          << "\"{root}/a;b&c|d(e)*?#~<>/norvane-desktop\"" << true;
        // Non-ASCII letters are written unquoted, as they are.
        QTest::newRow("non-ASCII") << "Programme/Über/norvane-desktop"
                                   << "{root}/Programme/Über/norvane-desktop" << true;
    }
    void execPathsSurviveTheDesktopEntryFormat() {
        QFETCH(QString, installed);
        QFETCH(QString, execValue);
        QFETCH(bool, launchable);
        const QString program = path(installed);
        // The fake program records $0 and its arguments, one per line, so the launch check sees
        // exactly what was started.
        QVERIFY(writeFile(program, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$FAKE_LOG_DIR/launched\"\n", true));
        m_env->set("NORVANE_INSTALLED_EXECUTABLE", QFile::encodeName(program));

        AutoStartService service(*m_logger, *m_appMode, *m_store);
        QVERIFY(QCoro::waitFor(service.enable()));
        // {root} in the row is replaced by the temporary root.
        const QString expectedValue = QString(execValue).replace("{root}", m_root->path());
        QCOMPARE(QString::fromUtf8(readAll(entryPath())), entry("Exec=" + expectedValue + " --minimized"));

        const ToolRun check = runTool("desktop-file-validate", {entryPath()});
        QVERIFY2(check.exitCode == 0, qPrintable(check.output));
        // Every row is validated, but only rows marked launchable are started.
        if (!launchable) return;
        // GLib's launcher parses Exec as the desktop environment does.
        const ToolRun launch = runTool("gio", {"launch", entryPath()});
        QVERIFY2(launch.exitCode == 0, qPrintable(launch.output));
        // The record appears only after the launched program has run, so the check polls for up to
        // 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("log/launched")), 20000);
        // $0 must be the exact installed path, and the only argument must be --minimized.
        QTRY_COMPARE(QString::fromUtf8(readAll(path("log/launched"))), program + "\n--minimized\n");
    }

    // Under SNAP the entry goes below SNAP_USER_DATA, and Exec starts the snap by name instead of
    // by path. Nothing is written under HOME.
    void snapEntriesGoToTheSnapDataAndRunTheSnap() {
        m_env->set("SNAP", "/snap/norvane-desktop/x1");
        m_env->set("SNAP_USER_DATA", QFile::encodeName(path("snap data")));
        // The installed executable exists here, but the snap command is still the one expected.
        QVERIFY(writeFile(path("usr/bin/norvane-desktop"), "#!/bin/sh\n", true));
        AutoStartService service(*m_logger, *m_appMode, *m_store);
        QVERIFY(QCoro::waitFor(service.enable()));

        const QString snapEntry = path("snap data/.config/autostart/norvane-desktop.desktop");
        QCOMPARE(QString::fromUtf8(readAll(snapEntry)), entry("Exec=snap run norvane-desktop --minimized"));
        QVERIFY(!QFile::exists(path("home/.config")));
        const ToolRun check = runTool("desktop-file-validate", {snapEntry});
        QVERIFY2(check.exitCode == 0, qPrintable(check.output));
    }

    void embeddedInitRepairsAnOutdatedEntry_data() {
        QTest::addColumn<QString>("installed");  // empty: the running executable is the command
        QTest::addColumn<QString>("execLine");   // "{root}" stands for the temporary root
        QTest::addColumn<bool>("rewritten");

        // The line the service would write for the running program is left untouched.
        QTest::newRow("current") << ""
                                 << "" << false;
        // An entry for another location is rewritten.
        QTest::newRow("older installation") << ""
                                            << "Exec=/opt/norvane/norvane-desktop --minimized" << true;
        // The right program without --minimized is rewritten. {exe} is replaced by the running
        // program's path.
        QTest::newRow("no minimized option") << ""
                                             << "Exec={exe}" << true;
        // For an installed path with a blank, the quoted form counts as current.
        QTest::newRow("current, quoted") << "My Apps/norvane-desktop"
                                         << "Exec=\"{root}/My Apps/norvane-desktop\" --minimized" << false;
        // The same path without quotes counts as outdated and is rewritten.
        QTest::newRow("unquoted path with a blank") << "My Apps/norvane-desktop"
                                                    << "Exec={root}/My Apps/norvane-desktop --minimized" << true;
    }
    void embeddedInitRepairsAnOutdatedEntry() {
        QFETCH(QString, installed);
        QFETCH(QString, execLine);
        QFETCH(bool, rewritten);
        if (!installed.isEmpty()) {
            QVERIFY(writeFile(path(installed), "#!/bin/sh\n", true));
            m_env->set("NORVANE_INSTALLED_EXECUTABLE", QFile::encodeName(path(installed)));
        }
        const QString line =
            execLine.isEmpty()
                ? testExecLine()
                : QString(execLine).replace("{root}", m_root->path()).replace("{exe}", AppPaths::executablePath());
        // An extra line shows whether the file was rewritten.
        const QByteArray old = (entry(line) + "Comment=kept\n").toUtf8();
        QVERIFY(writeFile(entryPath(), old));

        AutoStartService service(*m_logger, *m_appMode, *m_store);
        QCoro::waitFor(service.init());

        // In embedded mode an existing entry means auto-start is on, whether it was outdated or
        // not.
        QVERIFY(service.autoStartEnabled());
        QStringList expected;
        if (rewritten) expected << "🔧 Fixing outdated autostart entry";
        expected << "✅ AutoStartService initialized (auto-start: enabled)";
        QCOMPARE(m_log->messages(), expected);
        if (rewritten) {
            QCOMPARE(m_log->lines[0].level, LogLevel::info);
            // A rewrite replaces the whole file, which drops the extra Comment line and leaves
            // exactly one Exec line.
            QVERIFY(!readAll(entryPath()).contains("Comment=kept"));
            QVERIFY(readAll(entryPath()).contains("--minimized\n"));
            QCOMPARE(QString::fromUtf8(readAll(entryPath())).count("Exec="), 1);
        } else {
            // Untouched means the file is the same byte for byte, not only on its Exec line.
            QCOMPARE(readAll(entryPath()), old);
        }
    }

    // Two cases run in sequence: first no entry, then a directory where the entry file should be.
    void embeddedInitWithoutEntryOrWithAnUnreadableOne() {
        {
            AutoStartService service(*m_logger, *m_appMode, *m_store);
            QCoro::waitFor(service.init());
            QVERIFY(!service.autoStartEnabled());
            QVERIFY(!QFile::exists(entryPath()));
            QCOMPARE(m_log->messages(), QStringList{"✅ AutoStartService initialized (auto-start: disabled)"});
            QCOMPARE(m_log->lines[0].level, LogLevel::success);
        }
        m_log->clear();
        QVERIFY(QDir().mkpath(entryPath()));  // exists, but cannot be read as a file
        AutoStartService service(*m_logger, *m_appMode, *m_store);
        QCoro::waitFor(service.init());
        // A path that exists counts as enabled even though it cannot be read. The repair attempt
        // is logged as a warning and init still completes.
        QVERIFY(service.autoStartEnabled());
        QCOMPARE(m_log->lines.size(), 2);
        QVERIFY2(m_log->lines[0].message.startsWith("⚠️ Could not fix autostart: "),
                 qPrintable(m_log->lines[0].message));
        QCOMPARE(m_log->lines[0].level, LogLevel::warning);
        QCOMPARE(m_log->lines[1].message, QString("✅ AutoStartService initialized (auto-start: enabled)"));
    }

    void standaloneInitFollowsTheGuiPreference_data() {
        QTest::addColumn<QString>("preference");  // empty: absent
        QTest::addColumn<QString>("existingEntry");
        QTest::addColumn<bool>("unitInstalled");
        QTest::addColumn<bool>("guiEnabled");

        // Without a stored preference, standalone init creates the entry and stores true.
        QTest::newRow("absent preference creates the entry") << ""
                                                             << "" << false << true;
        // Removed since, in the desktop's start-up settings: it stays off.
        QTest::newRow("wanted, entry removed") << "true"
                                               << "" << false << false;
        // With a stored false and no entry, nothing is created.
        QTest::newRow("not wanted") << "false"
                                    << "" << false << false;
        // In standalone mode init does not rewrite an outdated entry. It keeps the entry and
        // counts it as wanted.
        QTest::newRow("outdated entry is left alone") << ""
                                                      << "Exec=/opt/old --minimized" << false << true;
        // An entry that exists wins over a stored false. This user's drop-in makes the service
        // count as enabled.
        QTest::newRow("not wanted, entry still there") << "false"
                                                       << "Exec=/opt/old --minimized" << true << true;
    }
    void standaloneInitFollowsTheGuiPreference() {
        QFETCH(QString, preference);
        QFETCH(QString, existingEntry);
        QFETCH(bool, unitInstalled);
        QFETCH(bool, guiEnabled);
        makeStandalone(AppPaths::applicationDir() + "/nrvn-server");
        if (!preference.isEmpty())
            QVERIFY(QCoro::waitFor(m_store->setBool("gui_autostart_enabled", preference == "true")));
        if (!existingEntry.isEmpty()) QVERIFY(writeFile(entryPath(), entry(existingEntry).toUtf8()));
        // A drop-in for this user marks the system service as installed.
        if (unitInstalled) QVERIFY(writeFile(dropInPath(), dropInFor(::getuid()).toUtf8()));
        // Clears the lines from makeStandalone's init so that only this init is compared.
        m_log->clear();

        AutoStartService service(*m_logger, *m_appMode, *m_store);
        QCoro::waitFor(service.init());

        QCOMPARE(service.guiAutoStartEnabled(), guiEnabled);
        QCOMPARE(service.autoStartEnabled(), unitInstalled);
        // This is the case the informational line reports: the entry was wanted but is no longer
        // there.
        const bool removedOutside = preference == "true" && existingEntry.isEmpty();
        QStringList lines;
        if (removedOutside) lines << "ℹ️ Start at login was turned off outside the app; it stays off";
        lines << QStringLiteral("✅ AutoStartService initialized (auto-start: %1)")
                     .arg(unitInstalled ? "enabled" : "disabled");
        QCOMPARE(m_log->messages(), lines);
        if (!existingEntry.isEmpty()) {
            QCOMPARE(QString::fromUtf8(readAll(entryPath())), entry(existingEntry));
        } else {
            QCOMPARE(QString::fromUtf8(readAll(entryPath())), guiEnabled ? entry(testExecLine()) : QString());
        }
        // Made now, or an older version's entry taken as the user's wish.
        const bool created = preference.isEmpty();
        // When the entry is created, true is stored, and after an outside removal, false is
        // stored. Otherwise the stored value stays as it was, including absent.
        QCOMPARE(PreferencesStore(m_store->path()).getBool("gui_autostart_enabled"),
                 created || removedOutside ? std::optional<bool>(created)
                         : (preference.isEmpty() ? std::nullopt : std::optional<bool>(preference == "true")));
        QVERIFY2(!QFile::exists(path("log/pkexec.calls")), "init never installs the system service");
    }

    void guiAutoStartSwitchesTheEntryAndThePreference() {
        makeStandalone(AppPaths::applicationDir() + "/nrvn-server");
        m_log->clear();
        AutoStartService service(*m_logger, *m_appMode, *m_store);

        // Turning the GUI entry on writes the entry and stores true.
        QVERIFY(QCoro::waitFor(service.enableGuiAutoStart()));
        QVERIFY(service.guiAutoStartEnabled());
        QCOMPARE(QString::fromUtf8(readAll(entryPath())), entry(testExecLine()));
        QCOMPARE(m_store->getBool("gui_autostart_enabled"), true);

        // Turning it off deletes the entry and stores false.
        QVERIFY(QCoro::waitFor(service.disableGuiAutoStart()));
        QVERIFY(!service.guiAutoStartEnabled());
        QVERIFY(!QFile::exists(entryPath()));
        QCOMPARE(m_store->getBool("gui_autostart_enabled"), false);

        QVERIFY2(QCoro::waitFor(service.disableGuiAutoStart()), "removing a missing entry succeeds");
        // In standalone mode the GUI entry does not decide autoStartEnabled; that follows the
        // system service.
        QVERIFY(!service.autoStartEnabled());

        // The preference follows the user's wish even when the entry cannot be written.
        QVERIFY(QDir(path("home/.config")).removeRecursively());
        // A file in place of .config makes the entry impossible to write.
        QVERIFY(writeFile(path("home/.config"), "a file"));
        QVERIFY(!QCoro::waitFor(service.enableGuiAutoStart()));
        QVERIFY(!service.guiAutoStartEnabled());
        QCOMPARE(m_store->getBool("gui_autostart_enabled"), true);
        // The failure is told: logged, and kept for the window.
        QCOMPARE(service.entryError(), "cannot create the folder " + path("home/.config/autostart"));
        QCOMPARE(m_log->messages(),
                 QStringList{"⚠️ Could not turn on start at login: " + entryPath() + ": " + service.entryError()});
    }

    // One prompt runs the package's helper, with nothing but its path: the
    // helper takes the user from pkexec and the home from the user's passwd
    // entry. Installed for this user, it is not asked again.
    void standaloneEnableInstallsTheServiceThroughTheHelper() {
        makeStandalone(AppPaths::applicationDir() + "/nrvn-server");
        m_log->clear();

        AutoStartService service(*m_logger, *m_appMode, *m_store);
        // The helper here belongs to the test user, not root, so this user is set as the trusted
        // owner for the ownership check to pass.
        service.setTrustedOwner(::geteuid());
        QVERIFY(QCoro::waitFor(service.enable()));
        QVERIFY(service.autoStartEnabled());
        QCOMPARE(m_log->messages(), (QStringList{kServiceCreated, kEnabled}));
        // pkexec receives exactly one argument, the helper's canonical path with symbolic links
        // resolved.
        QCOMPARE(pkexecArguments(), QStringList{QFileInfo(helperPath()).canonicalFilePath()});
        QCOMPARE(QString::fromUtf8(readAll(dropInPath())), dropInFor(::getuid()));
        // The static check agrees with the service's own state.
        QVERIFY(AutoStartService::installedForThisUser());
        QVERIFY(!service.unitOutdated());

        // A second enable finds this user's drop-in and does not prompt, so pkexec still has only
        // one call.
        QVERIFY(QCoro::waitFor(service.enable()));
        QCOMPARE(fakeCalls("pkexec.calls").size(), 1);
    }

    // A unit an older version wrote, which hides the package's, is replaced
    // at start-up with one prompt; the user's own service, an administrator's
    // unit beside the user's drop-in, and another user's service (taken over
    // only by this user's Start) are left alone.
    void standaloneInitReplacesAServiceNotInstalledForThisUser_data() {
        QTest::addColumn<QString>("unit");    // in the administrator's directory, "" for none
        QTest::addColumn<int>("dropInUser");  // -1: no drop-in; 0: this user; 1: another user
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<bool>("replaced");
        // Only this user's drop-in exists, so there is nothing to replace.
        QTest::newRow("this user's") << "" << 0 << false << false;
        // A unit that is not the older version's one is kept when it sits beside this user's
        // drop-in.
        QTest::newRow("an administrator's unit beside this user's drop-in")
            << "[Unit]\nDescription=Our own\n[Service]\nExecStart=/usr/lib/norvane/nrvn-server\n" << 0 << false << false;
        // The older version's unit is replaced whether a drop-in for this user exists or not.
        QTest::newRow("an older version's unit") << kOlderUnit << -1 << false << true;
        QTest::newRow("an older version's unit over this user's drop-in") << kOlderUnit << 0 << false << true;
        // Another user's drop-in is kept but reported as outdated, so a Start by this user can
        // take it over.
        QTest::newRow("another user's drop-in") << "" << 1 << false << false;
        // A refused prompt leaves the old unit in place.
        QTest::newRow("replacement refused") << kOlderUnit << -1 << true << false;
    }
    void standaloneInitReplacesAServiceNotInstalledForThisUser() {
        QFETCH(QString, unit);
        QFETCH(int, dropInUser);
        QFETCH(bool, refuse);
        QFETCH(bool, replaced);
        makeStandalone(AppPaths::applicationDir() + "/nrvn-server");
        if (!unit.isEmpty()) QVERIFY(writeFile(unitPath(), unit.toUtf8()));
        // An offset of 1 on getuid stands for another user.
        if (dropInUser >= 0) QVERIFY(writeFile(dropInPath(), dropInFor(::getuid() + dropInUser).toUtf8()));
        // Makes the fake pkexec refuse, as a dismissed prompt does.
        if (refuse) m_env->set("FAKE_PKEXEC_REFUSE", "1");
        m_log->clear();

        AutoStartService service(*m_logger, *m_appMode, *m_store);
        service.setTrustedOwner(::geteuid());
        QCoro::waitFor(service.init());

        // Every row installs something, so auto-start counts as enabled even after a refused
        // replacement.
        QVERIFY(service.autoStartEnabled());
        const QString initialized = "✅ AutoStartService initialized (auto-start: enabled)";
        const bool tried = replaced || refuse;
        QCOMPARE(fakeCalls("pkexec.calls").size(), tried ? 1 : 0);
        if (!tried) {
            QCOMPARE(m_log->messages(), QStringList{initialized});
            QCOMPARE(service.unitOutdated(), dropInUser == 1);
            QCOMPARE(QString::fromUtf8(readAll(unitPath())), unit);
            return;
        }
        if (refuse) {
            // A refusal gives four lines, with the failure second and the not-repaired note third.
            QCOMPARE(m_log->messages().size(), 4);
            QVERIFY2(m_log->lines[1].message.startsWith("⚠️ Failed to create systemd service: "),
                     qPrintable(m_log->lines[1].message));
            // Said plainly, and the next Start offers the replacement again.
            QCOMPARE(m_log->lines[2].message, "⚠️ The system service was not repaired; the next Start asks again");
            QVERIFY(service.unitOutdated());
            QCOMPARE(QString::fromUtf8(readAll(unitPath())), unit);
            return;
        }
        QCOMPARE(m_log->messages(), (QStringList{"🔧 Fixing outdated systemd service", kServiceCreated, initialized}));
        QCOMPARE(m_log->lines[0].level, LogLevel::info);
        // The helper removed the older unit and wrote the drop-in for this user.
        QVERIFY(!QFile::exists(unitPath()));
        QCOMPARE(QString::fromUtf8(readAll(dropInPath())), dropInFor(::getuid()));

        // Replaced once: the next start finds nothing to do.
        AutoStartService again(*m_logger, *m_appMode, *m_store);
        QCoro::waitFor(again.init());
        // The second instance finds nothing to replace, so the prompt count stays at one.
        QCOMPARE(fakeCalls("pkexec.calls").size(), 1);
    }

    // Root runs the helper: one that someone else could replace, directly or
    // through a directory on the way, is refused, and so is a missing one.
    void standaloneEnableRefusesAHelperOthersCouldReplace_data() {
        QTest::addColumn<QString>("changed");  // below the application directory, "" for the directory
        QTest::addColumn<int>("mode");         // -1: given to another user instead; -2: removed
        QTest::addColumn<QString>("reason");
        // Mode 0757 lets other users write the helper.
        QTest::newRow("file writable by others")
            << "norvane-install-service" << 0757 << "{dir}/norvane-install-service can be written by others";
        // Mode 0775 counts as well: write access for the group is reported as writable by others.
        QTest::newRow("file writable by its group")
            << "norvane-install-service" << 0775 << "{dir}/norvane-install-service can be written by others";
        // A directory that others can write would let them swap the helper inside it.
        QTest::newRow("directory writable by others") << "" << 0777 << "{dir} can be written by others";
        // Giving a file to another user needs root. Without root the row is skipped at the chown.
        QTest::newRow("file of another user")
            << "norvane-install-service" << -1 << "{dir}/norvane-install-service belongs to user 65534, not root";
        QTest::newRow("directory of another user") << "" << -1 << "{dir} belongs to user 65534, not root";
        // A missing helper is refused in the same way, before any prompt.
        QTest::newRow("missing") << "norvane-install-service" << -2 << "{dir}/norvane-install-service is missing";
    }
    void standaloneEnableRefusesAHelperOthersCouldReplace() {
        QFETCH(QString, changed);
        QFETCH(int, mode);
        QFETCH(QString, reason);
        const QString dir = AppPaths::applicationDir();
        makeStandalone(dir + "/nrvn-server");
        // The target is the helper file, or the application directory itself when changed is
        // empty.
        const QByteArray target = QFile::encodeName(changed.isEmpty() ? dir : dir + "/" + changed);
        if (mode >= 0) {
            QCOMPARE(::chmod(target.constData(), static_cast<mode_t>(mode)), 0);
        } else if (mode == -2) {
            QVERIFY(QFile::remove(QFile::decodeName(target)));
        } else if (::geteuid() != 0 || ::chown(target.constData(), 65534, 65534) != 0) {
            QSKIP("only root can give a file to another user");
        }
        m_log->clear();

        AutoStartService service(*m_logger, *m_appMode, *m_store);
        service.setTrustedOwner(::geteuid());
        // The helper is refused before any prompt, so enable fails and nothing is installed.
        QVERIFY(!QCoro::waitFor(service.enable()));
        QVERIFY(!service.autoStartEnabled());
        // The warning gives the reason with {dir} filled in and points to the standalone package.
        // kEnabled still follows.
        QCOMPARE(m_log->messages(),
                 (QStringList{"⚠️ Error creating systemd service: " + QString(reason).replace("{dir}", dir) +
                                  "; install the standalone package to run the server as a service",
                              kEnabled}));
        QVERIFY2(!QFile::exists(path("log/pkexec.calls")), "no prompt for a helper root must not run");
        QVERIFY(!QFile::exists(dropInPath()));
    }

    void standaloneEnableReportsAFailedInstall_data() {
        QTest::addColumn<QByteArray>("refuse");
        QTest::addColumn<QByteArray>("helperRefuses");
        QTest::addColumn<bool>("pkexecOnPath");
        QTest::addColumn<QString>("warning");

        // pkexec's own refusal text is expected in full: both stderr lines joined by a line break.
        QTest::newRow("authorisation refused")
            << QByteArray("1") << QByteArray() << true
            << "⚠️ Failed to create systemd service: Error executing command as another user: Not authorized\n"
               "This incident has been reported.";
        // The helper's message is passed through unchanged.
        QTest::newRow("the helper refuses")
            << QByteArray() << QByteArray("norvane-install-service: the home /srv/x belongs to user 0, not to mia (1000)")
            << true
            << "⚠️ Failed to create systemd service: norvane-install-service: the home /srv/x belongs to user 0, not "
               "to mia (1000)";
        // Without pkexec on PATH only the beginning of the warning is fixed, because the rest
        // comes from the process error.
        QTest::newRow("pkexec missing") << QByteArray() << QByteArray() << false
                                        << "⚠️ Error creating systemd service: pkexec: ";
    }
    void standaloneEnableReportsAFailedInstall() {
        QFETCH(QByteArray, refuse);
        QFETCH(QByteArray, helperRefuses);
        QFETCH(bool, pkexecOnPath);
        QFETCH(QString, warning);
        makeStandalone(AppPaths::applicationDir() + "/nrvn-server");
        m_log->clear();
        if (!refuse.isEmpty()) m_env->set("FAKE_PKEXEC_REFUSE", refuse);
        if (!helperRefuses.isEmpty()) m_env->set("FAKE_HELPER_REFUSE", helperRefuses);
        if (!pkexecOnPath) {
            // PATH names a folder that init never creates, so pkexec cannot be found.
            m_env->set("PATH", QFile::encodeName(path("empty")));
            QVERIFY(QStandardPaths::findExecutable("pkexec").isEmpty());
        }

        AutoStartService service(*m_logger, *m_appMode, *m_store);
        service.setTrustedOwner(::geteuid());
        QVERIFY(!QCoro::waitFor(service.enable()));
        QVERIFY(!service.autoStartEnabled());
        // Exactly two lines are expected: the warning and then kEnabled.
        QCOMPARE(m_log->lines.size(), 2);
        if (pkexecOnPath) {
            QCOMPARE(m_log->lines[0].message, warning);
        } else {
            QVERIFY2(m_log->lines[0].message.startsWith(warning), qPrintable(m_log->lines[0].message));
        }
        QCOMPARE(m_log->lines[0].level, LogLevel::warning);
        QCOMPARE(m_log->lines[1].message, kEnabled);
        // No drop-in exists, so the failure left nothing installed.
        QVERIFY(!QFile::exists(dropInPath()));

        // A refusal is not remembered: the next start asks again.
        if (!refuse.isEmpty()) {
            // A second enable prompts again, which brings pkexec to two calls.
            QVERIFY(!QCoro::waitFor(service.enable()));
            QCOMPARE(fakeCalls("pkexec.calls").size(), 2);
        }
    }
};

// Only a QCoreApplication is made, since nothing here needs a window.
QTEST_GUILESS_MAIN(AutoStartServiceTest)
#include "auto_start_service_test.moc"
