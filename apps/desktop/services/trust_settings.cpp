/*
 * Reads the trusted-phone settings from JSON, writes them back, and decides whether a peer may use
 * power commands. parseTrustSettings checks each field, keeping what it understood and collecting
 * the problems as text. takeTrust then turns such a load into the settings to apply and the log
 * lines to show, keeping the current phones when the file is not valid JSON. normalizeAddress and
 * normalizeMac give addresses one spelling, so that mayUsePower can compare them as plain text.
 */
#include "services/trust_settings.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

namespace nrvn {
namespace {

// One entry of the list, or the reason it is not one.
std::optional<TrustedPhone> phoneFrom(const QJsonValue& entry, QString& problem) {
    if (!entry.isObject()) {
        problem = QStringLiteral("an entry is not an object");
        return std::nullopt;
    }
    const QJsonObject object = entry.toObject();
    // Indexed in the order of keys: 0 address, 1 mac, 2 name; a missing or null key leaves its
    // text empty.
    QString texts[3];
    const char* keys[3] = {"address", "mac", "name"};
    for (int i = 0; i < 3; ++i) {
        const QJsonValue value = object.value(QLatin1String(keys[i]));
        if (value.isUndefined() || value.isNull()) continue;
        if (!value.isString()) {
            problem = QStringLiteral("\"%1\" is not text").arg(QLatin1String(keys[i]));
            return std::nullopt;
        }
        texts[i] = value.toString();
    }
    TrustedPhone phone;
    phone.address = normalizeAddress(texts[0]);
    phone.name = texts[2];
    // An empty result means either no address was given or it did not parse, and the message tells
    // which.
    if (phone.address.isEmpty()) {
        problem = texts[0].isEmpty() ? QStringLiteral("an entry has no address")
                                     : QStringLiteral("an address is not an IP address");
        return std::nullopt;
    }
    // The hardware address is optional; only one that is given must have the six-pair form.
    if (!texts[1].isEmpty()) {
        phone.mac = normalizeMac(texts[1]);
        if (phone.mac.isEmpty()) {
            problem = QStringLiteral("a hardware address is not of the form aa:bb:cc:dd:ee:ff");
            return std::nullopt;
        }
    }
    return phone;
}

}  // namespace

QJsonObject TrustSettings::toJson() const {
    QJsonArray list;
    for (const auto& phone : phones) {
        QJsonObject entry{{QStringLiteral("address"), phone.address}};
        if (!phone.mac.isEmpty()) entry.insert(QStringLiteral("mac"), phone.mac);
        if (!phone.name.isEmpty()) entry.insert(QStringLiteral("name"), phone.name);
        list.append(entry);
    }
    return {{QStringLiteral("onlyTrustedPhones"), onlyTrusted}, {QStringLiteral("trustedPhones"), list}};
}

QString normalizeMac(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{2}(:[0-9a-f]{2}){5}$"));
    const QString lower = text.toLower();
    return form.match(lower).hasMatch() ? lower : QString();
}

QString normalizeAddress(const QString& text) {
    QHostAddress address;
    // Addresses with a scope, such as "fe80::1%eth0", are refused, as is empty or unparseable
    // text.
    if (text.isEmpty() || !address.setAddress(text) || !address.scopeId().isEmpty()) return {};
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped && address.protocol() == QAbstractSocket::IPv6Protocol) return QHostAddress(v4).toString();
    return address.toString();
}

TrustLoad parseTrustSettings(const QByteArray& content) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(content, &error);
    // Only this case is Invalid; takeTrust uses it to keep the phones trusted before.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return {.state = TrustLoad::State::Invalid};
    const QJsonObject object = doc.object();
    TrustLoad load{.state = TrustLoad::State::Read};
    QStringList problems;
    const QJsonValue onlyTrusted = object.value(QStringLiteral("onlyTrustedPhones"));
    if (onlyTrusted.isBool()) {
        load.settings.onlyTrusted = onlyTrusted.toBool();
    } else if (!onlyTrusted.isUndefined() && !onlyTrusted.isNull()) {
        // A value of the wrong type turns the restriction on rather than off.
        load.settings.onlyTrusted = true;
        problems << QStringLiteral("\"onlyTrustedPhones\" is not true or false");
    }
    const QJsonValue list = object.value(QStringLiteral("trustedPhones"));
    if (list.isArray()) {
        QString problem;
        QList<TrustedPhone> phones;
        for (const QJsonValue& entry : list.toArray()) {
            auto phone = phoneFrom(entry, problem);
            // The first bad entry ends the loop, and the whole list is then left at its default,
            // not just that entry.
            if (!phone) break;
            phones.append(*phone);
        }
        if (problem.isEmpty()) {
            load.settings.phones = phones;
        } else {
            problems << problem;
        }
    } else if (!list.isUndefined() && !list.isNull()) {
        problems << QStringLiteral("\"trustedPhones\" is not a list");
    }
    load.problem = problems.join(QStringLiteral("; "));
    return load;
}

bool mayUsePower(const TrustSettings& settings, const QString& ip, const QString& mac) {
    // Loopback is always allowed, but only in exactly these two spellings.
    if (!settings.onlyTrusted || ip == QLatin1String("127.0.0.1") || ip == QLatin1String("::1")) return true;
    return std::any_of(settings.phones.begin(), settings.phones.end(), [&](const TrustedPhone& phone) {
        // An entry with a hardware address matches only by that address, whatever the IP; one
        // without matches by IP alone.
        return phone.mac.isEmpty() ? phone.address == ip : (!mac.isEmpty() && phone.mac == mac);
    });
}

QStringList takeTrust(const TrustSettings& before, const TrustLoad& load, bool atStart, TrustSettings& after) {
    after = before;
    if (load.state == TrustLoad::State::Invalid) {
        // At start there is nothing to keep; later, a file caught half edited
        // must not drop the phones that are trusted now.
        if (atStart) after = {};
        return atStart ? QStringList() : QStringList{QStringLiteral("⚠️ Invalid config file, trusted phones unchanged")};
    }
    QStringList lines;
    if (!load.problem.isEmpty()) {
        lines << QStringLiteral("⚠️ Trusted phones in the config file not understood: %1").arg(load.problem);
    }
    // Any state other than Read gives default settings.
    after = load.state == TrustLoad::State::Read ? load.settings : TrustSettings{};
    const bool changed = after != before;
    // The lock line is repeated at start, on a change, or when the file had problems; the unlock
    // line appears only on a change after start.
    if (after.onlyTrusted && (atStart || changed || !load.problem.isEmpty())) {
        lines << QStringLiteral("🔒 Only trusted phones can switch this PC off (%1 in the list)").arg(after.phones.size());
    } else if (!after.onlyTrusted && changed && !atStart) {
        lines << QStringLiteral("🔓 Any phone can switch this PC off");
    }
    return lines;
}

}  // namespace nrvn
