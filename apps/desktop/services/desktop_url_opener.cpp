#include "services/desktop_url_opener.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QStandardPaths>

namespace nrvn {

DesktopUrlOpener& DesktopUrlOpener::instance() {
    static DesktopUrlOpener opener;
    return opener;
}

bool DesktopUrlOpener::canOpen(const QUrl& url) const {
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https")) return false;
    // QDesktopServices needs the platform integration of a GUI application.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return false;
    // The places Qt's generic Unix services look for a web browser.
    return !QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty() ||
           !qEnvironmentVariableIsEmpty("DEFAULT_BROWSER") || !qEnvironmentVariableIsEmpty("BROWSER");
}

bool DesktopUrlOpener::open(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

}  // namespace nrvn
