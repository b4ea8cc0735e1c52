#pragma once

#include <QStringList>

#include <QCoro/QCoroTask>

class QQuickWindow;

namespace nrvn {

// Start-up before the first view: one instance per login, the minimized-start
// decision, the main window, the services; and after the root view, the
// server start of a minimized start.
class Bootstrap {
public:
    static constexpr quint16 instancePort = 63291;

    // True for a start at login that sits in the tray.
    static bool startMinimized;

    // False when another instance runs: it has been asked to show itself and
    // this process is to end with exit code 0.
    static QCoro::Task<bool> init(QStringList arguments, QStringList runtimeArguments, QQuickWindow& window);
    static QCoro::Task<> handleStartupBehavior(QQuickWindow& window);

    static QCoro::Task<bool> _ensureSingleInstance();
    static void _startInstanceListener();
    static bool _checkStartMinimized(const QStringList& arguments, const QStringList& runtimeArguments);

    // The port of the instance check: 63291, or NORVANE_INSTANCE_PORT (tests).
    static quint16 _instancePort();
};

}  // namespace nrvn
