#pragma once

// Which phones may switch the PC off: the two optional members of
// server_config.json, "onlyTrustedPhones" and "trustedPhones", as the
// in-process server and the window read them, and the decision for one peer.
// Kept free of files and sockets.

#include <optional>

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace nrvn {

struct TrustedPhone {
    QString address{};  // as peer addresses are written (IPv4-mapped IPv6 as dotted IPv4)
    QString mac{};      // lower case, colon-separated; empty: known by its address
    QString name{};

    bool operator==(const TrustedPhone&) const = default;
};

struct TrustSettings {
    bool onlyTrusted = false;
    QList<TrustedPhone> phones{};

    bool operator==(const TrustSettings&) const = default;

    // The two members as the file holds them.
    QJsonObject toJson() const;
};

// The trust members of the configuration file's content.
struct TrustLoad {
    enum class State { Absent, Invalid, Read };
    State state = State::Absent;  // Absent: no file; Invalid: not a JSON object
    TrustSettings settings{};
    // Why the members could not be taken as they stand (empty: they could).
    // A list that is not understood trusts nobody; a switch that is not a
    // boolean counts as on, so that a slip in the file never opens the PC up.
    QString problem{};
};

// Null counts as absent; the keys are matched exactly.
TrustLoad parseTrustSettings(const QByteArray& content);

// "aa:bb:cc:dd:ee:ff" for a hardware address in either case; empty otherwise.
QString normalizeMac(const QString& text);
// The address as peers' are written; empty when it is not an IP address.
QString normalizeAddress(const QString& text);

// Whether the peer may start power actions: always with the switch off and
// for the PC itself; otherwise when an entry names its hardware address (if
// the entry has one) or its address (if not).
bool mayUsePower(const TrustSettings& settings, const QString& ip, const QString& mac);

// What the server's log says when the settings in force become `load`
// (starting from `before`); `after` receives the settings then in force.
// At start only a switch that is on is said; a file that cannot be read
// later keeps what was in force.
QStringList takeTrust(const TrustSettings& before, const TrustLoad& load, bool atStart, TrustSettings& after);

}  // namespace nrvn
