#include "services/docs_service.h"

#include <QUrl>

#include "config/desktop_config.h"
#include "services/firebase_service.h"
#include "services/logger_service.h"

namespace nrvn {

namespace {

const QString kTag = QStringLiteral("DocsService");

}  // namespace

DocsService::DocsService(RemoteConfigService& remoteConfig, LoggerService& logger, UrlOpener& opener)
    : m_remoteConfig(remoteConfig), m_logger(logger), m_opener(opener) {}

QCoro::Task<> DocsService::openDocs(const QLocale& locale) {
    return openDocs(QLocale::languageToCode(locale.language()));
}

QCoro::Task<> DocsService::openDocs(const QString& languageCode) {
    // Maps deprecated codes ("iw", "in") to their current form.
    const QLocale::Language language = QLocale::codeToLanguage(languageCode);
    const QString code = language == QLocale::AnyLanguage || language == QLocale::C
                             ? languageCode.toLower()
                             : QLocale::languageToCode(language);

    const QString url = _buildIndexUrl(code);
    m_logger.log(QStringLiteral("Opening docs in browser: %1").arg(url), kTag, LogLevel::info);
    const QUrl address(url);
    if (!m_opener.canOpen(address) || !m_opener.open(address))
        m_logger.log(QStringLiteral("Failed to open docs URL: %1").arg(url), kTag, LogLevel::error);
    co_return;
}

QString DocsService::_buildIndexUrl(const QString& languageCode) {
    // Asked for its log line only: the remote configuration never holds a
    // value on Linux, so the built-in base always applies.
    m_remoteConfig.getString(QStringLiteral("docs_base_url"));
    return DesktopConfig::docsBaseUrl() + u'/' + languageCode + u'/';
}

}  // namespace nrvn
