// The server page on the real blocs: what the views read and call exists on
// them, and a press or a pick reaches the services.

#include <QAction>
#include <QMenu>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include "bloc/settings/settings_bloc.h"
#include "presentation/qml_plugins.h"
#include "server_bloc_fixture.h"
#include "services/theme_service.h"
#include "services/tray_service.h"
#include "test_helpers.h"

using namespace nrvn;
using namespace nrvn::testing;

namespace {

// Returns the "text" property of the named descendant. A missing object yields "<missing name>"
// rather than an empty string, so a failed QCOMPARE names the object that could not be found.
QString textOf(QObject* root, const char* name) {
    auto* item = root->findChild<QObject*>(name);
    return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
}

}  // namespace

// Runs ServerControlPage.qml against a real ServerBloc from ServerBlocFixture and a real
// SettingsBloc, and checks what the page shows and what its controls call.
class ServerControlPageTest : public QObject {
    Q_OBJECT
private slots:
    void thePageRunsOnTheRealBlocs() {
        ServerBlocFixture f;
        ThemeService theme{f.logger, f.prefs};
        SettingsBloc settingsBloc{f.settings, theme};
        settingsBloc.add(OnLoadSettings{});

        QQmlEngine engine;
        // Lets the engine resolve the modules the page imports from the resources under
        // qrc:/qt/qml.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QList<QQmlError> warnings;
        // Collects every QML warning the engine emits while the page runs. The final check fails
        // on the first one, so a binding to a property or method the blocs lack is caught even
        // when every visible value matches.
        connect(&engine, &QQmlEngine::warnings, this, [&](const QList<QQmlError>& w) { warnings << w; });
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Norvane/Desktop/presentation/pages/ServerControlPage.qml")));
        QQuickWindow window;
        window.resize(935, 515);
        // The blocs are passed as initial properties, so they are set before the page's bindings
        // are first evaluated. Locals are destroyed in reverse order, so the page is deleted
        // before the window and the engine it belongs to.
        std::unique_ptr<QObject> object(component.createWithInitialProperties(
            {{"serverBloc", QVariant::fromValue<QObject*>(&f.bloc)}, {"settingsBloc", QVariant::fromValue<QObject*>(&settingsBloc)}}));
        QVERIFY2(object, qPrintable(component.errorString()));
        auto* page = qobject_cast<QQuickItem*>(object.get());
        // Reparenting the page into the window's content item is what makes it render; the test
        // then waits until the window is actually exposed.
        page->setParentItem(window.contentItem());
        page->setSize(window.size());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The expected texts are the translation keys themselves, such as "status.serverStopped",
        // not translated strings.
        QCOMPARE(textOf(page, "statusText"), QStringLiteral("status.serverStopped"));
        auto* ipRow = page->findChild<QObject*>("ipRow");
        // QTRY polls because the address is not expected at the first render; the value comes from
        // what ServerBlocFixture sets up.
        QTRY_COMPARE(textOf(ipRow, "value"), QStringLiteral("10.0.0.5"));
        QCOMPARE(textOf(page->findChild<QObject*>("macRow"), "value"), QStringLiteral("info.notAvailable"));
        QCOMPARE(textOf(page->findChild<QObject*>("vpnRow"), "value"), QStringLiteral("vpn.notDetected"));

        // A pick in the port selector reaches both blocs.
        const int port = freePort();
        auto* selector = page->findChild<QQuickItem*>("portSelector");
        // Calls the selector's QML function _selectPort directly, as a pick would. invokeMethod
        // returns false if no such function exists, which fails the test.
        QVERIFY(QMetaObject::invokeMethod(selector, "_selectPort", Q_ARG(QVariant, port)));
        QCOMPARE(f.bloc.state().port, port);
        QCOMPARE(settingsBloc.state().port, port);

        // The button starts the server; its banner reaches the logs panel.
        auto* button = page->findChild<QQuickItem*>("actionButton");
        // Emits the button's clicked signal through the meta-object, the same path a press takes,
        // without synthesising mouse events.
        QVERIFY(QMetaObject::invokeMethod(button, "clicked"));
        QTRY_COMPARE(f.bloc.state().status, ServerStatus::running);
        QTRY_COMPARE(textOf(page, "statusText"), QStringLiteral("status.serverRunning"));
        QCOMPARE(button->property("text").toString(), QStringLiteral("server.stopServer"));
        auto* logList = page->findChild<QQuickItem*>("logList");
        QTRY_VERIFY(logList->property("count").toInt() > 0);
        // The list shows exactly one row for each log entry the bloc holds.
        QCOMPARE(logList->property("count").toInt(), f.bloc.state().logs.size());

        // The button now offers the stop action, so this second click should stop the server.
        QVERIFY(QMetaObject::invokeMethod(button, "clicked"));
        QTRY_COMPARE(f.bloc.state().status, ServerStatus::stopped);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.value(0).toString()));
    }

    // The tray's middle entry and the page's button, in every state of the
    // server: the same label, both usable or neither, and the tray's choice
    // is the one the button makes.
    void theTrayOffersWhatThePageOffers_data() {
        // Each row pairs a server status and a retrying flag with the button label, whether the
        // button is enabled, what the tray publishes when its entry is triggered, and the status
        // text.
        QTest::addColumn<ServerStatus>("status");
        QTest::addColumn<bool>("retrying");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QList<TrayAction>>("trayChoice");
        QTest::addColumn<QString>("statusText");

        using S = ServerStatus;
        // An empty list is the expectation for rows whose entry is disabled: triggering it
        // publishes nothing.
        const QList<TrayAction> none{}, start{TrayAction::startServer}, stop{TrayAction::stopServer};
        QTest::newRow("stopped") << S::stopped << false << "server.startServer" << true << start
                                 << "status.serverStopped";
        QTest::newRow("starting") << S::starting << false << "server.starting" << false << none << "status.starting";
        QTest::newRow("running") << S::running << false << "server.stopServer" << true << stop
                                 << "status.serverRunning";
        QTest::newRow("stopping") << S::stopping << false << "server.stopping" << false << none << "status.stopping";
        // An error without retrying offers a fresh start, as a stopped server does; only the
        // status text differs.
        QTest::newRow("failed") << S::error << false << "server.startServer" << true << start
                                << "status.couldNotStart";
        // With retrying set, both error and starting offer "stopRetrying", which publishes the
        // tray's stopServer action.
        QTest::newRow("failed, retrying") << S::error << true << "server.stopRetrying" << true << stop
                                          << "status.retrying";
        QTest::newRow("retry attempt") << S::starting << true << "server.stopRetrying" << true << stop
                                       << "status.retrying";
    }
    void theTrayOffersWhatThePageOffers() {
        QFETCH(ServerStatus, status);
        QFETCH(bool, retrying);
        QFETCH(QString, label);
        QFETCH(bool, usable);
        QFETCH(QList<TrayAction>, trayChoice);
        QFETCH(QString, statusText);

        ServerBlocFixture f;
        ThemeService theme{f.logger, f.prefs};
        SettingsBloc settingsBloc{f.settings, theme};
        TrayService tray(f.logger);
        // waitFor runs the event loop until the coroutine ends, so the tray menu exists before its
        // labels are set.
        QCoro::waitFor(tray.init());
        // The labels the window gives the tray: the page's own texts.
        QCoro::waitFor(tray.updateLabels(TrayLabels{.open = "tray.open",
                                                    .start = "server.startServer",
                                                    .stop = "server.stopServer",
                                                    .stopRetrying = "server.stopRetrying",
                                                    .starting = "server.starting",
                                                    .stopping = "server.stopping",
                                                    .exit = "tray.exit"}));
        // As the window does: the tray follows the bloc's action.
        connect(&f.bloc, &ServerBloc::actionChanged, &tray,
                [&] { QCoro::waitFor(tray.setServerAction(f.bloc.action())); });

        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Norvane/Desktop/presentation/pages/ServerControlPage.qml")));
        QQuickWindow window;
        window.resize(935, 515);
        std::unique_ptr<QObject> object(component.createWithInitialProperties(
            {{"serverBloc", QVariant::fromValue<QObject*>(&f.bloc)}, {"settingsBloc", QVariant::fromValue<QObject*>(&settingsBloc)}}));
        QVERIFY2(object, qPrintable(component.errorString()));
        auto* page = qobject_cast<QQuickItem*>(object.get());
        // Unlike the first test, the window is never shown here; only properties are read.
        page->setParentItem(window.contentItem());

        // The events go straight to the bloc. The checks below use no QTRY, so the page, and the
        // tray through actionChanged, must have caught up by the time add returns.
        f.bloc.add(OnServerStatusChanged{status});
        f.bloc.add(OnRetryingChanged{retrying});

        auto* button = page->findChild<QQuickItem*>("actionButton");
        QCOMPARE(button->property("text").toString(), label);
        QCOMPARE(button->property("isEnabled").toBool(), usable);
        QCOMPARE(textOf(page, "statusText"), statusText);
        // Index 2 is the entry this test treats as the tray's middle one, the counterpart of the
        // page's button.
        QAction* entry = tray.menu()->actions().at(2);
        QCOMPARE(tray.menuLabels().at(2), label);
        QCOMPARE(entry->isEnabled(), usable);
        // The spy is created just before the trigger, so only emissions caused by this trigger are
        // counted.
        QSignalSpy chosen(&tray, &TrayService::actionTriggered);
        entry->trigger();
        QList<TrayAction> published;
        // Collects the TrayAction carried as the first argument of each emission, in order.
        for (const auto& args : chosen) published << args.at(0).value<TrayAction>();
        QCOMPARE(published, trayChoice);
    }
};
// QTEST_MAIN, unlike QTEST_GUILESS_MAIN, provides a GUI application, which the QQuickWindow needs.
QTEST_MAIN(ServerControlPageTest)
#include "server_control_page_test.moc"
