/*
 * Keeps the trust settings in force and the problem text for server_config.json, and tells
 * listeners when either changes. reload is the only place that sets them: it stamps the file,
 * reads and parses it, and lets takeTrust combine the result with what was in force before. Every
 * editing call copies the settings, changes the copy, has ServerConfigFile::update write it, and
 * then reloads, so the state always comes from the file as read back. A QTimer calls checkStamp
 * while watching is on, and that reloads only when the file's stamp has moved.
 */
#include "services/trusted_phones_store.h"


#include "services/server_config_file.h"

namespace nrvn {

TrustedPhonesStore::TrustedPhonesStore(QString path, QObject* parent) : QObject(parent), m_path(std::move(path)) {
    connect(&m_watch, &QTimer::timeout, this, &TrustedPhonesStore::checkStamp);
}

QString TrustedPhonesStore::path() const { return m_path.isEmpty() ? ServerConfigFile::defaultPath() : m_path; }

void TrustedPhonesStore::reload() {
    const QString file = path();
    // The stamp is taken before the content is read. If the file changes in between, the next
    // check sees a new stamp and reads it once more, so no change is missed.
    m_stamp = ServerConfigFile::stamp(file);
    const auto content = ServerConfigFile::read(file);
    // No content gives a default TrustLoad, whose state is Absent.
    const TrustLoad load = content ? parseTrustSettings(*content) : TrustLoad{};
    TrustSettings after;
    // Only the first reload counts as the start, which is when takeTrust reports only a switch
    // that is on.
    const QStringList lines = takeTrust(m_settings, load, !m_readOnce, after);
    m_readOnce = true;
    // An unreadable file keeps the settings in force, so it keeps their problem text as well.
    const QString problem = load.state == TrustLoad::State::Invalid ? m_problem : load.problem;
    // Compared before the members are assigned, so a reload that changes nothing emits no changed.
    const bool differs = after != m_settings || problem != m_problem;
    m_settings = after;
    m_problem = problem;
    if (!lines.isEmpty()) emit reported(lines);
    if (differs) emit changed();
}

void TrustedPhonesStore::setWatching(bool on, int periodMs) {
    if (!on) {
        m_watch.stop();
        return;
    }
    m_watch.start(periodMs);
}

void TrustedPhonesStore::checkStamp() {
    if (ServerConfigFile::stamp(path()) != m_stamp) reload();
}

QString TrustedPhonesStore::write(const TrustSettings& next) {
    // The store reloads even when writing failed, so its settings match whatever the file now
    // holds.
    const QString error = ServerConfigFile::update(path(), next.toJson());
    reload();
    return error;
}

QString TrustedPhonesStore::setOnlyTrusted(bool on) {
    TrustSettings next = m_settings;
    next.onlyTrusted = on;
    return write(next);
}

QString TrustedPhonesStore::trust(const QString& address, const QString& mac, const QString& name) {
    // normalizeMac gives an empty string for anything that is not a hardware address, and the
    // phone is then known by its IP address alone.
    TrustedPhone phone{.address = normalizeAddress(address), .mac = normalizeMac(mac), .name = name};
    if (phone.address.isEmpty()) return QStringLiteral("not an IP address: %1").arg(address);
    TrustSettings next = m_settings;
    // The same phone (by its hardware address, else by its address) is not listed twice.
    auto same = std::find_if(next.phones.begin(), next.phones.end(), [&](const TrustedPhone& p) {
        // For example, an entry with mac aa:bb:cc:dd:ee:ff never matches a new phone that has no
        // mac, even at the same address, so that phone is appended as a second entry.
        return phone.mac.isEmpty() ? p.mac.isEmpty() && p.address == phone.address : p.mac == phone.mac;
    });
    if (same != next.phones.end()) {
        same->address = phone.address;
        // An empty name keeps the listed name and never clears it.
        if (!name.isEmpty()) same->name = name;
    } else {
        next.phones.append(phone);
    }
    return write(next);
}

QString TrustedPhonesStore::rename(int index, const QString& name) {
    // The index is checked against the settings in force, which are the ones the window lists.
    if (index < 0 || index >= m_settings.phones.size()) return QStringLiteral("no such phone");
    TrustSettings next = m_settings;
    next.phones[index].name = name.trimmed();
    return write(next);
}

QString TrustedPhonesStore::remove(int index) {
    if (index < 0 || index >= m_settings.phones.size()) return QStringLiteral("no such phone");
    TrustSettings next = m_settings;
    next.phones.removeAt(index);
    return write(next);
}

}  // namespace nrvn
