// The error path's views: the fallback view after a failed start (its report
// without the app's locale, "Quit" asking for exit code 1) and the screen
// that takes the place of a view that failed to load.

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include "shell/error/error_handler.h"
#include "shell/view_loader.h"
#include "log_recorder.h"
#include "presentation/qml_plugins.h"
#include "services/logger_service.h"

using namespace nrvn;
using namespace nrvn::testing;

namespace {

// Finds a descendant by object name and reads its "text" property. A missing object yields an
// empty string, so the checks below fail rather than dereference null.
QString textOf(QObject* root, const char* name) {
    auto* item = root->findChild<QObject*>(name);
    return item ? item->property("text").toString() : QString();
}

}  // namespace

class ErrorViewsTest : public QObject {
    Q_OBJECT
private slots:
    // Each test gets a new engine and window, so exit signals and views from one test never reach
    // the next. The window is 935 wide, a width checked again below, and is waited on until
    // exposed so item geometry is real.
    void init() {
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(935, 515);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup() {
        // The window, holding the view the engine created, goes before the engine.
        m_window.reset();
        m_engine.reset();
    }

    void theFallbackViewReportsAndQuitsWithOne() {
        QQuickItem* view = showView(*m_engine, *m_window, QStringLiteral("shell/error/FallbackApp.qml"),
                                    {{"error", "ServiceNotRegistered: PreferencesStore"}});
        QVERIFY(view);
        // Skipping empty parts keeps blank separator lines out of the count of seven.
        const QStringList lines = textOf(view, "report").split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 7);
        QVERIFY(lines[0].startsWith("Timestamp: "));
        QVERIFY(lines[5].startsWith("Theme: "));
        QCOMPARE(lines[6], QStringLiteral("Error: ServiceNotRegistered: PreferencesStore"));

        // Quit is observed through QQmlEngine::exit, whose argument is the code Qt.exit was given;
        // exits.first().first() is that code.
        QSignalSpy exits(m_engine.get(), &QQmlEngine::exit);
        // Emitting clicked directly needs no mouse event. invokeMethod returns false, failing the
        // check, when the button is absent.
        QVERIFY(QMetaObject::invokeMethod(view->findChild<QObject*>("quitButton"), "clicked"));
        QCOMPARE(exits.size(), 1);
        QCOMPARE(exits.first().first().toInt(), 1);
    }

    void aViewThatFailsToLoadIsReplacedAndReported() {
        LoggerService logger;
        LogRecorder log(logger);
        // The logger is set only around showView so that exactly the load failure is recorded, and
        // it is cleared before the local LoggerService is destroyed at the end of the test.
        ErrorHandler::instance().setLogger(&logger);
        QQuickItem* view = showView(*m_engine, *m_window, QStringLiteral("presentation/NoSuchView.qml"));
        ErrorHandler::instance().setLogger(nullptr);
        QVERIFY(view);
        QCOMPARE(view->parentItem(), m_window->contentItem());
        // Polled because the replacement takes the window's 935 width, set in init, only once
        // layout has run.
        QTRY_COMPARE(view->width(), 935.0);
        QVERIFY(textOf(view, "report").contains(QStringLiteral("Error: ")));
        QVERIFY(textOf(view, "report").contains(QStringLiteral("NoSuchView.qml")));
        QCOMPARE(log.lines.size(), 1);
        QVERIFY(log.lines[0].message.startsWith(QStringLiteral("❌ Unhandled error: ")));
        QCOMPARE(log.lines[0].tag, QStringLiteral("ErrorHandler"));
    }

private:
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
};

QTEST_MAIN(ErrorViewsTest)
#include "error_views_test.moc"
