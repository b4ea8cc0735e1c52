/*
 * Asks the host for its navigation mode over one channel and checks the reply step by step. The
 * reply is expected as a list: a single element is the result, and more than one element is an
 * error of code, message and optional details. The codec has already turned the wire value into a
 * NavigationMode, so the final type check confirms that the host sent one.
 */
#include "services/navigation_mode_api.h"

#include <QVariantList>

#include "services/host_binary_messenger.h"
#include "services/host_message_channel.h"
#include "services/host_platform_error.h"
#include "services/navigation_mode_codec.h"

namespace nrvn {

NavigationModeAPI::NavigationModeAPI(BinaryMessenger& messenger, QString messageChannelSuffix)
    : m_messenger(messenger), m_suffix(std::move(messageChannelSuffix)) {}

// Uses the shared host messenger, which always answers none, so getNavigationMode on this object
// fails with "channel-error".
NavigationModeAPI::NavigationModeAPI() : NavigationModeAPI(HostBinaryMessenger::instance()) {}

QString NavigationModeAPI::getNavigationModeChannel() const {
    return channelPrefix() + QStringLiteral("foundation.NavigationModeAPI.getNavigationMode") + m_suffix;
}

QCoro::Task<NavigationMode> NavigationModeAPI::getNavigationMode() const {
    // A new channel is made for each call; it only refers to the codec and messenger and keeps no
    // other state.
    const HostMessageChannel channel(getNavigationModeChannel(), NavigationModeCodec::instance(), m_messenger);
    const std::optional<QVariant> reply = co_await channel.send(QVariant());
    if (!reply) {
        throw HostPlatformError(QStringLiteral("channel-error"),
                                QStringLiteral("Unable to establish connection on channel: \"%1\".").arg(channel.name()));
    }
    // A reply that is not a list is treated like an empty one.
    const QVariantList list = reply->typeId() == QMetaType::QVariantList ? reply->toList() : QVariantList();
    if (list.isEmpty()) {
        throw HostPlatformError(QStringLiteral("invalid-reply"),
                                QStringLiteral("Host platform sent no result on channel: \"%1\".").arg(channel.name()));
    }
    if (list.size() > 1) {
        // The details element is optional: QList::value gives an invalid QVariant when it is
        // missing, and the error then has no details.
        throw HostPlatformError(list.at(0).toString(), list.at(1).toString(), list.value(2));
    }
    const QVariant& result = list.first();
    // The codec returns an invalid value for a null index, and that case lands here.
    if (!result.isValid()) {
        throw HostPlatformError(QStringLiteral("null-error"),
                                QStringLiteral("Host platform returned null value for non-null return value."));
    }
    if (result.metaType() != QMetaType::fromType<NavigationMode>()) {
        throw HostPlatformError(QStringLiteral("invalid-reply"),
                                QStringLiteral("Host platform returned a value that is not a navigation mode."));
    }
    co_return result.value<NavigationMode>();
}

}  // namespace nrvn
