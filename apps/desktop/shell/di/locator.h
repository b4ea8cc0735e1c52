#pragma once

#include <QCoro/QCoroTask>

#include "config/foundation_config.h"
#include "di/service_locator.h"

namespace nrvn {

// This application's settings for the foundation library: no cloud options,
// the eleven languages of AppLocales, English as fallback.
const FoundationConfig& desktopAppConfig();

// Registers the application's thirteen services, each created at once, after
// the foundation library's own: MarkdownViewerService, DocsService,
// ThemeService, AppModeService, CommandService, ServerProcessService,
// TrayService, UpdateService, VpnService, NetworkInfoService,
// AutoStartService, TcpServerService, SettingsService.
QCoro::Task<> configureDependencies(ServiceLocator& locator = ServiceLocator::instance());

}  // namespace nrvn
