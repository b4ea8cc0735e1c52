#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include "models/server_status.h"

namespace nrvn {

class LoggerService;

// Decides once, at start-up, whether the application serves phones itself
// (embedded) or drives the nrvn-server program shipped beside it (standalone).
class AppModeService {
public:
    explicit AppModeService(LoggerService& logger);

    // Detects the mode from the application directory (AppPaths).
    QCoro::Task<> init();

    OperationMode mode() const;
    bool isStandalone() const;

private:
    // Where a standalone installation keeps nrvn-server, in the order tried.
    static QStringList serverCandidates(const QString& dir);
    OperationMode detect(const QString& dir) const;

    LoggerService& m_logger;
    OperationMode m_mode = OperationMode::embedded;
};

}  // namespace nrvn
