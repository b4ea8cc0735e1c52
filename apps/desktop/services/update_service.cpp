/*
 * Checks for updates by fetching the published version text over HTTP and comparing it with the
 * running version. init must run first: it replaces the version given to the constructor with the
 * application's own, or with 2.2.0 when there is none. checkForUpdates sorts the outcome in a
 * fixed order: a status other than 200, then a transport error, then a body that is no version.
 * Only when all three pass does it build an UpdateInfo. Every outcome is logged and returned as an
 * UpdateCheck.
 */
#include "services/update_service.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

#include <QCoro/QCoroNetworkReply>

#include <memory>

#include "config/desktop_config.h"
#include "core/log_text.h"
#include "services/logger_service.h"

namespace nrvn {

namespace {

const QString kTag = QStringLiteral("UpdateService");
constexpr int kTimeoutMs = 5000;
constexpr int kLongestVersion = 64;

struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

}  // namespace

UpdateService::UpdateService(LoggerService& logger, QString currentVersion)
    : m_logger(logger), m_currentVersion(std::move(currentVersion)) {}

QCoro::Task<> UpdateService::init() {
    QString version = QCoreApplication::applicationVersion();
    // A version of "0.0.0" is handled like an empty one.
    if (version.isEmpty() || version == QStringLiteral("0.0.0")) version = QStringLiteral("2.2.0");
    m_currentVersion = version;
    m_logger.log(QStringLiteral("✅ UpdateService initialized (v%1)").arg(m_currentVersion), kTag, LogLevel::success);
    co_return;
}

QCoro::Task<UpdateCheck> UpdateService::checkForUpdates() {
    m_logger.log(QStringLiteral("🔍 Checking for updates..."), kTag, LogLevel::info);

    QNetworkRequest request(QUrl(DesktopConfig::updateFileUrl()));
    request.setTransferTimeout(kTimeoutMs);
    // The unique_ptr hands the reply to deleteLater on every co_return path, so the reply is
    // released after its own signals are done and not while they are running.
    const std::unique_ptr<QNetworkReply, ReplyDeleter> reply(m_network.get(request));
    // Resumes only once the reply has finished, whether it succeeded or failed.
    co_await reply.get();

    // A status code means the server answered, whatever error Qt attaches to
    // it (a 404 is also a ContentNotFoundError).
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A reply with no status attribute, as in a transport failure, goes on to the error check
    // below.
    if (status.isValid() && status.toInt() != 200) {
        m_logger.log(QStringLiteral("⚠️ Failed to check updates: %1").arg(status.toInt()), kTag, LogLevel::warning);
        co_return UpdateCheck{.failure = UpdateCheck::Failure::serverError, .statusCode = status.toInt()};
    }
    if (reply->error() != QNetworkReply::NoError) {
        QString error = reply->errorString();
        UpdateCheck failed{.failure = UpdateCheck::Failure::noConnection};
        // Qt reports its own transfer limit as a plain cancellation.
        if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError) {
            // kTimeoutMs / 1000 gives the 5 in "no answer within 5 seconds".
            error = QStringLiteral("no answer within %1 seconds (%2)").arg(QString::number(kTimeoutMs / 1000), error);
            failed.failure = UpdateCheck::Failure::timeout;
        } else if (reply->error() == QNetworkReply::HostNotFoundError) {
            failed.failure = UpdateCheck::Failure::hostNotFound;
        }
        m_logger.log(QStringLiteral("❌ Error checking updates: %1").arg(error), kTag, LogLevel::error);
        co_return failed;
    }

    // A published version: numbers joined by dots, maybe with a suffix.
    static const QRegularExpression versionText(
        QRegularExpression::anchoredPattern(QStringLiteral(R"(\d+(\.\d+)*([-+][0-9A-Za-z.]+)?)")));
    // At most 65 bytes are read. Any body that is still longer than 64 characters after trimming
    // is rejected below, so a long page is never read in full.
    const QString body = QString::fromUtf8(reply->read(kLongestVersion + 1)).trimmed();
    // "2.3.0" and "2.3.0-beta.1" match the pattern. An HTML page or an empty body does not.
    if (!versionText.match(body).hasMatch() || body.size() > kLongestVersion) {
        m_logger.log(QStringLiteral("⚠️ Failed to check updates: the answer is no version (%1)")
                         .arg(body.isEmpty() ? QStringLiteral("empty") : escapeControl(body.left(40))),
                     kTag, LogLevel::warning);
        // The status is recorded as 200 because this branch is reached only when the status was
        // 200 or absent.
        co_return UpdateCheck{.failure = UpdateCheck::Failure::unreadableAnswer, .statusCode = 200};
    }
    // The comparison uses only the numeric parts, so a suffix can hide an update. For example,
    // "2.3.0-beta" against a running 2.3.0 gives [2, 3, 0] on both sides and reports no update.
    const UpdateInfo info(body, m_currentVersion);
    if (!info.hasUpdate()) {
        m_logger.log(QStringLiteral("✅ App is up to date (v%1)").arg(info.currentVersion()), kTag, LogLevel::success);
    } else {
        m_logger.log(QStringLiteral("🆕 Update available: %1 → %2").arg(info.currentVersion(), info.latestVersion()),
                     kTag, LogLevel::info);
    }
    co_return UpdateCheck{.info = info};
}

}  // namespace nrvn
