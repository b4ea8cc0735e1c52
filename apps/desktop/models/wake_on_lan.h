#pragma once

#include <QString>

namespace nrvn {

// Whether the network card can wake the PC on a magic packet, and whether
// that is switched on.
enum class WakeOnLanState { on, off, unsupported };

// The Wake-on-LAN setting of one interface, as the kernel reports it.
struct WakeOnLan {
    QString interfaceName;
    WakeOnLanState state = WakeOnLanState::unsupported;

    bool operator==(const WakeOnLan&) const = default;
};

// "on", "off" or "unsupported", as the views name the state.
inline QString nameOf(WakeOnLanState state) {
    switch (state) {
        case WakeOnLanState::on: return QStringLiteral("on");
        case WakeOnLanState::off: return QStringLiteral("off");
        case WakeOnLanState::unsupported: return QStringLiteral("unsupported");
    }
    return {};
}

}  // namespace nrvn
