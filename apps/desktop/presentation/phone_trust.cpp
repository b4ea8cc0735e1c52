/*
 * Keeps the trusted-phone state the window shows: the switch and the list come from a
 * TrustedPhonesStore, while the recently connected peers and the last refused peer are parsed from
 * server log lines fed to take. Every change, whether from the store or from the log, ends in the
 * one changed signal that notifies all properties. Edits go through the store and done keeps their
 * error text for the error property. Without a store the store's readers report empty or false and
 * its edits do nothing.
 */
#include "presentation/phone_trust.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QWindow>

#include "di/service_locator.h"
#include "services/neighbour_table.h"
#include "services/tcp_server_service.h"
#include "services/tray_service.h"
#include "services/trust_settings.h"
#include "services/trusted_phones_store.h"

namespace nrvn {

std::optional<PhoneTrust::Peer> PhoneTrust::refusedIn(const QString& message) {
    // The optional group takes a 17-character MAC of lower-case hex digits and colons; when it is
    // absent, captured(2) is empty and the Peer has no mac.
    static const QRegularExpression line(
        QStringLiteral("^🔒 Power request refused: (\\S+)(?: \\(([0-9a-f:]{17})\\))? is not a trusted phone$"));
    const auto match = line.match(message);
    // A line whose address normalizeAddress turns into the empty text counts as not matching.
    if (!match.hasMatch() || normalizeAddress(match.captured(1)).isEmpty()) return std::nullopt;
    return Peer{match.captured(1), match.captured(2)};
}

std::optional<PhoneTrust::Peer> PhoneTrust::connectedIn(const QString& message) {
    // Only the start up to "(app v" must match, so the version and the rest of the line are
    // ignored; connection lines carry no MAC.
    static const QRegularExpression line(QStringLiteral("^\\[\\+\\] Device connected: (\\S+) \\(app v"));
    const auto match = line.match(message);
    if (!match.hasMatch() || normalizeAddress(match.captured(1)).isEmpty()) return std::nullopt;
    return Peer{match.captured(1), {}};
}

PhoneTrust::PhoneTrust(TrustedPhonesStore* store, QObject* parent) : QObject(parent), m_store(store) {
    // Only with no store given and a TcpServerService registered does this object follow the
    // server's log; a store passed in gets no log feed unless take is called from outside.
    if (!m_store && ServiceLocator::instance().isRegistered<TcpServerService>()) {
        auto& server = locate<TcpServerService>();
        m_store = &server.trustedPhones();
        connect(&server, &TcpServerService::logEntriesAdded, this, &PhoneTrust::take);
    }
    if (!m_store) return;
    connect(m_store, &TrustedPhonesStore::changed, this, &PhoneTrust::changed);
    // Reloads after connecting, so a changed signal from the store during the reload is forwarded.
    m_store->reload();
}

bool PhoneTrust::onlyTrusted() const { return m_store && m_store->settings().onlyTrusted; }

QVariantList PhoneTrust::phones() const {
    QVariantList list;
    if (!m_store) return list;
    for (const auto& phone : m_store->settings().phones) {
        list.append(QVariantMap{{QStringLiteral("address"), phone.address},
                                {QStringLiteral("mac"), phone.mac},
                                {QStringLiteral("name"), phone.name}});
    }
    return list;
}

bool PhoneTrust::listUnreadable() const { return m_store && !m_store->problem().isEmpty(); }

bool PhoneTrust::isTrusted(const Peer& peer) const {
    if (!m_store) return false;
    return std::any_of(m_store->settings().phones.begin(), m_store->settings().phones.end(),
                       [&](const TrustedPhone& p) {
                           // A peer matches by IP address, or by MAC only when it has one, so an
                           // empty MAC never matches a stored entry without one.
                           return p.address == peer.address || (!peer.mac.isEmpty() && p.mac == peer.mac);
                       });
}

QVariantList PhoneTrust::seen() const {
    QVariantList list;
    for (const auto& peer : m_seen) {
        // Trusted peers are filtered out when read, so trusting one drops it from seen at the next
        // changed without touching m_seen.
        if (isTrusted(peer)) continue;
        list.append(QVariantMap{{QStringLiteral("address"), peer.address}, {QStringLiteral("mac"), peer.mac}});
    }
    return list;
}

QVariantMap PhoneTrust::refused() const {
    if (!m_refused) return {};
    return {{QStringLiteral("address"), m_refused->address}, {QStringLiteral("mac"), m_refused->mac}};
}

void PhoneTrust::take(const LogEntries& entries) {
    bool any = false;
    for (const auto& entry : entries) {
        if (auto peer = connectedIn(entry->message())) {
            // The PC itself needs no trust.
            if (peer->address == QLatin1String("127.0.0.1") || peer->address == QLatin1String("::1")) continue;
            // Removes the address first, then puts the peer in front and caps at seenLimit: with
            // A,B,C seen and D arriving the list becomes D,A,B; with A arriving again it stays
            // A,B,C.
            m_seen.removeIf([&](const Peer& p) { return p.address == peer->address; });
            m_seen.prepend(*peer);
            if (m_seen.size() > seenLimit) m_seen.removeLast();
            any = true;
        } else if (auto refused = refusedIn(entry->message())) {
            // A phone that presses again and again is announced once.
            const bool news = !m_refused || m_refused->address != refused->address;
            // Always stored, so a later refusal of the same address replaces the kept MAC even
            // when no notification follows.
            m_refused = refused;
            any = true;
            // Hidden in the tray: the notification leads back to the window, which offers the trust.
            const auto windows = QGuiApplication::topLevelWindows();
            // Any visible top-level window counts as shown; the window then offers the refusal
            // through the refused property instead.
            const bool shown = std::any_of(windows.begin(), windows.end(), [](QWindow* w) { return w->isVisible(); });
            if (news && !shown && ServiceLocator::instance().isRegistered<TrayService>()) {
                // The translated text's {ip} placeholder is filled with the refused address.
                const QString text = qtTrId("trust.refusedNotification").replace(QStringLiteral("{ip}"), refused->address);
                locate<TrayService>().showMessage(qtTrId("trust.refusedTitle"), text);
            }
        }
    }
    // One changed per batch, and none when no entry concerned a peer.
    if (any) emit changed();
}

void PhoneTrust::done(const QString& error) {
    // An empty error clears the previous message, since the store's edits return the empty text on
    // success.
    m_error = error;
    emit changed();
}

void PhoneTrust::reload() {
    if (m_store) m_store->reload();
}

void PhoneTrust::setOnlyTrusted(bool on) {
    if (m_store) done(m_store->setOnlyTrusted(on));
}

void PhoneTrust::trust(const QString& address, const QString& mac) {
    if (!m_store) return;
    // Without a MAC from the log, the hardware address is looked up in the ARP table at
    // m_arpTable.
    const QString hardware = mac.isEmpty() ? hardwareAddressOf(address, m_arpTable) : mac;
    const QString error = m_store->trust(address, hardware, {});
    // The refusal is cleared only when saving worked and it was for this address; after a failed
    // save it is still offered.
    if (error.isEmpty() && m_refused && m_refused->address == address) m_refused.reset();
    done(error);
}

void PhoneTrust::trustRefused() {
    // Does nothing when no refusal is kept.
    if (m_refused) trust(m_refused->address, m_refused->mac);
}

void PhoneTrust::dismissRefused() {
    // Emits changed even when no refusal was kept.
    m_refused.reset();
    emit changed();
}

void PhoneTrust::rename(int index, const QString& name) {
    if (m_store) done(m_store->rename(index, name));
}

void PhoneTrust::remove(int index) {
    if (m_store) done(m_store->remove(index));
}

}  // namespace nrvn
