/*
 * Chooses the operation mode once, when init runs, and keeps it in m_mode for mode and
 * isStandalone, which report embedded before then. Standalone needs both a standalone.mode marker
 * in the application directory and a server binary at one of the candidate paths; a marker without
 * a binary logs a warning and stays embedded.
 */
#include "core/app_mode_service.h"

#include <QFileInfo>

#include "config/app_paths.h"
#include "services/logger_service.h"

namespace nrvn {

namespace {
const QString kTag = QStringLiteral("AppModeService");
}

AppModeService::AppModeService(LoggerService& logger) : m_logger(logger) {}

QCoro::Task<> AppModeService::init() {
    m_mode = detect(AppPaths::applicationDir());
    m_logger.log(QStringLiteral("✅ AppModeService initialized (mode: %1)").arg(nameOf(m_mode)), kTag,
                 LogLevel::success);
    co_return;
}

OperationMode AppModeService::mode() const {
    return m_mode;
}

bool AppModeService::isStandalone() const {
    return m_mode == OperationMode::standalone;
}

QStringList AppModeService::serverCandidates(const QString& dir) {
    QStringList candidates{dir + QStringLiteral("/nrvn-server"), dir + QStringLiteral("/server/nrvn-server")};
    // A development checkout: the application runs from a build tree below a
    // "code" directory and the server is built inside the same checkout.
    const qsizetype code = dir.indexOf(QStringLiteral("/code/"), 0, Qt::CaseInsensitive);
    // code + 5 keeps the text through "/code" without its slash: for "/home/u/code/build" the
    // index is 7, left(12) is "/home/u/code", and the candidate is
    // "/home/u/code/apps/server/Norvane Server". Case is ignored, so "/Code/" matches too.
    if (code >= 0) candidates << dir.left(code + 5) + QStringLiteral("/apps/server/Norvane Server");
    return candidates;
}

OperationMode AppModeService::detect(const QString& dir) const {
    // Without the marker, no candidate path is examined.
    if (!QFileInfo::exists(dir + QStringLiteral("/standalone.mode"))) return OperationMode::embedded;
    for (const QString& candidate : serverCandidates(dir)) {
        if (QFileInfo(candidate).isFile()) return OperationMode::standalone;
    }
    m_logger.log(QStringLiteral("⚠️ Marker file found but server binary missing, falling back to embedded"), kTag,
                 LogLevel::warning);
    return OperationMode::embedded;
}

}  // namespace nrvn
