#pragma once

#include <memory>

#include <QCoro/QCoroTask>

#include "services/navigation_mode.h"
#include "services/navigation_mode_api.h"

namespace nrvn {

class LoggerService;

// The navigation mode reported by the host platform, threeButton until (and
// unless) the host says otherwise. No host answers on Linux.
class NavigationModeService {
public:
    NavigationModeService(LoggerService& logger, std::unique_ptr<NavigationModeAPI> api);

    // Builds the service and runs its init.
    static QCoro::Task<std::unique_ptr<NavigationModeService>> setup(LoggerService& logger);
    static QCoro::Task<std::unique_ptr<NavigationModeService>> setup(LoggerService& logger,
                                                                      std::unique_ptr<NavigationModeAPI> api);

    // Asks the host once; a failure is logged and leaves threeButton.
    QCoro::Task<> init();

    NavigationMode navigationMode() const { return m_mode; }

private:
    LoggerService& m_logger;
    std::unique_ptr<NavigationModeAPI> m_api;
    NavigationMode m_mode = NavigationMode::threeButton;
};

}  // namespace nrvn
