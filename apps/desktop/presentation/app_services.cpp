#include "presentation/app_services.h"

#include <QVariantMap>

#include <QCoro/QCoroQml>

#include "config/desktop_config.h"
#include "core/app_mode_service.h"
#include "core/error/unawaited.h"
#include "di/service_locator.h"
#include "locales/localization.h"
#include "services/auto_start_service.h"
#include "services/desktop_url_opener.h"
#include "services/docs_service.h"
#include "services/theme_service.h"
#include "services/update_service.h"
#include "wrappers/localization_wrapper.h"

namespace nrvn {
namespace {

template <class T>
T& service() {
    return ServiceLocator::instance().get<T>();
}

QCoro::Task<QVariant> openDocsIn(QString languageCode) {
    co_await service<DocsService>().openDocs(languageCode);
    co_return QVariant();
}

QCoro::Task<QVariant> changeGuiAutoStart(bool enabled) {
    AutoStartService& autoStart = service<AutoStartService>();
    if (enabled)
        co_await autoStart.enableGuiAutoStart();
    else
        co_await autoStart.disableGuiAutoStart();
    co_return QVariant(autoStart.guiAutoStartEnabled());
}

QCoro::Task<QVariant> checkUpdates() {
    UpdateService& updates = service<UpdateService>();
    const std::optional<UpdateInfo> info = co_await updates.checkForUpdates();
    const bool newer = info && info->hasUpdate();
    co_return QVariant(QVariantMap{
        {QStringLiteral("isNewer"), newer},
        {QStringLiteral("currentVersion"), newer ? info->currentVersion() : updates.currentVersion()},
        {QStringLiteral("latestVersion"), info ? info->latestVersion() : QString()},
    });
}

}  // namespace

AppServices::AppServices(QObject* parent) : QObject(parent) {
    // Lets QML continue the tasks these calls return with `.then(...)`.
    static const bool registered = (QCoro::Qml::registerTypes(), true);
    Q_UNUSED(registered);
}

QString AppServices::supportAddress() {
    return DesktopConfig::supportAddress();
}

QCoro::QmlTask AppServices::openDocs(QObject* context) {
    const Localization* localization = LocalizationWrapper::of(context);
    return openDocsIn(localization ? localization->currentLocale().languageCode() : QStringLiteral("en"));
}

bool AppServices::isStandalone() const {
    return service<AppModeService>().isStandalone();
}

bool AppServices::guiAutoStartEnabled() const {
    return service<AutoStartService>().guiAutoStartEnabled();
}

QCoro::QmlTask AppServices::setGuiAutoStart(bool enabled) {
    return changeGuiAutoStart(enabled);
}

void AppServices::setThemeMode(const QString& mode) {
    runUnawaited([](ThemeMode m) -> QCoro::Task<> { co_await service<ThemeService>().setThemeMode(m); }(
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
    if (opener.canOpen(url)) opener.open(url);
}

}  // namespace nrvn
