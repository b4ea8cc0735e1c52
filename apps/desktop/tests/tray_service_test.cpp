/*
 * Exercises TrayService under a full QApplication. init creates a child QSystemTrayIcon whose
 * context menu is tray.menu(), and the tests expect five menu entries: open, separator, server
 * action, separator, exit. The middle entry follows setServerAction, and all texts follow
 * updateLabels. Each test builds its own logger and service and waits for init before anything
 * else. Results are read only through menuLabels, the menu's QActions, the menuRebuilt,
 * actionTriggered and actionStreamClosed signals, and the log. A rebuild replaces the QMenu, so
 * QPointer is used to see old objects go away.
 */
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

// The labels right after init; the empty strings are the separators.
const QStringList kInitialStopped{"Open Norvane", "", "Start Server", "", "Exit"};
// The "&" is kept as written, and the relabelled rows expect it back unchanged from menuLabels.
const TrayLabels kSpanish{.open = "Abrir & ver",
                          .start = "Iniciar",
                          .stop = "Detener",
                          .stopRetrying = "No reintentar",
                          .starting = "Iniciando…",
                          .stopping = "Deteniendo…",
                          .exit = "Salir"};

// Unwraps the first argument of each recorded emission; this needs TrayAction registered in
// initTestCase.
QList<TrayAction> actionsOf(const QSignalSpy& spy) {
    QList<TrayAction> out;
    for (const auto& args : spy) out << args.at(0).value<TrayAction>();
    return out;
}

}  // namespace

class TrayServiceTest : public QObject {
    Q_OBJECT
private slots:
    // QSignalSpy can record a TrayAction argument only once the type is registered.
    void initTestCase() { qRegisterMetaType<TrayAction>(); }

    // Under the offscreen platform there is no tray host: init must warn,
    // finish, and still leave a working menu on an icon that is shown, so that
    // a tray host that comes later gets it.
    void initReportsTheTrayStateAndBuildsTheMenu() {
        LoggerService logger;
        LogRecorder log(logger);
        TrayService tray(logger);
        QCoro::waitFor(tray.init());

        // The icon is found as a QObject child, so it is owned by the service.
        auto* icon = tray.findChild<QSystemTrayIcon*>();
        QVERIFY(icon);
        QCOMPARE(icon->toolTip(), QString("Norvane Desktop"));
        QVERIFY(!icon->icon().isNull());
        QVERIFY(tray.menu());
        QCOMPARE(icon->contextMenu(), tray.menu());
        QCOMPARE(tray.menuLabels(), kInitialStopped);

        // Exactly one line in either branch: success when a tray exists, warning when it does not.
        QCOMPARE(log.lines.size(), 1);
        QCOMPARE(log.lines[0].tag, QString("TrayService"));
        // The expected line depends on whether the machine running the test offers a tray.
        if (QSystemTrayIcon::isSystemTrayAvailable()) {
            QCOMPARE(log.lines[0].message, QString("✅ TrayService initialized (Linux)"));
            QCOMPARE(log.lines[0].level, LogLevel::success);
        } else {
            QCOMPARE(log.lines[0].message,
                     QString("⚠️ Failed to initialize system tray on Linux: no system tray is available on this desktop"));
            QCOMPARE(log.lines[0].level, LogLevel::warning);
        }
        // The icon is shown even when the warning was logged.
        QVERIFY(icon->isVisible());
    }

    // Each row gives whether Spanish labels are applied, the setServerAction calls in order, the
    // expected labels, and whether the middle entry is enabled.
    void menuShowsTheLabelsAndTheServerAction_data() {
        QTest::addColumn<bool>("relabel");
        QTest::addColumn<QList<ServerAction>>("actionCalls");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("middleEnabled");

        QTest::newRow("initial") << false << QList<ServerAction>{} << kInitialStopped << true;
        QTest::newRow("running") << false << QList<ServerAction>{ServerAction::stop}
                                 << QStringList{"Open Norvane", "", "Stop Server", "", "Exit"} << true;
        QTest::newRow("running, then stopped") << false << QList<ServerAction>{ServerAction::stop, ServerAction::start}
                                               << kInitialStopped << true;
        QTest::newRow("relabelled, stopped") << true << QList<ServerAction>{}
                                             << QStringList{"Abrir & ver", "", "Iniciar", "", "Salir"} << true;
        QTest::newRow("relabelled, running") << true << QList<ServerAction>{ServerAction::stop}
                                             << QStringList{"Abrir & ver", "", "Detener", "", "Salir"} << true;
        // "No reintentar" stays enabled, like start and stop.
        QTest::newRow("relabelled, retrying") << true << QList<ServerAction>{ServerAction::stopRetrying}
                                              << QStringList{"Abrir & ver", "", "No reintentar", "", "Salir"} << true;
        // Starting and stopping show their progress label and disable the middle entry.
        QTest::newRow("relabelled, starting") << true << QList<ServerAction>{ServerAction::starting}
                                              << QStringList{"Abrir & ver", "", "Iniciando…", "", "Salir"} << false;
        QTest::newRow("relabelled, stopping") << true << QList<ServerAction>{ServerAction::stop, ServerAction::stopping}
                                              << QStringList{"Abrir & ver", "", "Deteniendo…", "", "Salir"} << false;
    }
    void menuShowsTheLabelsAndTheServerAction() {
        QFETCH(bool, relabel);
        QFETCH(QList<ServerAction>, actionCalls);
        QFETCH(QStringList, expected);
        QFETCH(bool, middleEnabled);

        LoggerService logger;
        TrayService tray(logger);
        QCoro::waitFor(tray.init());
        // Labels are applied before the actions, and the action label must still come from the new
        // set.
        if (relabel) QCoro::waitFor(tray.updateLabels(kSpanish));
        for (ServerAction action : actionCalls) QCoro::waitFor(tray.setServerAction(action));

        QCOMPARE(tray.menuLabels(), expected);
        const auto entries = tray.menu()->actions();
        QCOMPARE(entries.size(), 5);
        // Indices 1 and 3 must be separators, and only index 2 may be disabled. In the "starting"
        // row, index 2 is expected disabled while 0 and 4 stay enabled.
        for (int i = 0; i < entries.size(); ++i) {
            QCOMPARE(entries[i]->isSeparator(), i == 1 || i == 3);
            if (!entries[i]->isSeparator()) QCOMPARE(entries[i]->isEnabled(), i != 2 || middleEnabled);
        }
        QCOMPARE(tray.findChild<QSystemTrayIcon*>()->contextMenu(), tray.menu());
    }

