// Shows the server page with a made-up state, for screenshots and for
// measuring what the page costs to draw:
//   page_preview --status running --theme dark --out page.png
// Without --out the window stays open until the process is stopped.
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include "locales/app_locales.h"
#include "locales/localization.h"
#include "presentation/qml_plugins.h"
#include "services/localization_service.h"
#include "services/logger_service.h"
#include "services/preferences_store.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({
        {"status", "stopped, starting, running, stopping or error", "status", "stopped"},
        {"theme", "light or dark", "theme", "light"},
        {"out", "write a PNG of the window there and quit", "file"},
        {"width", "window width", "pixels", "935"},
        {"hidden", "keep the window hidden (in the tray)"},
    });
    parser.process(app);

    // Real texts: the application's translations, in English.
    QTemporaryDir scratch;
    nrvn::LoggerService logger;
    nrvn::PreferencesStore preferences(scratch.filePath(QStringLiteral("preferences.ini")));
    const nrvn::Locale english(QStringLiteral("en"));
    nrvn::LocalizationService localizationService(logger, preferences, nrvn::AppLocales::supportedLocales(), english);
    nrvn::Localization localization(nrvn::_SafeAssetLoader(localizationService), preferences, {english}, english);
    localization.setSystemLocale(english);
    QCoro::waitFor(localization.ensureInitialized());
    app.installTranslator(&localization.translator());

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.setInitialProperties({
        {"status", parser.value("status")},
        {"themeMode", parser.value("theme")},
        {"width", parser.value("width").toInt()},
        {"visible", !parser.isSet("hidden")},
    });
    engine.load(QUrl::fromLocalFile(QStringLiteral(NRVN_TEST_QML_DIR "/PagePreview.qml")));
    if (engine.rootObjects().isEmpty()) return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());

    if (parser.isSet("out")) {
        // Long enough for the theme and colour animations to settle.
        QTimer::singleShot(800, &app, [&] {
            const bool saved = window->grabWindow().save(parser.value("out"));
            app.exit(saved ? 0 : 1);
        });
    }
    return app.exec();
}
