/*
 * Declares the guides service, which is built with a logger and started by init.
 */
#pragma once

#include <QCoro/QCoroTask>

namespace nrvn {

class LoggerService;

class GuidesService {
public:
    explicit GuidesService(LoggerService& logger);
    QCoro::Task<> init();

private:
    LoggerService& m_logger;
};

}  // namespace nrvn
