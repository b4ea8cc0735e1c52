#pragma once

#include <optional>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "models/log_entry.h"

namespace nrvn {

class TrustedPhonesStore;

// What the window shows and does about trusted phones: the switch and the
// list (from the shared configuration file), the phones seen lately and the
// last phone that was refused (both from the server's log, whichever server
// runs), and trusting one of them by its hardware address.
class PhoneTrust : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool onlyTrusted READ onlyTrusted NOTIFY changed)
    // [{address, mac, name}], in the file's order.
    Q_PROPERTY(QVariantList phones READ phones NOTIFY changed)
    // Whether the file's list could not be read (nobody but the PC is trusted then).
    Q_PROPERTY(bool listUnreadable READ listUnreadable NOTIFY changed)
    // [{address, mac}] of phones that subscribed lately and are not trusted, newest first.
    Q_PROPERTY(QVariantList seen READ seen NOTIFY changed)
    // {address, mac} of the last phone refused, until it is trusted or dismissed; empty: none.
    Q_PROPERTY(QVariantMap refused READ refused NOTIFY changed)
    // Why the last change could not be saved; empty when it was.
    Q_PROPERTY(QString error READ error NOTIFY changed)
public:
    // The peer of a refusal line ("🔒 Power request refused: {ip}[ ({mac})]
    // is not a trusted phone") or of a connection line ("[+] Device
    // connected: {ip} (app v...)").
    struct Peer {
        QString address;
        QString mac;
    };
    static std::optional<Peer> refusedIn(const QString& message);
    static std::optional<Peer> connectedIn(const QString& message);
    // The dialog has room for a few.
    static constexpr int seenLimit = 3;

    // `store` null: the one of TcpServerService, whose log is followed too.
    explicit PhoneTrust(TrustedPhonesStore* store = nullptr, QObject* parent = nullptr);

    bool onlyTrusted() const;
    QVariantList phones() const;
    bool listUnreadable() const;
    QVariantList seen() const;
    QVariantMap refused() const;
    QString error() const { return m_error; }

    Q_INVOKABLE void reload();
    Q_INVOKABLE void setOnlyTrusted(bool on);
    // Adds the phone with its hardware address (looked up when not given).
    Q_INVOKABLE void trust(const QString& address, const QString& mac = {});
    Q_INVOKABLE void trustRefused();
    Q_INVOKABLE void dismissRefused();
    Q_INVOKABLE void rename(int index, const QString& name);
    Q_INVOKABLE void remove(int index);

    // Entries of the server's log, as they arrive.
    void take(const LogEntries& entries);
    void setArpTable(const QString& path) { m_arpTable = path; }

signals:
    void changed();

private:
    void done(const QString& error);
    bool isTrusted(const Peer& peer) const;

    TrustedPhonesStore* m_store = nullptr;
    QList<Peer> m_seen;
    std::optional<Peer> m_refused;
    QString m_error;
    QString m_arpTable = QStringLiteral("/proc/net/arp");
};

}  // namespace nrvn
