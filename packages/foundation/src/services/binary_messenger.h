#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

namespace nrvn {

// Carries encoded messages to the host platform on named channels. A reply of
// none means that nothing on the host side handles the channel.
class BinaryMessenger {
public:
    virtual ~BinaryMessenger() = default;
    virtual QCoro::Task<std::optional<QByteArray>> send(QString channel, QByteArray message) = 0;
};

}  // namespace nrvn
