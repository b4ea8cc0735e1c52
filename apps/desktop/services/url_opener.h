#pragma once

#include <QUrl>

namespace nrvn {

// The desktop's URL opener, behind an interface so that tests never launch a
// browser. Callers ask canOpen first and only then open.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    virtual bool canOpen(const QUrl& url) const = 0;
    // Opens in an external application; false when that failed.
    virtual bool open(const QUrl& url) = 0;
};

}  // namespace nrvn
