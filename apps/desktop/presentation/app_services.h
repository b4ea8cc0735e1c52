#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroQmlTask>

namespace nrvn {

// What the header and its popups ask of the services, for QML. Each call
// fetches its service from the service locator when it is made; waits come
// back as tasks that QML continues with `.then(...)`.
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
    Q_INVOKABLE bool guiAutoStartEnabled() const;
    // Turns start at login on or off; yields the flag as it then stands.
    Q_INVOKABLE QCoro::QmlTask setGuiAutoStart(bool enabled);
    // Stores a theme mode ("light", "dark", "system") without waiting.
    Q_INVOKABLE void setThemeMode(const QString& mode);

    // Yields {isNewer, currentVersion, latestVersion}. A failed check yields
    // isNewer false and the application's own version, like an up-to-date one.
    Q_INVOKABLE QCoro::QmlTask checkForUpdates();

    Q_INVOKABLE void openPlayStore();
    Q_INVOKABLE void openAppStore();
    Q_INVOKABLE void openDownloadPage();

private:
    // Opens an address only when the desktop can.
    static void openIfPossible(const QString& address);
};

}  // namespace nrvn
