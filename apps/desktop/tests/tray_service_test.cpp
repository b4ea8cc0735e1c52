#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

#include <QCoro/QCoroTask>

#include "log_recorder.h"
#include "models/server_status.h"
#include "services/logger_service.h"
#include "services/tray_service.h"

using namespace nrvn;
using nrvn::testing::LogRecorder;

namespace {

const QStringList kInitialStopped{"Open Norvane", "", "Start Server", "", "Exit"};

QList<TrayAction> actionsOf(const QSignalSpy& spy) {
    QList<TrayAction> out;
    for (const auto& args : spy) out << args.at(0).value<TrayAction>();
    return out;
}

}  // namespace

class TrayServiceTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qRegisterMetaType<TrayAction>(); }

    // Under the offscreen platform there is no tray host: init must warn,
    // finish, and still leave a working menu on an icon that is shown, so that
    // a tray host that comes later gets it.
    void initReportsTheTrayStateAndBuildsTheMenu() {
        LoggerService logger;
        LogRecorder log(logger);
        TrayService tray(logger);
        QCoro::waitFor(tray.init());

        auto* icon = tray.findChild<QSystemTrayIcon*>();
        QVERIFY(icon);
        QCOMPARE(icon->toolTip(), QString("Norvane Desktop"));
        QVERIFY(!icon->icon().isNull());
        QVERIFY(tray.menu());
        QCOMPARE(icon->contextMenu(), tray.menu());
        QCOMPARE(tray.menuLabels(), kInitialStopped);

        QCOMPARE(log.lines.size(), 1);
        QCOMPARE(log.lines[0].tag, QString("TrayService"));
        if (QSystemTrayIcon::isSystemTrayAvailable()) {
            QCOMPARE(log.lines[0].message, QString("✅ TrayService initialized (Linux)"));
            QCOMPARE(log.lines[0].level, LogLevel::success);
        } else {
            QCOMPARE(log.lines[0].message,
                     QString("⚠️ Failed to initialize system tray on Linux: no system tray is available on this desktop"));
            QCOMPARE(log.lines[0].level, LogLevel::warning);
        }
        QVERIFY(icon->isVisible());
    }

    void menuShowsTheLabelsAndTheRunningState_data() {
        QTest::addColumn<bool>("relabel");
        QTest::addColumn<QList<bool>>("runningCalls");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("initial") << false << QList<bool>{} << kInitialStopped;
        QTest::newRow("running") << false << QList<bool>{true}
                                 << QStringList{"Open Norvane", "", "Stop Server", "", "Exit"};
        QTest::newRow("running, then stopped") << false << QList<bool>{true, false} << kInitialStopped;
        QTest::newRow("relabelled, stopped") << true << QList<bool>{}
                                             << QStringList{"Abrir & ver", "", "Iniciar", "", "Salir"};
        QTest::newRow("relabelled, running") << true << QList<bool>{true}
                                             << QStringList{"Abrir & ver", "", "Detener", "", "Salir"};
    }
    void menuShowsTheLabelsAndTheRunningState() {
        QFETCH(bool, relabel);
        QFETCH(QList<bool>, runningCalls);
        QFETCH(QStringList, expected);

        LoggerService logger;
        TrayService tray(logger);
        QCoro::waitFor(tray.init());
        if (relabel) QCoro::waitFor(tray.updateLabels("Abrir & ver", "Iniciar", "Detener", "Salir"));
        for (bool running : runningCalls) QCoro::waitFor(tray.setServerRunning(running));

        QCOMPARE(tray.menuLabels(), expected);
        const auto entries = tray.menu()->actions();
        QCOMPARE(entries.size(), 5);
        for (int i = 0; i < entries.size(); ++i) {
            QCOMPARE(entries[i]->isSeparator(), i == 1 || i == 3);
            if (!entries[i]->isSeparator()) QVERIFY(entries[i]->isEnabled());
        }
        QCOMPARE(tray.findChild<QSystemTrayIcon*>()->contextMenu(), tray.menu());
    }

    void onlyRealChangesOfTheRunningStateRebuild() {
        LoggerService logger;
        TrayService tray(logger);
        QSignalSpy rebuilt(&tray, &TrayService::menuRebuilt);
        QCoro::waitFor(tray.init());
        QCOMPARE(rebuilt.count(), 1);
        QPointer<QMenu> first = tray.menu();

        QCoro::waitFor(tray.setServerRunning(false));
        QCOMPARE(rebuilt.count(), 1);
        QCoro::waitFor(tray.setServerRunning(true));
        QCoro::waitFor(tray.setServerRunning(true));
        QCOMPARE(rebuilt.count(), 2);
        QVERIFY(tray.isServerRunning());
        // Labels always rebuild, even unchanged ones.
        QCoro::waitFor(tray.updateLabels("Open Norvane", "Start Server", "Stop Server", "Exit"));
        QCOMPARE(rebuilt.count(), 3);

        QCOMPARE(tray.findChild<QSystemTrayIcon*>()->contextMenu(), tray.menu());
        QVERIFY(tray.menu() != first);
        QTRY_VERIFY(first.isNull());
    }

    void menuEntriesPublishTheirActions_data() {
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("entry");
        QTest::addColumn<TrayAction>("expected");

        QTest::newRow("open") << false << 0 << TrayAction::openWindow;
        QTest::newRow("middle, stopped") << false << 2 << TrayAction::startServer;
        QTest::newRow("middle, running") << true << 2 << TrayAction::stopServer;
        QTest::newRow("exit") << true << 4 << TrayAction::exit;
    }
    void menuEntriesPublishTheirActions() {
        QFETCH(bool, running);
        QFETCH(int, entry);
        QFETCH(TrayAction, expected);

        LoggerService logger;
        TrayService tray(logger);
        QCoro::waitFor(tray.init());
        QCoro::waitFor(tray.setServerRunning(running));
        QSignalSpy actions(&tray, &TrayService::actionTriggered);

        tray.menu()->actions().at(entry)->trigger();
        QCOMPARE(actionsOf(actions), QList<TrayAction>{expected});
    }

    void onlyAClickOnTheIconOpensTheWindow_data() {
        QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
        QTest::addColumn<bool>("opens");

        QTest::newRow("click") << QSystemTrayIcon::Trigger << true;
        QTest::newRow("double click") << QSystemTrayIcon::DoubleClick << false;
        QTest::newRow("middle click") << QSystemTrayIcon::MiddleClick << false;
        QTest::newRow("context") << QSystemTrayIcon::Context << false;
        QTest::newRow("unknown") << QSystemTrayIcon::Unknown << false;
    }
    void onlyAClickOnTheIconOpensTheWindow() {
        QFETCH(QSystemTrayIcon::ActivationReason, reason);
        QFETCH(bool, opens);

        LoggerService logger;
        TrayService tray(logger);
        QCoro::waitFor(tray.init());
        QSignalSpy actions(&tray, &TrayService::actionTriggered);

        emit tray.findChild<QSystemTrayIcon*>()->activated(reason);
        QCOMPARE(actionsOf(actions), opens ? QList<TrayAction>{TrayAction::openWindow} : QList<TrayAction>{});
    }

    void disposeRemovesTheIconAndClosesTheStreamOnce() {
        LoggerService logger;
        TrayService tray(logger);
        QCoro::waitFor(tray.init());
        QPointer<QSystemTrayIcon> icon = tray.findChild<QSystemTrayIcon*>();
        const auto entries = tray.menu()->actions();
        QSignalSpy actions(&tray, &TrayService::actionTriggered);
        QSignalSpy closed(&tray, &TrayService::actionStreamClosed);

        QCoro::waitFor(tray.dispose());
        QCOMPARE(closed.count(), 1);
        QVERIFY(!icon || !icon->isVisible());
        QTRY_VERIFY(icon.isNull());

        for (QAction* entry : entries) entry->trigger();
        QCoro::waitFor(tray.setServerRunning(true));
        QCoro::waitFor(tray.dispose());
        QCOMPARE(actions.count(), 0);
        QCOMPARE(closed.count(), 1);
    }

    void iconAssetIsBundled() {
        const QImage image(TrayService::iconPath);
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), QSize(64, 64));
        QVERIFY(image.hasAlphaChannel());
        // Transparent around the symbol, opaque amber on the bar.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(QColor(image.pixel(32, 20)), QColor("#DCA24C"));
    }
};

QTEST_MAIN(TrayServiceTest)
#include "tray_service_test.moc"
