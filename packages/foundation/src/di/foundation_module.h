#pragma once

#include <QCoro/QCoroTask>

#include "config/foundation_config.h"
#include "di/service_locator.h"

namespace nrvn {

// Registers the foundation library's services, in this order: the preferences
// store (ready), then LoggerService, FirebaseService, FirebaseCrashlyticsService,
// RemoteConfigService, GuidesService and LocalizationService (each created on
// first lookup), and finally NavigationModeService, which is set up (and so
// asks the host once) before it is registered. A failure, such as a type that
// is registered already, propagates to the caller.
QCoro::Task<> configureFoundationDependencies(FoundationConfig config,
                                              ServiceLocator& locator = ServiceLocator::instance());

}  // namespace nrvn
