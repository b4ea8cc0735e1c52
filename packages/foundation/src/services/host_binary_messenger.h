#pragma once

#include "services/binary_messenger.h"

namespace nrvn {

// The host platform's messenger in this application. The application runs
// without a native host, so no channel has a handler and every message is
// answered with none.
class HostBinaryMessenger : public BinaryMessenger {
public:
    static HostBinaryMessenger& instance();

    QCoro::Task<std::optional<QByteArray>> send(QString channel, QByteArray message) override;
};

}  // namespace nrvn
