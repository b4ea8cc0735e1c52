/*
 * Constructing this service only looks up the logger and the guides service through the given or
 * global locator; it has no other behaviour.
 */
#include "services/markdown_viewer_service.h"

#include "di/service_locator.h"
#include "services/guides_service.h"
#include "services/logger_service.h"

namespace nrvn {

MarkdownViewerService::MarkdownViewerService(ServiceLocator& locator) {
    locator.get<LoggerService>();
    locator.get<GuidesService>();
}

MarkdownViewerService::MarkdownViewerService() : MarkdownViewerService(ServiceLocator::instance()) {}

}  // namespace nrvn
