/*
 * Reads an interface's Wake-on-LAN state from the kernel. query copies the interface name into an
 * ifreq, points it at an ethtool_wolinfo request, and issues the SIOCETHTOOL ioctl on a datagram
 * socket that it opens and closes on each call, returning errno or 0. readWakeOnLan turns that
 * error code and the supported and active magic-packet bits into a WakeOnLanState. system hands
 * out one shared instance.
 */
#include "services/wake_on_lan_reader.h"

#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nrvn {

int WakeOnLanQuery::query(const QString& interfaceName, ethtool_wolinfo& info) const {
    const QByteArray name = interfaceName.toLocal8Bit();
    // IFNAMSIZ counts the terminating zero, so a name must be at least one byte shorter than it.
    // An empty or overlong name is reported as ENODEV without asking the kernel.
    if (name.isEmpty() || name.size() >= IFNAMSIZ) return ENODEV;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    ifreq request{};
    // The request was zero-initialised and the name is shorter than the buffer, so the copied name
    // stays zero-terminated.
    std::memcpy(request.ifr_name, name.constData(), name.size());
    info = ethtool_wolinfo{};
    info.cmd = ETHTOOL_GWOL;
    request.ifr_data = reinterpret_cast<char*>(&info);
    const int result = ::ioctl(fd, SIOCETHTOOL, &request);
    // errno is captured before close, which could overwrite it.
    const int error = result < 0 ? errno : 0;
    ::close(fd);
    return error;
}

std::shared_ptr<const WakeOnLanQuery> WakeOnLanQuery::system() {
    static const auto kernel = std::make_shared<const WakeOnLanQuery>();
    return kernel;
}

std::optional<WakeOnLanState> readWakeOnLan(const WakeOnLanQuery& kernel, const QString& interfaceName) {
    ethtool_wolinfo info{};
    const int error = kernel.query(interfaceName, info);
    // Drivers without the request answer EOPNOTSUPP; that is a card that
    // cannot wake, not a failure to ask.
    if (error == EOPNOTSUPP) return WakeOnLanState::unsupported;
    if (error != 0) return std::nullopt;
    // A driver that cannot wake on a magic packet counts as unsupported, whatever it reports as
    // active.
    if (!(info.supported & WAKE_MAGIC)) return WakeOnLanState::unsupported;
    return (info.wolopts & WAKE_MAGIC) ? WakeOnLanState::on : WakeOnLanState::off;
}

}  // namespace nrvn
