// Bootstrap: the minimized-start decision and the single-instance protocol on
// loopback (on a port of the test's choosing).

#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <QCoro/QCoroTask>

#include "shell/bootstrap.h"
#include "shell/window_manager.h"
#include "scoped_env.h"
#include "test_helpers.h"

using namespace nrvn;
using namespace nrvn::testing;

// Each test that needs a port asks freePort for it and publishes it through NORVANE_INSTANCE_PORT
// inside a ScopedEnv, so the environment change lasts only for that test.
class BootstrapTest : public QObject {
    Q_OBJECT
private slots:
    // The rows expect the variable to count only as lower-case "true", and the switch only with
    // its exact spelling, in either argument list.
    void minimizedStart_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("runtimeArguments");
        QTest::addColumn<QByteArray>("env");
        QTest::addColumn<bool>("minimized");
        QTest::newRow("switch") << QStringList{"--minimized"} << QStringList{} << QByteArray() << true;
        QTest::newRow("runtime switch") << QStringList{} << QStringList{"--minimized"} << QByteArray() << true;
        QTest::newRow("variable") << QStringList{} << QStringList{} << QByteArray("true") << true;
        QTest::newRow("variable in capitals") << QStringList{} << QStringList{} << QByteArray("TRUE") << false;
        QTest::newRow("other switch") << QStringList{"--minimised"} << QStringList{} << QByteArray() << false;
        QTest::newRow("nothing") << QStringList{} << QStringList{} << QByteArray() << false;
    }
    void minimizedStart() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, runtimeArguments);
        QFETCH(QByteArray, env);
        QFETCH(bool, minimized);
        ScopedEnv scoped;
        // A null env column is passed as std::nullopt rather than as an empty value, so the
        // "nothing" and switch rows run with no NORVANE_MINIMIZED value set.
        scoped.set("NORVANE_MINIMIZED", env.isNull() ? std::nullopt : std::optional<QByteArray>(env));
        QCOMPARE(Bootstrap::_checkStartMinimized(arguments, runtimeArguments), minimized);
    }

    void aRunningInstanceIsToldToShowItself() {
        const int port = freePort();
        ScopedEnv scoped;
        scoped.set("NORVANE_INSTANCE_PORT", QByteArray::number(port));
        QTcpServer other;
        // The port is taken before Bootstrap runs, so it finds another instance already listening
        // and must hand over rather than start.
        QVERIFY(other.listen(QHostAddress::LocalHost, quint16(port)));
        QByteArray received;
        // The lambdas capture received and other by reference; this holds because QTRY_COMPARE
        // keeps the test function, and so those locals, alive while bytes arrive.
        connect(&other, &QTcpServer::newConnection, this, [&] {
            QTcpSocket* peer = other.nextPendingConnection();
            connect(peer, &QTcpSocket::readyRead, this, [&, peer] { received += peer->readAll(); });
        });
        // waitFor drives the coroutine to completion; false means this process should not carry on
        // as the main instance.
        QCOMPARE(QCoro::waitFor(Bootstrap::_ensureSingleInstance()), false);
        QTRY_COMPARE(received, QByteArray("SHOW"));
    }

    void theFirstInstanceListensAndShowsItsWindow_data() {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<bool>("shown");
        QTest::newRow("SHOW") << QList<QByteArray>{"SHOW"} << true;
        QTest::newRow("with a line end") << QList<QByteArray>{"SHOW\n"} << true;
        QTest::newRow("among blanks") << QList<QByteArray>{"  SHOW \t"} << true;
        QTest::newRow("lower case") << QList<QByteArray>{"show"} << false;
        // The listener acts on the first chunk alone, so a message split in two never matches.
        QTest::newRow("split over two chunks") << QList<QByteArray>{"SH", "OW"} << false;
    }
    void theFirstInstanceListensAndShowsItsWindow() {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(bool, shown);
        const int port = freePort();
        ScopedEnv scoped;
        scoped.set("NORVANE_INSTANCE_PORT", QByteArray::number(port));
        QQuickWindow window;
        WindowManager::setMainWindow(&window);
        // true means this process became the first instance and is now listening on the port.
        QCOMPARE(QCoro::waitFor(Bootstrap::_ensureSingleInstance()), true);

        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, quint16(port));
        QVERIFY(peer.waitForConnected(2000));
        for (const QByteArray& chunk : chunks) {
            // The listener closes the connection after its first chunk, so later chunks are
            // skipped once the socket has dropped.
            if (peer.state() != QAbstractSocket::ConnectedState) break;
            peer.write(chunk);
            peer.waitForBytesWritten(1000);
            // Waiting lets each chunk arrive as its own read instead of merging with the next.
            QTest::qWait(100);
        }
        // The listener lets the peer go after its first chunk.
        QTRY_COMPARE(peer.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(window.isVisible(), shown);
        // The window is a local that dies at scope end, so WindowManager must not keep pointing at
        // it.
        WindowManager::setMainWindow(nullptr);
    }
};

QTEST_MAIN(BootstrapTest)
#include "bootstrap_test.moc"
