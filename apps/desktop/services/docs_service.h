#pragma once

#include <QLocale>
#include <QString>

#include <QCoro/QCoroTask>

#include "services/desktop_url_opener.h"

namespace nrvn {

class LoggerService;
class RemoteConfigService;

// Opens the online documentation, in the language the application shows, in
// the user's web browser.
class DocsService {
public:
    DocsService(RemoteConfigService& remoteConfig, LoggerService& logger,
                UrlOpener& opener = DesktopUrlOpener::instance());

    // The language is the canonical language code of the locale; country and
    // script play no part.
    QCoro::Task<> openDocs(const QLocale& locale);
    QCoro::Task<> openDocs(const QString& languageCode);

    // "{documentation base URL}/{languageCode}/".
    QString _buildIndexUrl(const QString& languageCode);

private:
    RemoteConfigService& m_remoteConfig;
    LoggerService& m_logger;
    UrlOpener& m_opener;
};

}  // namespace nrvn
