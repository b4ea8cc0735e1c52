#pragma once

#include <memory>

#include <QHostAddress>
#include <QList>
#include <QString>

namespace nrvn {

struct NetworkInterfaceEntry {
    QString name;                  // as the system spells it
    QList<QHostAddress> addresses; // both families, in the system's order
};

// The machine's network interfaces, in the order the system reports them,
// without loopback and link-local addresses; an interface left with no
// address is not listed. Tests hand in a made-up list instead.
class NetworkInterfaces {
public:
    virtual ~NetworkInterfaces() = default;
    virtual QList<NetworkInterfaceEntry> list() const;

    static std::shared_ptr<const NetworkInterfaces> system();
};

// A fixed list, for tests and tools.
class FixedNetworkInterfaces : public NetworkInterfaces {
public:
    explicit FixedNetworkInterfaces(QList<NetworkInterfaceEntry> entries) : m_entries(std::move(entries)) {}
    QList<NetworkInterfaceEntry> list() const override { return m_entries; }

private:
    QList<NetworkInterfaceEntry> m_entries;
};

}  // namespace nrvn
