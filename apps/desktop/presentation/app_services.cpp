/*
 * Implements the QML singleton AppServices: each method looks up its service in the service
 * locator at call time and either returns a plain value, starts a task without waiting through
 * runUnawaited, or hands QML a task made by one of the coroutines in the anonymous namespace.
 * Those coroutines turn service results into QVariant values that QML reads in `.then(...)`. The
 * constructor registers QCoro's QML types once per process and, when a TrayService is registered,
 * forwards its tray actions as the trayAction signal by name.
 */
#include "presentation/app_services.h"

#include <QFileInfo>
#include <QVariantMap>

#include <QCoro/QCoroQml>

#include "config/desktop_config.h"
#include "core/app_mode_service.h"
#include "shell/window_manager.h"
#include "core/error/unawaited.h"
#include "di/service_locator.h"
#include "locales/localization.h"
#include "services/auto_start_service.h"
#include "services/desktop_url_opener.h"
#include "services/docs_service.h"
#include "services/firewall_service.h"
#include "services/localization_service.h"
#include "services/network_info_service.h"
#include "services/server_process_service.h"
#include "services/settings_service.h"
#include "services/tcp_server_service.h"
#include "services/tray_service.h"
#include "services/theme_service.h"
#include "services/update_service.h"
#include "wrappers/localization_wrapper.h"

namespace nrvn {
namespace {

// Resolves to an empty QVariant once the docs service has finished, so QML only learns that the
// call is over.
QCoro::Task<QVariant> openDocsIn(QString languageCode) {
    co_await locate<DocsService>().openDocs(languageCode);
    co_return QVariant();
}

QCoro::Task<QVariant> changeGuiAutoStart(bool enabled) {
    AutoStartService& autoStart = locate<AutoStartService>();
    if (enabled)
        co_await autoStart.enableGuiAutoStart();
    else
        co_await autoStart.disableGuiAutoStart();
    // Reports the flag as the service holds it after the change, not the value asked for, so a
    // failed write shows up as an unchanged enabled together with a non-empty error.
    co_return QVariant(QVariantMap{{QStringLiteral("enabled"), autoStart.guiAutoStartEnabled()},
                                   {QStringLiteral("error"), autoStart.entryError()}});
}

QString failureName(UpdateCheck::Failure failure) {
    // Maps each failure to the name QML compares against; none becomes the empty text, which QML
    // reads as "the check got an answer".
    switch (failure) {
        case UpdateCheck::Failure::none: return {};
        case UpdateCheck::Failure::noConnection: return QStringLiteral("noConnection");
        case UpdateCheck::Failure::hostNotFound: return QStringLiteral("hostNotFound");
        case UpdateCheck::Failure::timeout: return QStringLiteral("timeout");
        case UpdateCheck::Failure::serverError: return QStringLiteral("serverError");
        case UpdateCheck::Failure::unreadableAnswer: return QStringLiteral("unreadableAnswer");
    }
    // Reached only for a value outside the listed enumerators, which also yields the empty text.
    return {};
}

QCoro::Task<QVariant> checkUpdates() {
    UpdateService& updates = locate<UpdateService>();
    const UpdateCheck check = co_await updates.checkForUpdates();
    const std::optional<UpdateInfo>& info = check.info;
    // Without an answer isNewer is false; a timeout, for example, gives isNewer false,
    // currentVersion from the service itself, latestVersion empty and failure "timeout".
    const bool newer = info && info->hasUpdate();
    co_return QVariant(QVariantMap{
        {QStringLiteral("isNewer"), newer},
        {QStringLiteral("currentVersion"), newer ? info->currentVersion() : updates.currentVersion()},
        {QStringLiteral("latestVersion"), info ? info->latestVersion() : QString()},
        {QStringLiteral("failure"), failureName(check.failure)},
        {QStringLiteral("statusCode"), check.statusCode},
    });
}

QCoro::Task<> quit() {
    // The standalone server serves on without the application; closing the
    // server screen on the way out must not stop it.
    if (locate<AppModeService>().isStandalone()) {
        locate<ServerProcessService>().leaveServerRunning();
    } else {
        // Embedded mode: the server runs inside this process, so it is stopped, and the stop
        // awaited, before the tray goes and the event loop ends.
        co_await locate<TcpServerService>().stopServer();
    }
    co_await locate<TrayService>().dispose();
    // Runs only after both awaits have completed, so the tray icon is gone before the event loop
    // is told to end.
    QCoreApplication::exit(0);
}

QCoro::Task<QVariant> storeMigrationFlag() {
    co_await locate<SettingsService>().setMigrationPopupShown();
    co_return QVariant();
}

}  // namespace

AppServices::AppServices(QObject* parent) : QObject(parent) {
    // Lets QML continue the tasks these calls return with `.then(...)`.
    static const bool registered = (QCoro::Qml::registerTypes(), true);
    Q_UNUSED(registered);
    // Without a registered TrayService no connection is made and trayAction never fires.
    if (ServiceLocator::instance().isRegistered<TrayService>()) {
        connect(&locate<TrayService>(), &TrayService::actionTriggered, this,
                [this](TrayAction action) { emit trayAction(nameOf(action)); });
    }
}

QString AppServices::supportAddress() {
    return DesktopConfig::supportAddress();
}

QCoro::QmlTask AppServices::openDocs(QObject* context) {
    const Localization* localization = LocalizationWrapper::of(context);
    // Falls back to English when no localization is found for the context.
    return openDocsIn(localization ? localization->currentLocale().languageCode() : QStringLiteral("en"));
}

bool AppServices::isStandalone() const {
    return locate<AppModeService>().isStandalone();
}

bool AppServices::serverServiceInstalled() const {
    // False in embedded mode whatever unit files exist.
    return isStandalone() && AutoStartService::serviceInstalled();
}

bool AppServices::guiAutoStartEnabled() const {
    return locate<AutoStartService>().guiAutoStartEnabled();
}

QCoro::QmlTask AppServices::setGuiAutoStart(bool enabled) {
    return changeGuiAutoStart(enabled);
}

void AppServices::setThemeMode(const QString& mode) {
    // The mode text is converted before the task starts; QML gets no result or completion back
    // from this call.
    runUnawaited([](ThemeMode m) -> QCoro::Task<> { co_await locate<ThemeService>().setThemeMode(m); }(
        themeModeFromString(mode)));
}

QCoro::QmlTask AppServices::checkForUpdates() {
    return checkUpdates();
}

void AppServices::openPlayStore() {
    openIfPossible(DesktopConfig::playStoreUrl());
}

void AppServices::openAppStore() {
    openIfPossible(DesktopConfig::appStoreUrl());
}

void AppServices::openDownloadPage() {
    openIfPossible(DesktopConfig::downloadUrl());
}

void AppServices::openIfPossible(const QString& address) {
    const QUrl url(address);
    UrlOpener& opener = DesktopUrlOpener::instance();
    // An address the opener cannot handle is dropped without any message.
    if (opener.canOpen(url)) opener.open(url);
}

}  // namespace nrvn

