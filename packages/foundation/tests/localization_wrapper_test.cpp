// The views' side of localisation: LocalizationWrapper installs the facility's
// translations for qsTrId() and redraws every text on a language change;
// MultiWrapper nests its wrappers first-outermost around the child.

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

#include "di/service_locator.h"
#include "locales/app_locales.h"
#include "locales/localization.h"
#include "services/localization_service.h"
#include "services/logger_service.h"
#include "services/preferences_store.h"
#include "translation_files.h"
#include "wrappers/localization_wrapper.h"

#include <QtQml/qqmlextensionplugin.h>
// Imports the statically linked QML plugin so the test's QML can import Norvane.Foundation.
Q_IMPORT_QML_PLUGIN(NorvaneFoundationPlugin)

using namespace nrvn;
using namespace nrvn::testing;

namespace {

// Compiles the QML text in the engine and parents the new item to the window's content item. On a
// compile error it logs the errors and returns null, which the slots check with QVERIFY. The
// caller owns the item.
std::unique_ptr<QQuickItem> create(QQmlEngine& engine, const QByteArray& qml, QQuickWindow& window) {
    QQmlComponent component(&engine);
    component.setData(qml, QUrl());
    std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem*>(component.create()));
    if (!item) qWarning() << component.errorString();
    else item->setParentItem(window.contentItem());
    return item;
}

}  // namespace

class LocalizationWrapperTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        // The locator is cleared first so nothing registered by an earlier slot remains. The
        // logger, preferences and service are then registered as singletons, and the service
        // starts in English before any QML exists.
        ServiceLocator::instance().reset();
        m_files = std::make_unique<TranslationFiles>();
        m_files->write("en", R"({"info": {"ipAddress": "IP address"}})");
        m_files->write("es", R"({"info": {"ipAddress": "Dirección IP"}})");
        auto& locator = ServiceLocator::instance();
        auto& logger = locator.registerSingleton(std::make_unique<LoggerService>());
        auto& prefs = locator.registerSingleton(std::make_unique<PreferencesStore>(m_files->pathOf("prefs")));
        m_service = &locator.registerSingleton(std::make_unique<LocalizationService>(
            logger, prefs, AppLocales::supportedLocales(), Locale("en"), m_files->root()));
        m_service->localization().setSystemLocale(Locale("en"));
        // init finishes before the engine is made, so the first wrapper finds translations already
        // loaded.
        QCoro::waitFor(m_service->init());
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    }
    void cleanup() {
        // The engine is destroyed before the services, so no QML object outlives the facility it
        // may hold.
        m_engine.reset();
        ServiceLocator::instance().reset();
    }

    void textsFollowTheLanguage() {
        QQuickWindow window;
        auto root = create(*m_engine, R"(
            import QtQuick
            import Norvane.Foundation
            LocalizationWrapper {
                property alias label: label
                Text { id: label; text: qsTrId("info.ipAddress") + " / " + qsTrId("info.missing") }
                Item { objectName: "view"; property var facility: LocalizationWrapper.localization }
            })", window);
        QVERIFY(root);
        auto* label = root->property("label").value<QObject*>();
        // The known id is translated and the unknown one shows as its id.
        QCOMPARE(label->property("text").toString(), QStringLiteral("IP address / info.missing"));
        auto* view = root->findChild<QObject*>("view");
        // The attached LocalizationWrapper.localization property gives nested items the service's
        // own facility.
        QCOMPARE(view->property("facility").value<Localization*>(), &m_service->localization());

        // Switching the language re-evaluates the qsTrId bindings with no change to the QML.
        QCoro::waitFor(m_service->localization().setLocale(Locale("es")));
        QCOMPARE(label->property("text").toString(), QStringLiteral("Dirección IP / info.missing"));
        // A view in the window's overlay, beside the wrapped views, is served too.
        QQuickItem beside(window.contentItem());
        // of() finds the facility for any item under the window's content item, even outside the
        // wrapper, and gives null for an item in no window.
        QCOMPARE(LocalizationWrapper::of(&beside), &m_service->localization());
        QQuickItem elsewhere;
        QCOMPARE(LocalizationWrapper::of(&elsewhere), nullptr);
    }

    void withoutTheServiceViewsShowTheirKeys() {
        // With the locator emptied the wrapper finds no service. qsTrId then returns the id, and
        // the localization property is null.
        ServiceLocator::instance().reset();
        QQuickWindow window;
        auto root = create(*m_engine, R"(
            import QtQuick
            import Norvane.Foundation
            LocalizationWrapper { property string text: qsTrId("info.ipAddress") })", window);
        QVERIFY(root);
        QCOMPARE(root->property("text").toString(), QStringLiteral("info.ipAddress"));
        QCOMPARE(root->property("localization").value<Localization*>(), nullptr);
    }

    // wrappers lists components built in order, each inside the one before. child is built
    // innermost and exposed as content.
    void multiWrapperPutsTheFirstWrapperOutermost() {
        QQuickWindow window;
        auto root = create(*m_engine, R"(
            import QtQuick
            import Norvane.Foundation
            MultiWrapper {
                width: 200; height: 100
                wrappers: [
                    Component { Item { objectName: "first" } },
                    Component { Item { objectName: "second" } }
                ]
                child: Component { Item { objectName: "child" } }
            })", window);
        QVERIFY(root);
        auto* content = root->property("content").value<QQuickItem*>();
        QVERIFY(content);
        QCOMPARE(content->objectName(), QStringLiteral("child"));
        QCOMPARE(content->parentItem()->objectName(), QStringLiteral("second"));
        QCOMPARE(content->parentItem()->parentItem()->objectName(), QStringLiteral("first"));
        QCOMPARE(content->parentItem()->parentItem()->parentItem(), root.get());
        // The child takes the MultiWrapper's width of 200 through both wrappers.
        QCOMPARE(content->width(), 200.0);
    }

private:
    std::unique_ptr<TranslationFiles> m_files;
    LocalizationService* m_service = nullptr;
    std::unique_ptr<QQmlEngine> m_engine;
};

// QTEST_MAIN is used rather than the GUI-less form because QQuickWindow needs a GUI application.
QTEST_MAIN(LocalizationWrapperTest)
#include "localization_wrapper_test.moc"
