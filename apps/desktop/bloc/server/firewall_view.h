#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace nrvn {

// What the note under the port shows of the firewall.
struct FirewallView {
    Q_GADGET
    QML_VALUE_TYPE(firewallView)
    // "", "ufw" or "firewalld".
    Q_PROPERTY(QString active MEMBER active)
    // The port is known to pass the firewall.
    Q_PROPERTY(bool portAllowed MEMBER portAllowed)
    // Asking to open the port is under way; the last attempt failed.
    Q_PROPERTY(bool allowing MEMBER allowing)
    Q_PROPERTY(bool allowFailed MEMBER allowFailed)
public:
    QString active;
    bool portAllowed = true;
    bool allowing = false;
    bool allowFailed = false;

    bool operator==(const FirewallView&) const = default;
};

}  // namespace nrvn
