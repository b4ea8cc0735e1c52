#pragma once

#include <optional>

#include <QNetworkAccessManager>
#include <QString>

#include <QCoro/QCoroTask>

#include "services/update_info.h"

namespace nrvn {

class LoggerService;

// What one check brought: the versions, or why there are none.
struct UpdateCheck {
    // The kinds of failure the user is told apart.
    enum class Failure { none, noConnection, hostNotFound, timeout, serverError, unreadableAnswer };

    std::optional<UpdateInfo> info{};  // none when the check failed
    Failure failure = Failure::none;
    int statusCode = 0;  // the server's answer, for serverError
};

// Compares the running version with the one published on the vendor web site
// (DesktopConfig::updateFileUrl). Each check stands alone; nothing is cached.
class UpdateService {
public:
    explicit UpdateService(LoggerService& logger, QString currentVersion = QStringLiteral("2.2.0"));

    // Takes the application version, falling back to 2.2.0 when the platform
    // reports none.
    QCoro::Task<> init();
    // No UpdateInfo when no usable answer was obtained: transport failure,
    // the 5-second limit, a status other than 200, or a body that is no
    // version (empty, or a page put there by a proxy); the failure says which.
    QCoro::Task<UpdateCheck> checkForUpdates();

    const QString& currentVersion() const { return m_currentVersion; }

private:
    LoggerService& m_logger;
    QString m_currentVersion;
    QNetworkAccessManager m_network;
};

}  // namespace nrvn
