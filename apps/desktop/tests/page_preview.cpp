// Shows the server page with a made-up state, for screenshots and for
// measuring what the page costs to draw:
//   page_preview --status running --theme dark --out page.png
// Without --out the window stays open until the process is stopped; with
// --measure N it reports the frames drawn and the CPU time used in N seconds.
#include <sys/resource.h>

#include <cstdio>

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include "bloc_stand_ins.h"
#include "di/service_locator.h"
#include "locales/app_locales.h"
#include "locales/localization.h"
#include "presentation/qml_plugins.h"
#include "services/localization_service.h"
#include "services/logger_service.h"
#include "services/preferences_store.h"

// Options are read once, services and translations are set up, then the QML page is loaded with
// the chosen state. Timers then hide the window, measure it or save a picture of it.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    // Entries with a value name take a value (a fourth element is its default); entries with only
    // a name and a description are flags, read with isSet.
    parser.addOptions({
        {"status", "stopped, starting, running, stopping, error (retried), failed (not retried) or retry-attempt",
         "status", "stopped"},
        {"theme", "light or dark", "theme", "light"},
        {"out", "write a PNG of the window there and quit", "file"},
        {"width", "window width", "pixels", "935"},
        {"hidden", "hide the window half a second after showing it, as closing to the tray does"},
        {"measure", "after a 2-second settling time, count frames and CPU time for this long, then quit", "seconds"},
        {"port-dropdown", "type into the port field so that its dropdown shows"},
        {"show", "open one of: settings, settings-login-failed, mobile-app, close, close-standalone, "
                 "close-unmanaged, close-stopped, migration, translation-error, update, no-updates, update-failed, "
                 "update-unreadable, trusted-phones, trust-prompt", "what"},
        {"standalone", "as in standalone mode (the settings popup's start-up section)"},
        {"locale", "the language, for example ru (default en)", "code", "en"},
        {"crop", "with --show: the picture shows only what was opened"},
        {"wol", "the MAC row's Wake-on-LAN state: on, off or unsupported", "state"},
        {"wol-tooltip", "with --wol: its tooltip open"},
        {"firewall", "the firewall note: ufw, firewalld, allowing or failed", "state"},
    });
    // Prints help and exits for --help, and exits with an error for an unknown option.
    parser.process(app);

    // Real texts: the application's translations, served to the views by the
    // LocalizationWrapper of the preview's window.
    QTemporaryDir scratch;
    // The services are registered in the process-wide locator instance, not a local one.
    nrvn::ServiceLocator& locator = nrvn::ServiceLocator::instance();
    auto& logger = locator.registerSingleton(std::make_unique<nrvn::LoggerService>());
    // The preferences file lives in the scratch directory, which is removed when main returns.
    auto& preferences = locator.registerSingleton(
        std::make_unique<nrvn::PreferencesStore>(scratch.filePath(QStringLiteral("preferences.ini"))));
    auto& localization = locator.registerSingleton(std::make_unique<nrvn::LocalizationService>(
        logger, preferences, nrvn::AppLocales::supportedLocales(), nrvn::Locale(QStringLiteral("en"))));
    // The language from --locale is set as the system locale before init() is awaited.
    localization.localization().setSystemLocale(nrvn::Locale(parser.value("locale")));
    QCoro::waitFor(localization.init());

    nrvn::testing::registerBlocStandIns();
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Initial properties are applied to the root object as it is created, so they must be set
    // before load().
    engine.setInitialProperties({
        {"status", parser.value("status")},
        {"themeMode", parser.value("theme")},
        {"width", parser.value("width").toInt()},
        {"portFocused", parser.isSet("port-dropdown")},
        {"show", parser.value("show")},
        {"standalone", parser.isSet("standalone")},
        {"wol", parser.value("wol")},
        {"wolTooltip", parser.isSet("wol-tooltip")},
        {"firewall", parser.value("firewall")},
    });
    // NRVN_TEST_QML_DIR is a string literal joined at compile time with the file name.
    engine.load(QUrl::fromLocalFile(QStringLiteral(NRVN_TEST_QML_DIR "/PagePreview.qml")));
    // If the QML failed to load, there is no root object, and the exit status is 1.
    if (engine.rootObjects().isEmpty()) return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());

    if (parser.isSet("hidden")) QTimer::singleShot(500, window, &QWindow::hide);

    if (parser.isSet("measure")) {
        // Static, so that a lambda with no captures can count frames.
        static int frames = 0;
        QObject::connect(window, &QQuickWindow::frameSwapped, [] { ++frames; });
        const auto cpuMs = [] {
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            // User plus system CPU time in milliseconds: 1 s 250000 µs of user time and 500000 µs
            // of system time give 1000 + 750 = 1750 ms.
            return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
                   + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
        };
        const int seconds = parser.value("measure").toInt();
        // The 2-second wait keeps start-up drawing out of the counts; the start marks are taken
        // only when it ends.
        QTimer::singleShot(2000, &app, [&, seconds] {
            const int startFrames = frames;
            const double startCpu = cpuMs();
            QTimer::singleShot(seconds * 1000, &app, [&, seconds, startFrames, startCpu] {
                const double cpu = cpuMs() - startCpu;
                std::printf("frames=%d fps=%.1f cpu_ms=%.0f cpu_percent=%.2f\n", frames - startFrames,
                            double(frames - startFrames) / seconds, cpu, cpu / (seconds * 10.0));
                app.quit();
            });
        });
    }

    if (parser.isSet("out")) {
        // Long enough for the theme and colour animations to settle.
        QTimer::singleShot(800, &app, [&] {
            QImage picture = window->grabWindow();
            QVariant shownRect;
            // Asks the QML root for shownRect, the area of what --show opened; with an empty
            // rectangle, the picture stays whole.
            QMetaObject::invokeMethod(window, "shownRect", Q_RETURN_ARG(QVariant, shownRect));
            const QRectF shown = shownRect.toRectF();
            if (parser.isSet("crop") && !shown.isEmpty())
                picture = picture.copy(shown.toAlignedRect().adjusted(-12, -12, 12, 12).intersected(picture.rect()));
            const bool saved = picture.save(parser.value("out"));
            // The exit status is 1 when the PNG could not be written.
            app.exit(saved ? 0 : 1);
        });
    }
    // With neither --out nor --measure, nothing quits the loop, so the window stays until the
    // process is stopped.
    return app.exec();
}
