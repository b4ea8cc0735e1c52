/*
 * Verifies that on Linux the cloud-facing services only log and do nothing else. Each init
 * produces exactly one line with a fixed message, tag and level, and remote config reads return
 * empty strings. A LogRecorder attached before any service runs captures the lines in order.
 */
#include <QTest>

#include <QCoro/QCoroTask>

#include "log_recorder.h"
#include "services/firebase_service.h"
#include "services/guides_service.h"
#include "services/logger_service.h"

using namespace nrvn;

class CloudStubsTest : public QObject {
    Q_OBJECT
private slots:
    void initOnlyReportsWhatLinuxLacks() {
        LoggerService logger;
        testing::LogRecorder rec(logger);
        FirebaseService firebase(logger, "Firebase Service");
        FirebaseCrashlyticsService crashlytics(logger, "Firebase Crashlytics Service");
        RemoteConfigService remote(logger);
        GuidesService guides(logger);
        // The inits are awaited one after another, so the recorded order matches the expected
        // list.
        QCoro::waitFor(firebase.init());
        QCoro::waitFor(crashlytics.init());
        QCoro::waitFor(remote.init());
        QCoro::waitFor(guides.init());

        const QList<std::tuple<QString, QString, LogLevel>> expected = {
            {"⚠️ Firebase not supported on Linux", "Firebase Service", LogLevel::warning},
            {"⚠️ Crashlytics not supported on linux", "Firebase Crashlytics Service", LogLevel::warning},
            {"⚠️ Remote Config not supported on linux", "RemoteConfigService", LogLevel::warning},
            {"✅ Guides Service initialized", "GuidesService", LogLevel::success},
        };
        // Comparing the count first makes an extra or missing line fail before the indexed
        // comparisons could run past the end.
        QCOMPARE(rec.lines.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(rec.lines[i].message, std::get<0>(expected[i]));
            QCOMPARE(rec.lines[i].tag, std::get<1>(expected[i]));
            QCOMPARE(rec.lines[i].level, std::get<2>(expected[i]));
        }
    }

    void everyRemoteValueIsEmptyAndWarnsOnce() {
        LoggerService logger;
        testing::LogRecorder rec(logger);
        RemoteConfigService remote(logger);
        QCOMPARE(remote.getString("docs_base_url"), QString());
        // The empty key is handled like any other: each read logs the warning once, so two reads
        // give two identical lines.
        QCOMPARE(remote.getString(""), QString());
        QCOMPARE(rec.messagesWithTag("RemoteConfigService"),
                 QStringList(2, "⚠️ Remote config not available, returning empty string"));
    }
};

QTEST_GUILESS_MAIN(CloudStubsTest)
#include "cloud_stubs_test.moc"
