/*
 * Drives UpdateService against a small loopback HTTP server, and checks UpdateInfo's version
 * comparison on its own. CannedHttpServer replies to a request with one fixed response once the
 * request's header block is complete, and keeps the raw request text. Each check test points
 * DesktopConfig's base URL at a server or a closed port, then runs checkForUpdates to completion
 * with QCoro::waitFor. It compares the resulting UpdateCheck (info, failure, status code) and the
 * log lines captured by LogRecorder. cleanup clears the base URL after every test function, so a
 * URL never carries over to the next test.
 */
#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <QCoro/QCoroTask>

#include "config/desktop_config.h"
#include "log_recorder.h"
#include "services/logger_service.h"
#include "services/update_service.h"

using namespace nrvn;

// Registering Failure as a metatype lets it be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(nrvn::UpdateCheck::Failure)

namespace {

const QString kTag = QStringLiteral("UpdateService");

// One canned HTTP/1.1 answer per request on 127.0.0.1, or, with a null
// response, a peer that accepts and then stays silent.
class CannedHttpServer : public QObject {
public:
    // One newConnection signal can stand for several queued sockets, so the loop drains
    // nextPendingConnection until it returns null.
    explicit CannedHttpServer(QByteArray response) : m_response(std::move(response)) {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // Bytes accumulate across readyRead chunks because the request headers may
                    // arrive split. m_request is shared by every socket, so request() reports all
                    // traffic the server has seen.
                    m_request += socket->readAll();
                    // A null response never writes, which leaves the client waiting;
                    // silentServerTimesOut relies on this. answer() always returns a non-null
                    // array.
                    if (!m_request.contains("\r\n\r\n") || m_response.isNull()) return;
                    socket->write(m_response);
                    // Qt's disconnectFromHost closes only after the pending write is flushed, so
                    // the client receives the whole reply before the close.
                    socket->disconnectFromHost();
                });
            }
        });
    }
    // Port 0 makes the system pick a free loopback port, and baseUrl() reads it back afterwards.
    // This returns false if binding fails.
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    const QByteArray& request() const { return m_request; }

    // For example, answer(404, "Not Found", "missing") yields "HTTP/1.1 404 Not Found", the two
    // fixed headers, "Content-Length: 7", a blank line, then "missing".
    static QByteArray answer(int status, const QByteArray& reason, const QByteArray& body) {
        return "HTTP/1.1 " + QByteArray::number(status) + " " + reason +
               "\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

private:
    QTcpServer m_server;
    QByteArray m_response;
    QByteArray m_request;
};

}  // namespace

class UpdateServiceTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { DesktopConfig::setBaseUrl({}); }

    // Expected current versions: a real application version is used as is. An empty version or
    // "0.0.0" yields "2.2.0", even though the constructor is given "9.9.9".
    void initTakesTheApplicationVersion_data() {
        QTest::addColumn<QString>("appVersion");
        QTest::addColumn<QString>("current");
        QTest::newRow("reported") << "3.1.4" << "3.1.4";
        QTest::newRow("none") << "" << "2.2.0";
        QTest::newRow("placeholder") << "0.0.0" << "2.2.0";
    }
    void initTakesTheApplicationVersion() {
        QFETCH(QString, appVersion);
        QFETCH(QString, current);
        // The application version is process-wide, so it is set for each row before the service is
        // built.
        QCoreApplication::setApplicationVersion(appVersion);
        LoggerService logger;
        testing::LogRecorder rec(logger);
        UpdateService service(logger, "9.9.9");

        // init is a coroutine; waitFor spins the event loop until it finishes.
        QCoro::waitFor(service.init());

        QCOMPARE(service.currentVersion(), current);
        QCOMPARE(rec.lines.size(), 1);
        QCOMPARE(rec.lines[0].message, "✅ UpdateService initialized (v" + current + ")");
        QCOMPARE(rec.lines[0].tag, kTag);
        QCOMPARE(rec.lines[0].level, LogLevel::success);
    }

    void answeredCheck_data() {
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<bool>("hasUpdate");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<LogLevel>("level");
        QTest::addColumn<int>("failedStatus");
        QTest::addColumn<UpdateCheck::Failure>("failure");
        using F = UpdateCheck::Failure;
        // Trailing whitespace is trimmed to "2.3.0", which is newer than 2.2.0, so an update is
        // reported.
        QTest::newRow("newer, trimmed") << CannedHttpServer::answer(200, "OK", "2.3.0\n  ") << true << "2.3.0" << true
                                        << "🆕 Update available: 2.2.0 → 2.3.0" << LogLevel::info << 0 << F::none;
        // "2.2" compares equal to "2.2.0" because missing parts count as zero. There is no update,
        // yet latestVersion keeps the text exactly as sent.
        QTest::newRow("same, shorter") << CannedHttpServer::answer(200, "OK", "2.2") << true << "2.2" << false
                                       << "✅ App is up to date (v2.2.0)" << LogLevel::success << 0 << F::none;
        // The version is compared as 2.3.0 against 2.2.0, while the suffix stays in latestVersion
        // and in the log line.
        QTest::newRow("newer, with a suffix") << CannedHttpServer::answer(200, "OK", "2.3.0-beta1") << true
                                              << "2.3.0-beta1" << true << "🆕 Update available: 2.2.0 → 2.3.0-beta1"
                                              << LogLevel::info << 0 << F::none;
        // A 200 that carries no version is a failed check, not "no updates".
        QTest::newRow("empty body") << CannedHttpServer::answer(200, "OK", "") << false << "" << false
                                    << "⚠️ Failed to check updates: the answer is no version (empty)"
                                    << LogLevel::warning << 200 << F::unreadableAnswer;
        // The body is quoted in the log with its newline escaped as a literal backslash-n, keeping
        // the message on one line.
        QTest::newRow("a portal's page") << CannedHttpServer::answer(200, "OK", "<html>\n<body>Log in</body>") << false
                                         << "" << false
                                         << "⚠️ Failed to check updates: the answer is no version (<html>\\n<body>Log "
                                            "in</body>)"
                                         << LogLevel::warning << 200 << F::unreadableAnswer;
        // For any non-200 status, the log line carries only the code, and the check keeps it in
        // statusCode.
        QTest::newRow("not found") << CannedHttpServer::answer(404, "Not Found", "missing") << false << "" << false
                                   << "⚠️ Failed to check updates: 404" << LogLevel::warning << 404 << F::serverError;
        QTest::newRow("server error") << CannedHttpServer::answer(500, "Internal Server Error", "oops") << false << ""
                                      << false << "⚠️ Failed to check updates: 500" << LogLevel::warning << 500
                                      << F::serverError;
    }
    void answeredCheck() {
        QFETCH(QByteArray, response);
        QFETCH(bool, present);
        QFETCH(QString, latest);
        QFETCH(bool, hasUpdate);
        QFETCH(QString, verdict);
        QFETCH(LogLevel, level);
        QFETCH(int, failedStatus);
        QFETCH(UpdateCheck::Failure, failure);
        CannedHttpServer server(response);
        QVERIFY(server.listen());
        DesktopConfig::setBaseUrl(server.baseUrl());
        LoggerService logger;
        testing::LogRecorder rec(logger);
        UpdateService service(logger);

        const UpdateCheck check = QCoro::waitFor(service.checkForUpdates());
        const std::optional<UpdateInfo>& info = check.info;

        // The request line shows the exact path the service fetches relative to the base URL.
        QVERIFY(server.request().startsWith("GET /latest_version_linux.txt HTTP/1.1\r\n"));
        QCOMPARE(info.has_value(), present);
        // A status other than 200 is the server's failure, and its code goes along.
        QCOMPARE(check.failure, failure);
        // statusCode stays 0 for a usable 200 answer. It holds 200 when the body is unreadable and
        // 404 or 500 for server errors.
        QCOMPARE(check.statusCode, failedStatus);
        if (present) {
            QCOMPARE(info->latestVersion(), latest);
            QCOMPARE(info->currentVersion(), "2.2.0");
            QCOMPARE(info->hasUpdate(), hasUpdate);
        }
        // Each check logs exactly two lines: the start message at info level, then the verdict at
        // the row's level.
        QCOMPARE(rec.messages(), QStringList({"🔍 Checking for updates...", verdict}));
        QCOMPARE(rec.lines[0].level, LogLevel::info);
        QCOMPARE(rec.lines[1].level, level);
        QCOMPARE(rec.lines[1].tag, kTag);
    }

    // Waits out the real 5-second transfer limit once.
    void silentServerTimesOut() {
        // Braces pass a null QByteArray, so the server accepts the connection but never replies.
        CannedHttpServer server{QByteArray()};
        QVERIFY(server.listen());
        DesktopConfig::setBaseUrl(server.baseUrl());
        LoggerService logger;
        testing::LogRecorder rec(logger);
        UpdateService service(logger);

        // This blocks for about five seconds, until the service's own transfer limit ends the
        // request.
        const UpdateCheck check = QCoro::waitFor(service.checkForUpdates());

        QVERIFY(!check.info);
        QCOMPARE(check.failure, UpdateCheck::Failure::timeout);
        QCOMPARE(rec.lines.size(), 2);
        QVERIFY2(rec.lines[1].message.startsWith("❌ Error checking updates: no answer within 5 seconds"),
                 qPrintable(rec.lines[1].message));
        QCOMPARE(rec.lines[1].level, LogLevel::error);
        QCOMPARE(rec.lines[1].tag, kTag);
    }

    void refusedConnectionIsAnError() {
        // The probe binds a free port and is destroyed when the block ends, closing the port. The
        // URL then aims at a port where nothing listens, so the connection is refused.
        quint16 closedPort = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            closedPort = probe.serverPort();
        }
        DesktopConfig::setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
        LoggerService logger;
        testing::LogRecorder rec(logger);
        UpdateService service(logger);

        const UpdateCheck check = QCoro::waitFor(service.checkForUpdates());
        QVERIFY(!check.info);
        QCOMPARE(check.failure, UpdateCheck::Failure::noConnection);
        QCOMPARE(rec.lines.size(), 2);
        // Only the prefix is checked, since the rest of the message is the network layer's error
        // text.
        QVERIFY2(rec.lines[1].message.startsWith("❌ Error checking updates: "), qPrintable(rec.lines[1].message));
        QCOMPARE(rec.lines[1].level, LogLevel::error);
    }

    void versionsCompareNumerically_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("result");
        // 2.10.0 beats 2.9.0 because parts compare as numbers (10 > 9), not as strings; text order
        // would say the reverse.
        QTest::newRow("2.10.0 vs 2.9.0") << "2.10.0" << "2.9.0" << 1;
        QTest::newRow("2.9.0 vs 2.10.0") << "2.9.0" << "2.10.0" << -1;
        QTest::newRow("missing part") << "2.2" << "2.2.0" << 0;
        QTest::newRow("longer newer") << "2.2.0.1" << "2.2" << 1;
        // A part with text after its digits, and a leading "v", compare as the rows show:
        // "2.3.0-beta" equals "2.3.0", and "v2.3.0" equals "0.3.0".
        QTest::newRow("suffix part") << "2.3.0-beta" << "2.3.0" << 0;
        QTest::newRow("leading v") << "v2.3.0" << "0.3.0" << 0;
        QTest::newRow("leading v is older") << "v2.3.0" << "2.2.0" << -2;
        QTest::newRow("empty") << "" << "0" << 0;
        QTest::newRow("empty is older") << "" << "2.2.0" << -2;
        QTest::newRow("major first") << "3.0.0" << "2.99.99" << 1;
    }
    void versionsCompareNumerically() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, result);
        // The static comparison is called directly, with no service or network involved.
        QCOMPARE(UpdateInfo::_compareVersions(a, b), result);
    }
};

QTEST_GUILESS_MAIN(UpdateServiceTest)
#include "update_service_test.moc"