namespace nrvn {

void AppServices::setTrayServerAction(const QString& action) {
    // Compares the text with the name of each of the five actions and hands the matching one to
    // the tray without waiting; text that matches none is ignored.
    for (ServerAction candidate : {ServerAction::start, ServerAction::stop, ServerAction::stopRetrying,
                                   ServerAction::starting, ServerAction::stopping}) {
        if (nameOf(candidate) == action) runUnawaited(locate<TrayService>().setServerAction(candidate));
    }
}

void AppServices::updateTrayLabels(const QVariantMap& labels) {
    // A missing key reads as the empty text, so that label becomes empty.
    const auto text = [&](const char* key) { return labels.value(QString::fromLatin1(key)).toString(); };
    runUnawaited(locate<TrayService>().updateLabels(TrayLabels{.open = text("open"),
                                                               .start = text("start"),
                                                               .stop = text("stop"),
                                                               .stopRetrying = text("stopRetrying"),
                                                               .starting = text("starting"),
                                                               .stopping = text("stopping"),
                                                               .exit = text("exit")}));
}

void AppServices::startMonitoring() {
    locate<NetworkInfoService>().startMonitoring();
    locate<FirewallService>().startWatching();
}

void AppServices::stopMonitoring() {
    locate<NetworkInfoService>().stopMonitoring();
    locate<FirewallService>().stopWatching();
}

void AppServices::showWindow(QQuickWindow* window) {
    // Monitoring starts even when window is null.
    startMonitoring();
    if (window) WindowManager::bringToFront(*window);
}

QCoro::QmlTask AppServices::quitApplication() {
    return quit();
}

QString AppServices::translationLoadError() const {
    return locate<LocalizationService>().loadErrorText();
}

bool AppServices::migrationPopupShown() const {
    return locate<SettingsService>().migrationPopupShown();
}

QCoro::QmlTask AppServices::setMigrationPopupShown() {
    return storeMigrationFlag();
}

}  // namespace nrvn
