// The settings popup's update check on the real services, against loopback:
// a check that gets no answer shows the failure dialog with its reason, and
// never the "no updates" one.

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "config/desktop_config.h"
#include "core/app_mode_service.h"
#include "di/service_locator.h"
#include "presentation/app_services.h"
#include "presentation/qml_plugins.h"
#include "services/auto_start_service.h"
#include "services/logger_service.h"
#include "services/preferences_store.h"
#include "services/update_service.h"

using namespace nrvn;

class UpdateCheckPopupTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase() {
        ServiceLocator& locator = ServiceLocator::instance();
        auto& logger = locator.registerSingleton(std::make_unique<LoggerService>());
        auto& mode = locator.registerSingleton(std::make_unique<AppModeService>(logger));
        locator.registerSingleton(std::make_unique<UpdateService>(logger));
        // The popup shows the start-at-login switch; nothing here changes it.
        auto& preferences =
            locator.registerSingleton(std::make_unique<PreferencesStore>(m_dir.filePath("preferences.ini")));
        locator.registerSingleton(std::make_unique<AutoStartService>(logger, mode, preferences));
    }
    void cleanupTestCase() {
        DesktopConfig::setBaseUrl({});
        ServiceLocator::instance().reset();
    }

    void aCheckWithoutAnAnswerShowsTheFailureDialog_data() {
        QTest::addColumn<bool>("serverAnswers");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("statusCode");
        QTest::newRow("closed port") << false << "noConnection" << 0;
        QTest::newRow("server error") << true << "serverError" << 500;
    }
    void aCheckWithoutAnAnswerShowsTheFailureDialog() {
        QFETCH(bool, serverAnswers);
        QFETCH(QString, failure);
        QFETCH(int, statusCode);

        // Listening answers every request with a 500; closed, it refuses.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        DesktopConfig::setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
        if (serverAnswers) {
            connect(&server, &QTcpServer::newConnection, &server, [&server] {
                QTcpSocket* socket = server.nextPendingConnection();
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    if (!socket->readAll().contains("\r\n\r\n")) return;
                    socket->write("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
            });
        } else {
            server.close();
        }

        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QList<QQmlError> warnings;
        connect(&engine, &QQmlEngine::warnings, this, [&](const QList<QQmlError>& w) { warnings << w; });
        QQmlComponent component(&engine, QUrl(QStringLiteral(
            "qrc:/qt/qml/Norvane/Desktop/presentation/widgets/header/SettingsPopup.qml")));
        AppServices services;
        QQuickWindow window;
        window.resize(600, 600);
        std::unique_ptr<QObject> object(
            component.createWithInitialProperties({{"services", QVariant::fromValue<QObject*>(&services)}}));
        QVERIFY2(object, qPrintable(component.errorString()));
        auto* popup = qobject_cast<QQuickItem*>(object.get());
        popup->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QVERIFY(QMetaObject::invokeMethod(popup->findChild<QObject*>("updatesRow"), "clicked"));
        QTRY_VERIFY_WITH_TIMEOUT(popup->property("resultDialog").value<QObject*>(), 7000);
        auto* dialog = popup->property("resultDialog").value<QObject*>();
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("update.checkFailed"));
        QCOMPARE(dialog->property("failure").toString(), failure);
        QCOMPARE(dialog->property("statusCode").toInt(), statusCode);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.value(0).toString()));
    }
};

QTEST_MAIN(UpdateCheckPopupTest)
#include "update_check_popup_test.moc"
