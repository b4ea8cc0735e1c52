#include "services/tray_service.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include <QAction>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "services/logger_service.h"

namespace nrvn {

namespace {
const QString kTag = QStringLiteral("TrayService");

// Menu texts treat '&' as a mnemonic marker; translated labels must show it.
QString menuText(QString label) {
    return label.replace(QLatin1Char('&'), QLatin1String("&&"));
}
}  // namespace

TrayService::TrayService(LoggerService& logger, QObject* parent) : QObject(parent), m_logger(logger) {}

TrayService::~TrayService() {
    // The icon points at the menu, so it goes first.
    delete m_tray;
    delete m_menu;
}

QCoro::Task<> TrayService::init() {
    co_await _initLinuxTray();
}

QCoro::Task<> TrayService::_initLinuxTray() {
    QString error;
    try {
        m_tray = new QSystemTrayIcon(this);
        const QPixmap image(QString::fromLatin1(iconPath));
        if (image.isNull())
            throw std::runtime_error(std::string("cannot load the tray icon ") + iconPath);
        m_tray->setIcon(QIcon(image));
        m_tray->setToolTip(QStringLiteral("Norvane Desktop"));
        // Built before the availability check so that the menu, its labels and
        // its actions stay consistent whether or not a tray host is running.
        co_await _updateMenu();
        connect(m_tray, &QSystemTrayIcon::messageClicked, this, [this] { _publish(TrayAction::openWindow); });
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger) _publish(TrayAction::openWindow);
        });
        // Shown whether or not a tray host runs now: at login the panel often
        // starts after us, and the toolkit docks a shown icon as soon as a host
        // takes the tray (and again when the host is replaced).
        m_tray->show();
        if (!QSystemTrayIcon::isSystemTrayAvailable()) {
            _watchForTrayHost();
            throw std::runtime_error("no system tray is available on this desktop");
        }
        m_logger.log(QStringLiteral("✅ TrayService initialized (Linux)"), kTag, LogLevel::success);
        co_return;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    m_logger.log(QStringLiteral("⚠️ Failed to initialize system tray on Linux: %1").arg(error), kTag,
                 LogLevel::warning);
}

void TrayService::_watchForTrayHost() {
    // The X11 platform announces a new tray host with this signal of its
    // native interface (a QObject whose class is not public; the toolkit's
    // own tray code listens to it by name). Other platforms have no such
    // signal, and the icon then simply stays where the toolkit put it.
    auto* native = reinterpret_cast<QObject*>(QGuiApplication::platformNativeInterface());
    if (native && native->metaObject()->indexOfSignal("systemTrayWindowChanged(QScreen*)") >= 0)
        connect(native, SIGNAL(systemTrayWindowChanged(QScreen*)), this, SLOT(_onTrayHostChanged()));
}

void TrayService::_onTrayHostChanged() {
    if (!m_tray || !QSystemTrayIcon::isSystemTrayAvailable()) return;
    disconnect(reinterpret_cast<QObject*>(QGuiApplication::platformNativeInterface()), nullptr, this, nullptr);
    m_logger.log(QStringLiteral("✅ System tray appeared: the tray icon is shown"), kTag, LogLevel::info);
}

QCoro::Task<> TrayService::setServerAction(ServerAction action) {
    if (action == m_serverAction) co_return;
    m_serverAction = action;
    co_await _updateMenu();
}

QCoro::Task<> TrayService::updateLabels(TrayLabels labels) {
    m_labels = std::move(labels);
    co_await _updateMenu();
}

QString TrayService::serverActionLabel() const {
    switch (m_serverAction) {
        case ServerAction::start: return m_labels.start;
        case ServerAction::stop: return m_labels.stop;
        case ServerAction::stopRetrying: return m_labels.stopRetrying;
        case ServerAction::starting: return m_labels.starting;
        case ServerAction::stopping: return m_labels.stopping;
    }
    return {};
}

QCoro::Task<> TrayService::dispose() {
    if (m_tray) {
        m_tray->hide();
        m_tray->deleteLater();
        m_tray = nullptr;
    }
    if (!m_closed) {
        m_closed = true;
        emit actionStreamClosed();
    }
    co_return;
}

QMenu* TrayService::menu() const {
    return m_menu;
}

QStringList TrayService::menuLabels() const {
    QStringList labels;
    if (!m_menu) return labels;
    for (const QAction* action : m_menu->actions())
        labels << (action->isSeparator() ? QString() : action->text().replace(QLatin1String("&&"), QLatin1String("&")));
    return labels;
}

QCoro::Task<> TrayService::_updateMenu() {
    co_await _updateLinuxMenu();
}

QCoro::Task<> TrayService::_updateLinuxMenu() {
    if (!m_tray) co_return;

    auto* menu = new QMenu;
    connect(menu->addAction(menuText(m_labels.open)), &QAction::triggered, this,
            [this] { _publish(TrayAction::openWindow); });
    menu->addSeparator();
    QAction* server = menu->addAction(menuText(serverActionLabel()));
    server->setEnabled(isOffered(m_serverAction));
    // The action is read at the moment of the click, not when the menu was
    // built: a menu left open across a change does what the page would.
    connect(server, &QAction::triggered, this, [this] {
        if (m_serverAction == ServerAction::start) _publish(TrayAction::startServer);
        else if (m_serverAction == ServerAction::stop || m_serverAction == ServerAction::stopRetrying)
            _publish(TrayAction::stopServer);
    });
    menu->addSeparator();
    connect(menu->addAction(menuText(m_labels.exit)), &QAction::triggered, this,
            [this] { _publish(TrayAction::exit); });

    QMenu* previous = m_menu;
    m_menu = menu;
    m_tray->setContextMenu(menu);
    // The old menu may be the one whose entry is being handled right now.
    if (previous) previous->deleteLater();
    emit menuRebuilt();
}

void TrayService::_publish(TrayAction action) {
    if (!m_closed) emit actionTriggered(action);
}

void TrayService::showMessage(const QString& title, const QString& message) {
    if (m_tray) m_tray->showMessage(title, message, QIcon(QString::fromLatin1(iconPath)));
}

}  // namespace nrvn
