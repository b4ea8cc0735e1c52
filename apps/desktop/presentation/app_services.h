#pragma once

#include <QObject>
#include <QQuickWindow>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroQmlTask>

namespace nrvn {

// What the views ask of the services: the header and its popups, and the
// window shell (tray, network monitoring, start-up dialogs, quitting). Each
// call fetches its service from the service locator when it is made; waits
// come back as tasks that QML continues with `.then(...)`.
class AppServices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The vendor's support e-mail address, a build setting.
    Q_PROPERTY(QString supportAddress READ supportAddress CONSTANT)
public:
    explicit AppServices(QObject* parent = nullptr);

    static QString supportAddress();

    // Opens the online documentation in the language `context` is shown in.
    Q_INVOKABLE QCoro::QmlTask openDocs(QObject* context);

    Q_INVOKABLE bool isStandalone() const;
    // Standalone: nrvn-server is installed as a system service, which keeps
    // it running without the application and starts it at boot.
    Q_INVOKABLE bool serverServiceInstalled() const;
    Q_INVOKABLE bool guiAutoStartEnabled() const;
    // Turns start at login on or off; yields {enabled, error}: the flag as it
    // then stands, and why the entry could not be changed (or empty).
    Q_INVOKABLE QCoro::QmlTask setGuiAutoStart(bool enabled);
    // Stores a theme mode ("light", "dark", "system") without waiting.
    Q_INVOKABLE void setThemeMode(const QString& mode);

    // Yields {isNewer, currentVersion, latestVersion, failure, statusCode}.
    // failure is empty when the check got an answer, else "noConnection",
    // "hostNotFound", "timeout", "serverError" (with the HTTP statusCode) or
    // "unreadableAnswer" (a 200 whose body is no version).
    Q_INVOKABLE QCoro::QmlTask checkForUpdates();

    Q_INVOKABLE void openPlayStore();
    Q_INVOKABLE void openAppStore();
    Q_INVOKABLE void openDownloadPage();

    // The window shell.
    // The action the page's button offers ("start", "stop", "stopRetrying",
    // "starting" or "stopping"), which the tray's menu offers too.
    Q_INVOKABLE void setTrayServerAction(const QString& action);
    // {open, start, stop, stopRetrying, starting, stopping, exit}.
    Q_INVOKABLE void updateTrayLabels(const QVariantMap& labels);
    Q_INVOKABLE void startMonitoring();
    Q_INVOKABLE void stopMonitoring();
    // Starts network monitoring and brings the window back to the front.
    Q_INVOKABLE void showWindow(QQuickWindow* window);
    // Embedded: stops the in-process server first; removes the tray icon and
    // ends the process with exit code 0.
    Q_INVOKABLE QCoro::QmlTask quitApplication();
    // The last translation file that failed to load, or the empty text.
    Q_INVOKABLE QString translationLoadError() const;
    Q_INVOKABLE bool migrationPopupShown() const;
    Q_INVOKABLE QCoro::QmlTask setMigrationPopupShown();

signals:
    // A choice in the tray menu or a click on the icon: "openWindow",
    // "startServer", "stopServer" or "exit".
    void trayAction(const QString& action);

private:
    // Opens an address only when the desktop can.
    static void openIfPossible(const QString& address);
};

}  // namespace nrvn
