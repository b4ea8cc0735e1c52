#pragma once

#include <optional>

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "models/vpn_info.h"

namespace nrvn {

// A text the views tell apart from an empty one when it is not known.
inline QVariant textOrNull(const std::optional<QString>& text) {
    return text ? QVariant(*text) : QVariant::fromValue(nullptr);
}

// The VPN state as the page reads it; a text that is not known is null.
class VpnView {
    Q_GADGET
    QML_VALUE_TYPE(vpnView)
    Q_PROPERTY(bool isConnected READ isConnected CONSTANT)
    Q_PROPERTY(QVariant interfaceName READ interfaceName CONSTANT)
    Q_PROPERTY(QVariant vpnType READ vpnType CONSTANT)
    Q_PROPERTY(QVariant ipAddress READ ipAddress CONSTANT)
public:
    VpnView() = default;
    explicit VpnView(VpnInfo info) : m_info(std::move(info)) {}

    bool isConnected() const { return m_info.isConnected; }
    QVariant interfaceName() const { return textOrNull(m_info.interfaceName); }
    QVariant vpnType() const { return textOrNull(m_info.vpnType); }
    QVariant ipAddress() const { return textOrNull(m_info.ipAddress); }

    bool operator==(const VpnView&) const = default;

private:
    VpnInfo m_info = VpnInfo::notConnected();
};

}  // namespace nrvn
