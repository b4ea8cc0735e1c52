#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include "models/server_status.h"

class QMenu;
class QSystemTrayIcon;

namespace nrvn {

class LoggerService;

// The system-tray icon and its five-entry menu (open, separator, start or
// stop, separator, exit). It decides nothing: every choice goes out through
// actionTriggered, and the window tells it the labels and whether the server
// runs.
class TrayService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* iconPath = ":/assets/icons/app_icon_tray_linux.png";

    explicit TrayService(LoggerService& logger, QObject* parent = nullptr);
    ~TrayService() override;

    // Never fails: without a usable tray it logs a warning and the application
    // runs on without one.
    QCoro::Task<> init();
    // Rebuilds the menu only when the flag changes.
    QCoro::Task<> setServerRunning(bool running);
    QCoro::Task<> updateLabels(QString open, QString start, QString stop, QString exit);
    QCoro::Task<> dispose();
    // A notification from the icon, when there is one; a click on it opens the window.
    void showMessage(const QString& title, const QString& message);

    bool isServerRunning() const { return _isServerRunning; }
    // The texts of the five entries in order; separators read as empty texts.
    QStringList menuLabels() const;
    QMenu* menu() const;

signals:
    // Every choice, to whoever listens at that moment.
    void actionTriggered(nrvn::TrayAction action);
    void actionStreamClosed();
    void menuRebuilt();

private slots:
    void _onTrayHostChanged();

private:
    QCoro::Task<> _initLinuxTray();
    // Logs, once, when a tray host shows up after a start without one.
    void _watchForTrayHost();
    QCoro::Task<> _updateMenu();
    QCoro::Task<> _updateLinuxMenu();
    void _publish(TrayAction action);

    LoggerService& m_logger;
    QPointer<QSystemTrayIcon> m_tray;
    QPointer<QMenu> m_menu;
    bool m_closed = false;
    bool _isServerRunning = false;
    QString _openLabel = QStringLiteral("Open Norvane");
    QString _startLabel = QStringLiteral("Start Server");
    QString _stopLabel = QStringLiteral("Stop Server");
    QString _exitLabel = QStringLiteral("Exit");
};

}  // namespace nrvn
