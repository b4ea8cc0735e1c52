#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include "services/navigation_mode.h"

namespace nrvn {

class BinaryMessenger;

// Asks the host platform for its navigation mode over the host channel.
class NavigationModeAPI {
public:
    // Neutral prefix shared by every host channel of the application.
    static QString channelPrefix() { return QStringLiteral("norvane.host."); }

    explicit NavigationModeAPI(BinaryMessenger& messenger, QString messageChannelSuffix = {});
    // On the host platform's own messenger.
    NavigationModeAPI();

    // Prefix + "foundation.NavigationModeAPI.getNavigationMode" + suffix.
    QString getNavigationModeChannel() const;

    // Fails with HostPlatformError when no host answers ("channel-error"), when
    // the host reports an error, or when it answers null ("null-error"); with
    // CodecError when the reply cannot be decoded.
    QCoro::Task<NavigationMode> getNavigationMode() const;

private:
    BinaryMessenger& m_messenger;
    QString m_suffix;
};

}  // namespace nrvn
