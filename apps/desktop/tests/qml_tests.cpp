// Runs the Qt Quick tests in tests/qml against the application's QML modules.
#include <QQmlEngine>
#include <QtQuickTest>

#include "bloc_stand_ins.h"
#include "presentation/qml_plugins.h"

class Setup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() { nrvn::testing::registerBlocStandIns(); }
    void qmlEngineAvailable(QQmlEngine* engine) { engine->addImportPath(QStringLiteral("qrc:/qt/qml")); }
};

QUICK_TEST_MAIN_WITH_SETUP(norvane_qml, Setup)

#include "qml_tests.moc"
