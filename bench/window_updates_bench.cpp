// What the window spends on what arrives while it is shown: a log line from
// the server, and a network check that found a new address. The server page
// runs on the real blocs, with the services in a temporary tree as in the
// desktop tests; each event is added to the server bloc and the window draws
// its next frame before the next one. Under callgrind only the events are
// counted (the client requests below), not the start-up:
//   valgrind --tool=callgrind --collect-atstart=no window_updates_bench --log-lines 200
// bench/window_updates.sh runs it on two builds side by side.
#include <cstdio>

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <valgrind/callgrind.h>

#include "bloc/settings/settings_bloc.h"
#include "presentation/qml_plugins.h"
#include "server_bloc_fixture.h"
#include "services/theme_service.h"

using namespace nrvn;
using namespace nrvn::testing;

namespace {

// Runs the event loop until the window has drawn a frame, or for `limit`
// when nothing is drawn; answers whether a frame came.
bool nextFrame(QQuickWindow& window, int limitMs) {
    QEventLoop loop;
    bool drawn = false;
    const auto c = QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
        drawn = true;
        loop.quit();
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(c);
    return drawn;
}

}  // namespace

int main(int argc, char** argv) {
    // The same drawing on every machine, with or without a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({
        {"log-lines", "add this many log lines, one at a time, to a full log panel", "n", "0"},
        {"network-checks", "add this many network checks, each finding the other of two addresses", "n", "0"},
    });
    parser.process(app);
    const int logLines = parser.value("log-lines").toInt();
    const int networkChecks = parser.value("network-checks").toInt();

    // Minimized: the network monitor does not poll behind the bench's back.
    ServerBlocFixture f(/*startMinimized=*/true);
    ThemeService theme{f.logger, f.prefs};
    SettingsBloc settingsBloc{f.settings, theme};
    settingsBloc.add(OnLoadSettings{});

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, QUrl(QStringLiteral(
        "qrc:/qt/qml/Norvane/Desktop/presentation/pages/ServerControlPage.qml")));
    QQuickWindow window;
    window.resize(935, 515);
    std::unique_ptr<QObject> object(component.createWithInitialProperties(
        {{"serverBloc", QVariant::fromValue<QObject*>(&f.bloc)},
         {"settingsBloc", QVariant::fromValue<QObject*>(&settingsBloc)}}));
    if (!object) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    auto* page = qobject_cast<QQuickItem*>(object.get());
    page->setParentItem(window.contentItem());
    page->setSize(window.size());
    window.show();

    // Settled: the first network values shown, a full log panel, no frame
    // pending.
    QElapsedTimer waited;
    waited.start();
    while (!f.bloc.state().ipAddress && waited.elapsed() < 60000) nextFrame(window, 100);
    for (int i = 0; i < kShownLogEntries; ++i) f.bloc.add(OnLogReceived{{LogEntry::now(QString("before %1").arg(i))}});
    while (nextFrame(window, 500)) {
    }

    // A line of the length the server writes, a new object each time as the
    // log follower makes them.
    const QString line = QStringLiteral("[+] Device connected: 192.168.1.42 (app v2.2.0)");
    int frames = 0;
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < logLines; ++i) {
        f.bloc.add(OnLogReceived{{LogEntry::now(line)}});
        frames += nextFrame(window, 5000);
    }
    for (int i = 0; i < networkChecks; ++i) {
        const QString address = i % 2 ? QStringLiteral("10.0.0.5") : QStringLiteral("10.0.0.6");
        f.bloc.add(OnNetworkInfoChanged{address, std::nullopt, VpnInfo::notConnected(), std::nullopt});
        frames += nextFrame(window, 5000);
    }
    CALLGRIND_TOGGLE_COLLECT;
    std::printf("events %d frames %d\n", logLines + networkChecks, frames);
    return frames == logLines + networkChecks ? 0 : 1;
}
