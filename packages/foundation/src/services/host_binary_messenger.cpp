/*
 * One shared messenger, created on the first call to instance(), whose send answers every channel
 * with none.
 */
#include "services/host_binary_messenger.h"

namespace nrvn {

HostBinaryMessenger& HostBinaryMessenger::instance() {
    static HostBinaryMessenger messenger;
    return messenger;
}

QCoro::Task<std::optional<QByteArray>> HostBinaryMessenger::send(QString, QByteArray) { co_return std::nullopt; }

}  // namespace nrvn
