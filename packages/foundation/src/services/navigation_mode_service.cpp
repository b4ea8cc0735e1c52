/*
 * Builds the navigation mode service and asks the platform API once for the current mode, so
 * callers of setup receive the service only after init has finished. Any exception from the API is
 * caught and logged with its message, and the mode is left at threeButton, so a detection failure
 * never escapes init.
 */
#include "services/navigation_mode_service.h"

#include <exception>
#include <optional>

#include "services/logger_service.h"

namespace nrvn {

namespace {
const QString kTag = QStringLiteral("Navigation Mode Service");
}

NavigationModeService::NavigationModeService(LoggerService& logger, std::unique_ptr<NavigationModeAPI> api)
    : m_logger(logger), m_api(std::move(api)) {}

QCoro::Task<std::unique_ptr<NavigationModeService>> NavigationModeService::setup(LoggerService& logger) {
    co_return co_await setup(logger, std::make_unique<NavigationModeAPI>());
}

QCoro::Task<std::unique_ptr<NavigationModeService>> NavigationModeService::setup(
    LoggerService& logger, std::unique_ptr<NavigationModeAPI> api) {
    auto service = std::make_unique<NavigationModeService>(logger, std::move(api));
    co_await service->init();
    co_return service;
}

QCoro::Task<> NavigationModeService::init() {
    // Holding the message here lets both catch branches share the one fallback path below.
    std::optional<QString> failure;
    try {
        m_mode = co_await m_api->getNavigationMode();
        m_logger.log(QStringLiteral("Navigation mode: %1").arg(navigationModeName(m_mode)), kTag);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (failure) {
        // Set explicitly because the awaited call never assigned m_mode when it threw, and a
        // second init after an earlier success would otherwise keep the old mode.
        m_mode = NavigationMode::threeButton;
        m_logger.log(QStringLiteral("Error detecting navigation mode: %1").arg(*failure), kTag);
    }
    m_logger.log(QStringLiteral("✅ Navigation Mode Service initialized"), kTag);
}

}  // namespace nrvn
