/*
 * Logs a success line when initialised. The service holds only the logger it reports to and does
 * no other work.
 */
#include "services/guides_service.h"

#include "services/logger_service.h"

namespace nrvn {

GuidesService::GuidesService(LoggerService& logger) : m_logger(logger) {}

QCoro::Task<> GuidesService::init() {
    m_logger.log(QStringLiteral("✅ Guides Service initialized"), QStringLiteral("GuidesService"), LogLevel::success);
    co_return;
}

}  // namespace nrvn
