#pragma once

#include <functional>

#include <QCoro/QCoroTask>

namespace nrvn {

class LoggerService;

// Initialises every registered service once, in a fixed order, each step
// guarded so that one failure does not stop the others.
class StartupService {
public:
    static QCoro::Task<> init();

    // Awaits one step; a failure is logged and goes no further.
    static QCoro::Task<> _safeInit(LoggerService& logger, std::function<QCoro::Task<>()> step);
};

}  // namespace nrvn
