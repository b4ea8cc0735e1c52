/*
 * Encodes a value with the channel's codec, sends it under the channel's name and decodes the
 * reply. A missing reply passes through as none, without decoding.
 */
#include "services/host_message_channel.h"

#include "services/binary_messenger.h"
#include "services/standard_message_codec.h"

namespace nrvn {

HostMessageChannel::HostMessageChannel(QString name, const StandardMessageCodec& codec, BinaryMessenger& messenger)
    : m_name(std::move(name)), m_codec(codec), m_messenger(messenger) {}

QCoro::Task<std::optional<QVariant>> HostMessageChannel::send(QVariant message) const {
    const std::optional<QByteArray> reply = co_await m_messenger.send(m_name, m_codec.encodeMessage(message));
    if (!reply) co_return std::nullopt;
    co_return m_codec.decodeMessage(*reply);
}

}  // namespace nrvn