    void onlyRealChangesOfTheRunningStateRebuild() {
        LoggerService logger;
        TrayService tray(logger);
        QSignalSpy rebuilt(&tray, &TrayService::menuRebuilt);
        QCoro::waitFor(tray.init());
        // init builds the menu exactly once.
        QCOMPARE(rebuilt.count(), 1);
        QPointer<QMenu> first = tray.menu();

        // start equals the state init leaves, so no rebuild.
        QCoro::waitFor(tray.setServerAction(ServerAction::start));
        QCOMPARE(rebuilt.count(), 1);
        QCoro::waitFor(tray.setServerAction(ServerAction::stop));
        // A repeated stop is not a change, so stop rebuilds once and the count is 2.
        QCoro::waitFor(tray.setServerAction(ServerAction::stop));
        QCOMPARE(rebuilt.count(), 2);
        QCOMPARE(tray.serverAction(), ServerAction::stop);
        // Labels always rebuild, even unchanged ones.
        QCoro::waitFor(tray.updateLabels(TrayLabels{}));
        QCOMPARE(rebuilt.count(), 3);

        QCOMPARE(tray.findChild<QSystemTrayIcon*>()->contextMenu(), tray.menu());
        // Each rebuild replaces the menu object, and the icon points at the new one.
        QVERIFY(tray.menu() != first);
        // QTRY_VERIFY processes events between tries, so a deletion that runs later from the event
        // loop still passes.
        QTRY_VERIFY(first.isNull());
    }

    // Each row gives the server action set before the click, the menu index triggered, and the
    // actions expected to be published.
    void menuEntriesPublishTheirActions_data() {
        QTest::addColumn<ServerAction>("serverAction");
        QTest::addColumn<int>("entry");
        QTest::addColumn<QList<TrayAction>>("expected");

        QTest::newRow("open") << ServerAction::start << 0 << QList<TrayAction>{TrayAction::openWindow};
        QTest::newRow("middle, stopped") << ServerAction::start << 2 << QList<TrayAction>{TrayAction::startServer};
        QTest::newRow("middle, running") << ServerAction::stop << 2 << QList<TrayAction>{TrayAction::stopServer};
        QTest::newRow("middle, retrying") << ServerAction::stopRetrying << 2
                                          << QList<TrayAction>{TrayAction::stopServer};
        // Even when triggered although disabled, the entry does nothing while
        // the server is on its way.
        QTest::newRow("middle, starting") << ServerAction::starting << 2 << QList<TrayAction>{};
        // Stopping publishes nothing, like starting.
        QTest::newRow("middle, stopping") << ServerAction::stopping << 2 << QList<TrayAction>{};
        QTest::newRow("exit") << ServerAction::stop << 4 << QList<TrayAction>{TrayAction::exit};
    }
    void menuEntriesPublishTheirActions() {
        QFETCH(ServerAction, serverAction);
        QFETCH(int, entry);
        QFETCH(QList<TrayAction>, expected);

        LoggerService logger;
        TrayService tray(logger);
        QCoro::waitFor(tray.init());
        QCoro::waitFor(tray.setServerAction(serverAction));
        // Created after setup, so only the triggered entry is counted.
        QSignalSpy actions(&tray, &TrayService::actionTriggered);

        QAction* chosen = tray.menu()->actions().at(entry);
        // QAction::trigger does nothing on a disabled action, so it is enabled to reach the
        // service's own handler.
        chosen->setEnabled(true);
        chosen->trigger();
        QCOMPARE(actionsOf(actions), expected);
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

        // The signal is emitted by hand, which needs no tray host and no real click.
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
        // The icon is either already deleted or at least hidden right after dispose.
        QVERIFY(!icon || !icon->isVisible());
        QTRY_VERIFY(icon.isNull());

        // The entries taken before dispose, a later setServerAction and a second dispose must all
        // publish nothing and not close the stream again.
        for (QAction* entry : entries) entry->trigger();
        QCoro::waitFor(tray.setServerAction(ServerAction::stop));
        QCoro::waitFor(tray.dispose());
        QCOMPARE(actions.count(), 0);
        QCOMPARE(closed.count(), 1);
    }

    void iconAssetIsBundled() {
        const QImage image(TrayService::iconPath);
        QVERIFY(!image.isNull());
        // The asset must be 64×64 with an alpha channel.
        QCOMPARE(image.size(), QSize(64, 64));
        QVERIFY(image.hasAlphaChannel());
        // Transparent around the symbol, opaque amber on the bar.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        // An exact colour match, so a re-exported image with any shift in this pixel fails.
        QCOMPARE(QColor(image.pixel(32, 20)), QColor("#DCA24C"));
    }
};

QTEST_MAIN(TrayServiceTest)
#include "tray_service_test.moc"
