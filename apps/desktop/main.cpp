// norvane-desktop: the window and tray of the Norvane power server.
#include <exception>
#include <memory>

#include <malloc.h>

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSaveFile>
#include <QTimer>

#include <QCoro/QCoroTask>

#include "shell/bootstrap.h"
#include "shell/error/error_handler.h"
#include "core/error/unawaited.h"
#include "shell/view_loader.h"
#include "shell/window_manager.h"
#include "di/service_locator.h"
#include "presentation/qml_plugins.h"
#include "services/logger_service.h"

using namespace nrvn;

namespace {

// The texts a person sees, one per line, depth first.
void collectTexts(const QQuickItem* item, QStringList& texts) {
    if (!item->isVisible()) return;
    const QVariant text = item->property("text");
    if (text.isValid() && !text.toString().isEmpty()) texts << text.toString();
    for (const QQuickItem* child : item->childItems()) collectTexts(child, texts);
}

// For end-to-end tests and benchmarks: with NORVANE_UI_PROBE set to a file,
// the window's visible texts are written there twice a second, and after the
// first frames (so that a reader sees the first drawn page at once).
void startUiProbe(QQuickWindow& window) {
    const QString path = qEnvironmentVariable("NORVANE_UI_PROBE");
    if (path.isEmpty()) return;
    const auto write = [&window, path] {
        QStringList texts;
        if (window.isVisible()) collectTexts(window.contentItem(), texts);
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return;
        file.write((QStringLiteral("visible: %1\n").arg(window.isVisible() ? "true" : "false") + texts.join('\n') + '\n')
                       .toUtf8());
        file.commit();
    };
    auto* timer = new QTimer(&window);
    QObject::connect(timer, &QTimer::timeout, &window, write);
    timer->start(500);
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [write, frames = 0]() mutable {
        if (++frames <= 10) write();
    });
}

QString errorText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QCoro::Task<> startUp(QStringList arguments, QStringList runtimeArguments, QQmlEngine& engine,
                      QQuickWindow& window) {
    bool firstInstance = false;
    std::exception_ptr failure;
    try {
        firstInstance = co_await Bootstrap::init(arguments, runtimeArguments, window);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString error = errorText(failure);
        ErrorHandler::instance().handleError(error);
        showView(engine, window, QStringLiteral("shell/error/FallbackApp.qml"), {{"error", error}});
        co_return;
    }
    if (!firstInstance) {
        QCoreApplication::exit(0);
        co_return;
    }
    ErrorHandler::instance().setLogger(&ServiceLocator::instance().get<LoggerService>());
    showView(engine, window, QStringLiteral("presentation/app/NorvaneDesktop.qml"));
    try {
        co_await Bootstrap::handleStartupBehavior(window);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) ErrorHandler::instance().handleError(errorText(failure));
}

}  // namespace

int main(int argc, char** argv) {
    // Every thread that allocates (the scene graph's renderer, the QML loader,
    // the network and D-Bus threads) would otherwise get a heap arena of its
    // own, each keeping its high-water mark; this application allocates little
    // after start-up, so one heap shared by all is enough.
    if (!qEnvironmentVariableIsSet("MALLOC_ARENA_MAX")) mallopt(M_ARENA_MAX, 1);
    QStringList raw;
    for (int i = 1; i < argc; ++i) raw << QString::fromLocal8Bit(argv[i]);

    NorvaneApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Norvane Desktop"));
    // Closing the window only hides it; the tray's exit item ends the application.
    app.setQuitOnLastWindowClosed(false);

    // The options Qt took for itself (such as -platform) are the runtime's own.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    QStringList runtimeArguments = raw;
    for (const QString& argument : arguments) runtimeArguments.removeOne(argument);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Qt.exit() in a view (the fallback view's "Quit") ends the process.
    QObject::connect(&engine, &QQmlEngine::exit, &app, &QCoreApplication::exit, Qt::QueuedConnection);
    ErrorHandler::instance().watch(engine);

    QQuickWindow window;
    window.setColor(QColor(QStringLiteral("#F6F5F3")));
    WindowManager::setMainWindow(&window);
    startUiProbe(window);

    // Start-up's passing allocations (compiling the views, the first frames)
    // leave free memory behind in the heap; once the page is drawn it is
    // handed back to the system.
    auto firstFrame = std::make_shared<QMetaObject::Connection>();
    *firstFrame = QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [firstFrame] {
            QObject::disconnect(*firstFrame);
            malloc_trim(0);
        },
        Qt::QueuedConnection);
    runUnawaited(startUp(arguments, runtimeArguments, engine, window));
    // The window and its views go before the registry's services.
    return app.exec();
}
