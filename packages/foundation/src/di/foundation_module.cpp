/*
 * Fills a ServiceLocator with the foundation services. The preferences store is created and
 * registered at once, while the logger, cloud, guides and localization services are registered as
 * factories that build on first lookup and fetch their own dependencies from the same locator. The
 * navigation mode service is awaited from its setup and then registered. The factories capture the
 * locator by reference, so it must outlive every first lookup.
 */
#include "di/foundation_module.h"

#include "services/firebase_service.h"
#include "services/guides_service.h"
#include "services/localization_service.h"
#include "services/logger_service.h"
#include "services/navigation_mode_service.h"
#include "services/preferences_store.h"

namespace nrvn {

QCoro::Task<> configureFoundationDependencies(FoundationConfig config, ServiceLocator& locator) {
    // An empty preferencesPath falls back to PreferencesStore::defaultPath().
    const QString preferencesPath =
        config.preferencesPath.isEmpty() ? PreferencesStore::defaultPath() : config.preferencesPath;
    locator.registerSingleton(std::make_unique<PreferencesStore>(preferencesPath));

    locator.registerLazySingleton<LoggerService>([] { return std::make_unique<LoggerService>(); });
    locator.registerLazySingleton<FirebaseService>([&locator] {
        return std::make_unique<FirebaseService>(locator.get<LoggerService>(), QStringLiteral("Firebase Service"));
    });
    locator.registerLazySingleton<FirebaseCrashlyticsService>([&locator] {
        return std::make_unique<FirebaseCrashlyticsService>(locator.get<LoggerService>(),
                                                            QStringLiteral("Firebase Crashlytics Service"));
    });
    locator.registerLazySingleton<RemoteConfigService>(
        [&locator] { return std::make_unique<RemoteConfigService>(locator.get<LoggerService>()); });
    locator.registerLazySingleton<GuidesService>(
        [&locator] { return std::make_unique<GuidesService>(locator.get<LoggerService>()); });
    locator.registerLazySingleton<LocalizationService>(
        [&locator, locales = config.supportedLocales, fallback = config.fallbackLocale] {
            return std::make_unique<LocalizationService>(locator.get<LoggerService>(), locator.get<PreferencesStore>(),
                                                         locales, fallback);
        });

    // Setup resolves LoggerService here, so the logger is created at this point if nothing looked
    // it up before.
    std::unique_ptr<NavigationModeService> navigation =
        co_await NavigationModeService::setup(locator.get<LoggerService>());
    locator.registerSingleton(std::move(navigation));
}

}  // namespace nrvn
