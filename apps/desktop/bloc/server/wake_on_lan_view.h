#pragma once

#include <optional>

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "models/wake_on_lan.h"

namespace nrvn {

// The MAC row's Wake-on-LAN badge: the interface and "on", "off" or
// "unsupported"; both empty when the setting is not known (no badge).
class WakeOnLanView {
    Q_GADGET
    QML_VALUE_TYPE(wakeOnLanView)
    Q_PROPERTY(QString interfaceName READ interfaceName CONSTANT)
    Q_PROPERTY(QString state READ state CONSTANT)
public:
    WakeOnLanView() = default;
    explicit WakeOnLanView(std::optional<WakeOnLan> wol) : m_wol(std::move(wol)) {}

    QString interfaceName() const { return m_wol ? m_wol->interfaceName : QString(); }
    QString state() const { return m_wol ? nameOf(m_wol->state) : QString(); }

    bool operator==(const WakeOnLanView&) const = default;

private:
    std::optional<WakeOnLan> m_wol;
};

}  // namespace nrvn
