#include "services/active_route.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nrvn {
namespace {

QString lastError() { return QString::fromLocal8Bit(std::strerror(errno)); }

}  // namespace

// Connecting a UDP socket sends nothing: the kernel only looks up the route
// and binds the socket to that route's source address, which getsockname()
// then reports. A failed connect() means there is no usable route.
ActiveRouteAnswer ActiveRoute::query() const {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {std::nullopt, lastError()};

    sockaddr_in publicAddress{};
    publicAddress.sin_family = AF_INET;
    publicAddress.sin_port = htons(53);
    publicAddress.sin_addr.s_addr = htonl(0x08080808);  // 8.8.8.8
    ActiveRouteAnswer answer;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&publicAddress), sizeof publicAddress) == 0) {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
            answer.error = lastError();
        } else if (local.sin_addr.s_addr != htonl(INADDR_ANY)) {
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
            answer.source = QString::fromLatin1(text);
        }
    }
    ::close(fd);
    return answer;
}

std::shared_ptr<const ActiveRoute> ActiveRoute::system() {
    static const auto instance = std::make_shared<const ActiveRoute>();
    return instance;
}

}  // namespace nrvn
