/*
 * Checks NavigationModeAPI, which asks the host for the navigation mode over a binary messenger
 * channel. RecordingMessenger records each channel and message sent and answers with a preset
 * reply. The slots check the channel name and its suffix, the empty request, that a one-element
 * reply yields the mode, and how error lists, a null result and an unreachable host turn into
 * HostPlatformError.
 */
#include <QTest>

#include <QCoro/QCoroTask>

#include "recording_messenger.h"
#include "services/host_binary_messenger.h"
#include "services/host_platform_error.h"
#include "services/navigation_mode_api.h"
#include "task_failure.h"

using namespace nrvn;
using testing::RecordingMessenger;

namespace {
// This is the base channel, and a suffix given to the API is appended to it.
const QString kChannel = QStringLiteral("norvane.host.foundation.NavigationModeAPI.getNavigationMode");
// Wraps a mode as one element of a messenger reply.
QVariant mode(NavigationMode m) { return QVariant::fromValue(m); }

// The error getNavigationMode failed with, none when it did not fail so.
std::optional<HostPlatformError> failureOf(const NavigationModeAPI& api) {
    try {
        // waitForFailure gives the exception the task ended with, or null. Rethrowing it picks out
        // a HostPlatformError, while any other failure, like success, yields nullopt.
        if (auto failure = testing::waitForFailure(api.getNavigationMode())) std::rethrow_exception(failure);
    } catch (const HostPlatformError& e) {
        return e;
    } catch (...) {
    }
    return std::nullopt;
}
}  // namespace

class NavigationModeApiTest : public QObject {
    Q_OBJECT
private slots:
    void sendsANullRequestOnItsChannel() {
        // The same reply answers both sends below, one per API.
        RecordingMessenger host = RecordingMessenger::replying(QVariantList{mode(NavigationMode::threeButton)});
        QVERIFY(!testing::waitForFailure(NavigationModeAPI(host).getNavigationMode()));
        QVERIFY(!testing::waitForFailure(NavigationModeAPI(host, QStringLiteral(".second")).getNavigationMode()));
        QCOMPARE(host.channels, (QList<QString>{kChannel, kChannel + ".second"}));
        // The request carries no arguments, so each sent message is an empty byte array.
        QCOMPARE(host.messages, (QList<QByteArray>{QByteArray(), QByteArray()}));
    }

    void yieldsTheModeTheHostAnswers_data() {
        QTest::addColumn<NavigationMode>("answer");
        QTest::newRow("threeButton") << NavigationMode::threeButton;
        QTest::newRow("twoButton") << NavigationMode::twoButton;
        QTest::newRow("gesture") << NavigationMode::gesture;
    }
    void yieldsTheModeTheHostAnswers() {
        QFETCH(NavigationMode, answer);
        RecordingMessenger host = RecordingMessenger::replying(QVariantList{mode(answer)});
        QCOMPARE(QCoro::waitFor(NavigationModeAPI(host).getNavigationMode()), answer);
    }

    void failsWithTheRepliesErrors_data() {
        QTest::addColumn<QVariant>("reply");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QVariant>("details");
        // A reply of two or more elements is an error made of code, message and optional details,
        // in that order. Elements past the third are ignored, and a null message reads as an empty
        // string.
        QTest::newRow("error list") << QVariant(QVariantList{"boom", "host failed", "why"}) << "boom" << "host failed"
                                    << QVariant("why");
        QTest::newRow("error list without details")
            << QVariant(QVariantList{"boom", QVariant()}) << "boom" << QString() << QVariant();
        QTest::newRow("more than three elements")
            << QVariant(QVariantList{"a", "b", qint64(7), "ignored"}) << "a" << "b" << QVariant(qint64(7));
        // A single null element means the host answered nothing for a result that cannot be null.
        QTest::newRow("null result") << QVariant(QVariantList{QVariant()}) << "null-error"
                                     << "Host platform returned null value for non-null return value." << QVariant();
    }
    void failsWithTheRepliesErrors() {
        QFETCH(QVariant, reply);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(QVariant, details);
        RecordingMessenger host = RecordingMessenger::replying(reply);
        const auto error = failureOf(NavigationModeAPI(host));
        QVERIFY(error);
        QCOMPARE(error->code(), code);
        QCOMPARE(error->message(), message);
        QCOMPARE(error->details(), details);
    }

    void withoutAHostTheChannelCannotBeReached() {
        // HostBinaryMessenger::instance() gets no answer here, so the send fails with
        // channel-error, and the message names the channel.
        const auto error = failureOf(NavigationModeAPI(HostBinaryMessenger::instance()));
        QVERIFY(error);
        QCOMPARE(error->code(), QStringLiteral("channel-error"));
        QCOMPARE(error->message(), "Unable to establish connection on channel: \"" + kChannel + "\".");
        QCOMPARE(error->details(), QVariant());
        // The default API talks to the same messenger.
        QCOMPARE(failureOf(NavigationModeAPI())->code(), QStringLiteral("channel-error"));
    }
};

QTEST_GUILESS_MAIN(NavigationModeApiTest)
#include "navigation_mode_api_test.moc"
