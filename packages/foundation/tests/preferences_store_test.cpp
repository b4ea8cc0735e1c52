/*
 * Checks the preferences store: typed values written by one instance are read back by a new
 * instance on the same file, reading a value as the wrong type yields nothing, and a write that
 * cannot reach its file reports failure.
 */
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include "services/preferences_store.h"

using namespace nrvn;

class PreferencesStoreTest : public QObject {
    Q_OBJECT
private slots:
    void keepsTypedValuesAcrossInstances() {
        QTemporaryDir dir;
        // The prefs subdirectory does not exist yet, so the first write also has to create it.
        const QString path = dir.filePath("prefs/preferences.ini");
        {
            PreferencesStore store(path);
            QVERIFY(!store.getInt("server_port"));
            QVERIFY(QCoro::waitFor(store.setInt("server_port", 9000)));
            QVERIFY(QCoro::waitFor(store.setString("theme_mode", "dark")));
            QVERIFY(QCoro::waitFor(store.setBool("migration_popup_shown", true)));
        }
        // The first store was destroyed at the closing brace, so these reads can only come from
        // the file it wrote.
        PreferencesStore again(path);
        QCOMPARE(again.getInt("server_port"), 9000);
        QCOMPARE(again.getString("theme_mode"), QString("dark"));
        QCOMPARE(again.getBool("migration_popup_shown"), true);
        QVERIFY2(!again.getBool("theme_mode"), "a text is not a boolean");
        QVERIFY(!again.getInt("theme_mode"));
        QVERIFY(QCoro::waitFor(again.remove("theme_mode")));
        QVERIFY(!again.contains("theme_mode"));
    }

    void aFailedWriteIsReported() {
        QTemporaryDir dir;
        QFile blocker(dir.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        // A regular file named "file" stands where the directory should be, so this write has to
        // fail.
        PreferencesStore store(dir.filePath("file/preferences.ini"));  // below a regular file
        QVERIFY(!QCoro::waitFor(store.setInt("server_port", 9000)));
    }
};

QTEST_GUILESS_MAIN(PreferencesStoreTest)
#include "preferences_store_test.moc"
