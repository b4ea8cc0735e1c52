/*
 * Owns the Localization, which is built with an asset loader that reports to this service, and
 * keeps copies of the supported locales and the fallback. init awaits the start-up load and turns
 * any exception into an error log line, so start-up goes on. reportLoadError stores the latest
 * load failure, logs it and signals views.
 */
#include "services/localization_service.h"

#include <exception>

#include "locales/localization.h"
#include "services/logger_service.h"

namespace nrvn {

namespace {
const QString kTag = QStringLiteral("Localization Service");
}

// m_localization is declared after the locale members, so it is built from them once their moves
// are done.
LocalizationService::LocalizationService(LoggerService& logger, PreferencesStore& preferences,
                                         QList<Locale> supportedLocales, Locale fallbackLocale,
                                         QString translationsRoot, QObject* parent)
    : QObject(parent),
      m_logger(logger),
      m_supportedLocales(std::move(supportedLocales)),
      m_fallbackLocale(std::move(fallbackLocale)),
      m_localization(std::make_unique<Localization>(_SafeAssetLoader(*this, std::move(translationsRoot)), preferences,
                                                    m_supportedLocales, m_fallbackLocale)) {}

LocalizationService::~LocalizationService() = default;

QCoro::Task<> LocalizationService::init() {
    try {
        // A thrown exception, such as having no supported locales, skips the success line.
        co_await m_localization->ensureInitialized();
        m_logger.log(QStringLiteral("✅ Localization Service initialized"), kTag, LogLevel::success);
    } catch (const std::exception& e) {
        // C++ exceptions carry no stack trace; the line keeps its shape with an empty one.
        m_logger.log(QStringLiteral("❌ Localization Service failed to initialize: %1\n").arg(QString::fromUtf8(e.what())),
                     kTag, LogLevel::error);
    }
}

// Each report signals, even when the text is the same as the previous one.
void LocalizationService::reportLoadError(const QString& error) {
    m_loadError = error;
    m_logger.log(QStringLiteral("⚠️ Translation load error: %1").arg(error), kTag, LogLevel::warning);
    emit loadErrorChanged();
}

}  // namespace nrvn
