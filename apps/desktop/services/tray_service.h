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

// The texts of the tray menu; the middle entry's follows the server action.
struct TrayLabels {
    QString open = QStringLiteral("Open Norvane");
    QString start = QStringLiteral("Start Server");
    QString stop = QStringLiteral("Stop Server");
    QString stopRetrying = QStringLiteral("Stop Retrying");
    QString starting = QStringLiteral("Starting…");
    QString stopping = QStringLiteral("Stopping…");
    QString exit = QStringLiteral("Exit");
};

// The system-tray icon and its five-entry menu (open, separator, the server
// action, separator, exit). It decides nothing: every choice goes out through
// actionTriggered, and the window tells it the labels and the action its page
// offers, which the middle entry offers too (disabled while the server is on
// its way up or down).
class TrayService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* iconPath = ":/assets/icons/app_icon_tray_linux.png";

    explicit TrayService(LoggerService& logger, QObject* parent = nullptr);
    ~TrayService() override;

    // Never fails: without a usable tray it logs a warning and the application
    // runs on without one.
    QCoro::Task<> init();
    // Rebuilds the menu only when the action changes.
    QCoro::Task<> setServerAction(ServerAction action);
    QCoro::Task<> updateLabels(TrayLabels labels);
    QCoro::Task<> dispose();
    // A notification from the icon, when there is one; a click on it opens the window.
    void showMessage(const QString& title, const QString& message);

    ServerAction serverAction() const { return m_serverAction; }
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
    QString serverActionLabel() const;

    LoggerService& m_logger;
    QPointer<QSystemTrayIcon> m_tray;
    QPointer<QMenu> m_menu;
    bool m_closed = false;
    ServerAction m_serverAction = ServerAction::start;
    TrayLabels m_labels;
};

}  // namespace nrvn
