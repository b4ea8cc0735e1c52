/*
 * Linux versions of the cloud services. Each init only logs a warning under its service's tag and
 * finishes at once. getString logs a warning and returns empty text. Nothing is kept beyond the
 * logger reference and, for two of the services, the name.
 */
#include "services/firebase_service.h"

#include "services/logger_service.h"

namespace nrvn {

FirebaseService::FirebaseService(LoggerService& logger, QString name) : m_logger(logger), m_name(std::move(name)) {}

QCoro::Task<> FirebaseService::init() {
    m_logger.log(QStringLiteral("⚠️ Firebase not supported on Linux"), m_name, LogLevel::warning);
    co_return;
}

FirebaseCrashlyticsService::FirebaseCrashlyticsService(LoggerService& logger, QString name)
    : m_logger(logger), m_name(std::move(name)) {}

QCoro::Task<> FirebaseCrashlyticsService::init() {
    m_logger.log(QStringLiteral("⚠️ Crashlytics not supported on linux"), m_name, LogLevel::warning);
    co_return;
}

RemoteConfigService::RemoteConfigService(LoggerService& logger) : m_logger(logger) {}

QCoro::Task<> RemoteConfigService::init() {
    m_logger.log(QStringLiteral("⚠️ Remote Config not supported on linux"), QStringLiteral("RemoteConfigService"),
                 LogLevel::warning);
    co_return;
}

// Logs a warning on every call, whatever the key.
QString RemoteConfigService::getString(const QString&) {
    m_logger.log(QStringLiteral("⚠️ Remote config not available, returning empty string"),
                 QStringLiteral("RemoteConfigService"), LogLevel::warning);
    return {};
}

}  // namespace nrvn
