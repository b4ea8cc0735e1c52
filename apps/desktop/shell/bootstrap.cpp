/*
 * Starts the desktop shell. init first makes sure only one copy runs: it connects to a local TCP
 * port, and if another instance answers it sends "SHOW" and stops; otherwise this process listens
 * on that port. It then records whether to start minimized, configures the window, sets up the
 * dependencies and runs StartupService, and it must finish before locate is used.
 * handleStartupBehavior does nothing unless the start is minimized. In that case it starts the
 * server, in standalone mode enables auto-start after a successful start, updates the tray action
 * and hides the window.
 */
#include "shell/bootstrap.h"

#include <cstdio>
#include <exception>

#include <QHostAddress>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>

#include <QCoro/QCoroAbstractSocket>
#include <QCoro/QCoroSignal>

#include "core/app_mode_service.h"
#include "shell/di/locator.h"
#include "shell/window_manager.h"
#include "di/foundation_module.h"
#include "di/service_locator.h"
#include "services/auto_start_service.h"
#include "services/settings_service.h"
#include "services/startup_service.h"
#include "services/tcp_server_service.h"
#include "services/tray_service.h"

namespace nrvn {
namespace {

// Start-up's own lines go to standard output, before any logger exists.
void printLine(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

QString listText(const QStringList& items) {
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Connected within the time limit. A refused connection answers at once (the
// library's wait would sit out the whole limit).
QCoro::Task<bool> connectWithin(QTcpSocket& socket, quint16 port, std::chrono::milliseconds limit) {
    // The deadline uses steady_clock, so changes to the wall clock cannot stretch or cut the wait.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    socket.connectToHost(QHostAddress::LocalHost, port);
    while (socket.state() != QAbstractSocket::ConnectedState) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Back in UnconnectedState means the attempt already failed, for example because it was
        // refused.
        if (left.count() <= 0 || socket.state() == QAbstractSocket::UnconnectedState) co_return false;
        // Waits for the next state change, but no longer than the time left. An empty result means
        // the time ran out.
        const auto state = co_await qCoro(&socket, &QAbstractSocket::stateChanged, left);
        if (!state) co_return false;
    }
    co_return true;
}

}  // namespace

bool Bootstrap::startMinimized = false;

quint16 Bootstrap::_instancePort() {
    bool ok = false;
    const uint port = qEnvironmentVariable("NORVANE_INSTANCE_PORT").toUInt(&ok);
    // A variable that is missing, unreadable, 0 or 65536 and above falls back to instancePort. For
    // example, "70000" gives instancePort.
    return ok && port > 0 && port < 65536 ? quint16(port) : instancePort;
}

QCoro::Task<bool> Bootstrap::init(QStringList arguments, QStringList runtimeArguments, QQuickWindow& window) {
    // A second copy returns before touching the window or the dependencies.
    const bool first = co_await _ensureSingleInstance();
    if (!first) co_return false;
    startMinimized = _checkStartMinimized(arguments, runtimeArguments);
    printLine(QStringLiteral("🚀 App started with args: %1").arg(listText(arguments)));
    printLine(QStringLiteral("🚀 Platform.executableArguments: %1").arg(listText(runtimeArguments)));
    printLine(QStringLiteral("🚀 Start minimized: %1").arg(startMinimized ? "true" : "false"));

    if (startMinimized)
        WindowManager::configureHidden(window);
    else
        WindowManager::configureVisible(window);

    // Foundation dependencies come first, and everything found through locate below relies on both
    // of these steps.
    co_await configureFoundationDependencies(desktopAppConfig());
    co_await configureDependencies();

    QString failure;
    // A StartupService failure is only printed, and init still returns true.
    try {
        co_await StartupService::init();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure.isNull()) printLine(QStringLiteral("⚠️ StartupService partially failed: %1").arg(failure));

    if (locate<AppModeService>().isStandalone()) window.setTitle(QStringLiteral("Norvane Desktop - Standalone"));
    co_return true;
}

QCoro::Task<bool> Bootstrap::_ensureSingleInstance() {
    QTcpSocket socket;
    const bool connected = co_await connectWithin(socket, _instancePort(), std::chrono::milliseconds(500));
    if (connected) {
        socket.write("SHOW");
        socket.flush();
        const std::optional<qint64> written =
            co_await qCoro(socket).waitForBytesWritten(std::chrono::milliseconds(500));
        // Done when the wait reported bytes written or nothing remains to write. If "SHOW" could
        // not be delivered, this process goes on as if it were the only instance.
        const bool sent = written.has_value() || socket.bytesToWrite() == 0;
        socket.disconnectFromHost();
        if (sent) co_return false;
    }
    // If listening fails this is only printed, and start-up continues without a listener.
    _startInstanceListener();
    co_return true;
}

void Bootstrap::_startInstanceListener() {
    // Lives until the process ends.
    auto* listener = new QTcpServer(QCoreApplication::instance());
    if (!listener->listen(QHostAddress::LocalHost, _instancePort())) {
        printLine(QStringLiteral("⚠️ Could not start single instance listener: %1").arg(listener->errorString()));
        delete listener;
        return;
    }
    QObject::connect(listener, &QTcpServer::newConnection, listener, [listener] {
        while (QTcpSocket* peer = listener->nextPendingConnection()) {
            QObject::connect(peer, &QTcpSocket::disconnected, peer, &QObject::deleteLater);
            // Only the first chunk counts; the peer is let go after it.
            QObject::connect(peer, &QTcpSocket::readyRead, peer, [peer] {
                // Surrounding whitespace is dropped, so "SHOW\n" matches. If the text arrives
                // split, as "SH" then "OW", the first chunk decides and nothing is shown.
                const QString text = QString::fromLatin1(peer->readAll()).trimmed();
                if (text == QLatin1String("SHOW")) {
                    if (QQuickWindow* window = WindowManager::mainWindow()) WindowManager::showAndFocus(*window);
                }
                // Drops the handler so that later data from this peer is ignored while the
                // connection closes.
                QObject::disconnect(peer, &QTcpSocket::readyRead, nullptr, nullptr);
                peer->disconnectFromHost();
            });
        }
    });
}

bool Bootstrap::_checkStartMinimized(const QStringList& arguments, const QStringList& runtimeArguments) {
    // Any one of the three is enough, and the environment variable must be exactly "true".
    return arguments.contains(QStringLiteral("--minimized")) || runtimeArguments.contains(QStringLiteral("--minimized"))
           || qgetenv("NORVANE_MINIMIZED") == "true";
}

QCoro::Task<> Bootstrap::handleStartupBehavior(QQuickWindow& window) {
    if (!startMinimized) co_return;
    printLine(QStringLiteral("🚀 Starting minimized..."));
    AppModeService& mode = locate<AppModeService>();
    TcpServerService& server = locate<TcpServerService>();
    // In standalone mode the server keeps the port it already has. Otherwise the port comes from
    // the settings.
    if (!mode.isStandalone()) server.setPort(locate<SettingsService>().port());
    const bool started = co_await server.startServer();
    if (mode.isStandalone()) {
        // As a start from the page does: the first successful one installs the service.
        AutoStartService& autoStart = locate<AutoStartService>();
        // Auto-start is turned on only after a successful start, and only if it is not already
        // enabled.
        if (started && !autoStart.autoStartEnabled()) co_await autoStart.enable();
    }
    // A failed start may be retrying: the tray offers what the page would.
    co_await locate<TrayService>().setServerAction(serverActionFor(server.status(), server.retrying()));
    // The window is hidden only after the server and the tray have been set up.
    window.hide();
}

}  // namespace nrvn
