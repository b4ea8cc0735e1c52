#pragma once

#include "services/url_opener.h"

namespace nrvn {

// Opens web addresses with the desktop's default handler
// (QDesktopServices::openUrl). Only http and https are offered, and only when
// a GUI application and a handler exist.
class DesktopUrlOpener final : public UrlOpener {
public:
    static DesktopUrlOpener& instance();

    bool canOpen(const QUrl& url) const override;
    bool open(const QUrl& url) override;
};

}  // namespace nrvn
