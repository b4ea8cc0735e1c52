#pragma once

#include <optional>

#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

namespace nrvn {

class BinaryMessenger;
class StandardMessageCodec;

// One named channel to the host platform: values are encoded with the codec,
// carried by the messenger, and the reply is decoded the same way.
class HostMessageChannel {
public:
    HostMessageChannel(QString name, const StandardMessageCodec& codec, BinaryMessenger& messenger);

    const QString& name() const { return m_name; }

    // None when nothing on the host side answered. A reply that cannot be
    // decoded fails with CodecError.
    QCoro::Task<std::optional<QVariant>> send(QVariant message) const;

private:
    QString m_name;
    const StandardMessageCodec& m_codec;
    BinaryMessenger& m_messenger;
};

}  // namespace nrvn
