/*
 * Checks NavigationModeService::setup, which asks the host for the navigation mode once and logs
 * the outcome and a success line under the service's tag. It keeps threeButton whenever the host
 * fails, answers null or sends an unreadable reply. setup takes the logger and optionally a
 * NavigationModeAPI. Without one it uses the default API, which fails here with channel-error.
 */
#include <QTest>

#include <QCoro/QCoroTask>

#include "log_recorder.h"
#include "recording_messenger.h"
#include "services/logger_service.h"
#include "services/navigation_mode_service.h"

using namespace nrvn;
using testing::RecordingMessenger;

namespace {
const QString kTag = QStringLiteral("Navigation Mode Service");
}

class NavigationModeServiceTest : public QObject {
    Q_OBJECT
private slots:
    void onLinuxNoHostAnswersAndThreeButtonStays() {
        LoggerService logger;
        testing::LogRecorder rec(logger);
        // No API is given, so the default one is used. Its channel error is logged and the mode
        // stays threeButton.
        const auto service = QCoro::waitFor(NavigationModeService::setup(logger));
        QCOMPARE(service->navigationMode(), NavigationMode::threeButton);
        QCOMPARE(rec.messages(),
                 QStringList({"Error detecting navigation mode: channel-error: Unable to establish connection on "
                              "channel: \"norvane.host.foundation.NavigationModeAPI.getNavigationMode\".",
                              "✅ Navigation Mode Service initialized"}));
        // Both lines, the failure included, are logged at info under the service's tag.
        for (const auto& line : rec.lines) {
            QCOMPARE(line.tag, kTag);
            QCOMPARE(line.level, LogLevel::info);
        }
    }

    void logsWhatTheHostAnswers_data() {
        QTest::addColumn<QVariant>("reply");
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<NavigationMode>("mode");
        QTest::newRow("gesture") << QVariant(QVariantList{QVariant::fromValue(NavigationMode::gesture)})
                                 << "Navigation mode: gesture" << NavigationMode::gesture;
        QTest::newRow("twoButton") << QVariant(QVariantList{QVariant::fromValue(NavigationMode::twoButton)})
                                   << "Navigation mode: twoButton" << NavigationMode::twoButton;
        // Error lines join code and message with a colon, and null details add nothing.
        QTest::newRow("host error") << QVariant(QVariantList{"denied", "not allowed", QVariant()})
                                    << "Error detecting navigation mode: denied: not allowed"
                                    << NavigationMode::threeButton;
        QTest::newRow("null") << QVariant(QVariantList{QVariant()})
                              << "Error detecting navigation mode: null-error: Host platform returned null value for "
                                 "non-null return value."
                              << NavigationMode::threeButton;
    }
    void logsWhatTheHostAnswers() {
        QFETCH(QVariant, reply);
        QFETCH(QString, firstLine);
        QFETCH(NavigationMode, mode);
        LoggerService logger;
        testing::LogRecorder rec(logger);
        RecordingMessenger host = RecordingMessenger::replying(reply);
        // The service takes ownership of the API, which talks to the recording messenger.
        const auto service = QCoro::waitFor(NavigationModeService::setup(logger, std::make_unique<NavigationModeAPI>(host)));
        QCOMPARE(service->navigationMode(), mode);
        QCOMPARE(rec.messagesWithTag(kTag), QStringList({firstLine, "✅ Navigation Mode Service initialized"}));
    }

    void aCorruptReplyIsAFailureToo() {
        LoggerService logger;
        testing::LogRecorder rec(logger);
        RecordingMessenger host;
        // Raw bytes that do not read as a valid reply. The read failure is logged like a host
        // error, and the mode stays threeButton.
        host.reply = QByteArray::fromHex("0c01ff");
        const auto service = QCoro::waitFor(NavigationModeService::setup(logger, std::make_unique<NavigationModeAPI>(host)));
        QCOMPARE(service->navigationMode(), NavigationMode::threeButton);
        // Only the start of the line is checked, since the rest is the reader's own wording.
        QVERIFY(rec.findStartingWith("Error detecting navigation mode: Message corrupted"));
        QVERIFY(rec.find("✅ Navigation Mode Service initialized"));
    }
};

QTEST_GUILESS_MAIN(NavigationModeServiceTest)
#include "navigation_mode_service_test.moc"
