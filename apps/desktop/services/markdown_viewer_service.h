#pragma once

namespace nrvn {

class ServiceLocator;

// Has no behaviour in this application. Constructing it looks up the logger
// and the guides service, which creates the lazily registered GuidesService
// (and with it the remote configuration) during registration.
class MarkdownViewerService {
public:
    explicit MarkdownViewerService(ServiceLocator& locator);
    MarkdownViewerService();
};

}  // namespace nrvn
