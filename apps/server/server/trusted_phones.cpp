/*
 * Reads the trust members of the configuration file and decides whether a peer may start a power
 * action. parseTrustSettings walks the JSON text as it is parsed and keeps the last top-level
 * "onlyTrustedPhones" and "trustedPhones". Each list entry then becomes a TrustedPhone through
 * phoneFrom, which normalizes addresses with normalizeAddress and normalizeMac so that mayUsePower
 * can compare them as plain text. Problems with the switch or the list go into the reading's
 * problem text, but any settings come back only if the document is a JSON object.
 */
#include "server/trusted_phones.h"

#include <asio/ip/address.hpp>
#include <nlohmann/json.hpp>

#include "server/protocol.h"

namespace nrvn {
namespace {

using json = nlohmann::json;

// One entry of the list, or the reason it is not one.
std::optional<TrustedPhone> phoneFrom(const json& entry, std::string& problem) {
    if (!entry.is_object()) {
        problem = "an entry is not an object";
        return std::nullopt;
    }
    auto text = [&](const char* key, std::string& out) {
        auto it = entry.find(key);
        // An absent or null member leaves the text empty, so a missing "mac" means no hardware
        // address, and a missing "address" is reported below as an entry with no address.
        if (it == entry.end() || it->is_null()) return true;
        if (!it->is_string()) {
            problem = std::string("\"") + key + "\" is not text";
            return false;
        }
        out = it->get<std::string>();
        return true;
    };
    std::string address, mac, name;
    if (!text("address", address) || !text("mac", mac) || !text("name", name)) return std::nullopt;
    TrustedPhone phone;
    phone.name = name;
    if (auto normal = normalizeAddress(address)) {
        phone.address = *normal;
    } else {
        problem = address.empty() ? "an entry has no address" : "an address is not an IP address";
        return std::nullopt;
    }
    if (!mac.empty()) {
        auto normal = normalizeMac(mac);
        if (!normal) {
            problem = "a hardware address is not of the form aa:bb:cc:dd:ee:ff";
            return std::nullopt;
        }
        phone.mac = *normal;
    }
    return phone;
}

}  // namespace

std::optional<std::string> normalizeMac(std::string_view text) {
    if (text.size() != 17) return std::nullopt;
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        char& c = out[i];
        // Positions 2, 5, 8, 11 and 14 must be colons and the rest hex digits. Capitals are
        // lowered, so "AA:0B:…" is stored as "aa:0b:…".
        if (i % 3 == 2) {
            if (c != ':') return std::nullopt;
            continue;
        }
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    }
    return out;
}

std::optional<std::string> normalizeAddress(std::string_view text) {
    std::error_code ec;
    auto address = asio::ip::make_address(std::string(text), ec);
    if (ec) return std::nullopt;
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
    }
    return address.to_string();
}

TrustReading parseTrustSettings(std::string_view content) {
    enum class Member { None, Switch, List };
    Member next = Member::None;
    bool inList = false;
    std::optional<bool> onlyTrusted;
    std::optional<json> list;
    std::string switchProblem;
    json::parser_callback_t walk = [&](int depth, json::parse_event_t event, json& parsed) {
        if (depth != 1) return true;  // only the top-level object's own members
        if (event == json::parse_event_t::key) {
            const auto& key = parsed.get_ref<const std::string&>();
            next = key == "onlyTrustedPhones" ? Member::Switch : key == "trustedPhones" ? Member::List : Member::None;
            return true;
        }
        // The array's closing event comes at depth 1 and carries the whole array, while its
        // entries (depth 2) were skipped above; a later "trustedPhones" replaces an earlier one.
        if (inList && event == json::parse_event_t::array_end) {
            inList = false;
            list = parsed;
            return true;
        }
        const Member member = std::exchange(next, Member::None);  // this event starts the key's value
        if (member == Member::Switch) {
            if (event == json::parse_event_t::value && parsed.is_boolean()) {
                onlyTrusted = parsed.get<bool>();
                switchProblem.clear();
            } else if (!(event == json::parse_event_t::value && parsed.is_null())) {
                onlyTrusted = true;
                switchProblem = "\"onlyTrustedPhones\" is not true or false";
            }
        } else if (member == Member::List) {
            if (event == json::parse_event_t::array_start) {
                inList = true;
            } else if (event == json::parse_event_t::value && parsed.is_null()) {
                // Null drops a list given earlier, which leaves no phones.
                list.reset();
            } else {
                list = json::object();  // not a list: refused below
            }
        }
        return true;
    };
    json doc = json::parse(content, walk, /*allow_exceptions=*/false, /*ignore_comments=*/false);
    // Broken JSON or a top level that is not an object gives a reading with no settings at all,
    // which loadTrust reports as Invalid.
    if (doc.is_discarded() || !doc.is_object()) return {};

    TrustReading reading{.settings = TrustSettings{.onlyTrusted = onlyTrusted.value_or(false)}, .problem = switchProblem};
    if (!list) return reading;
    std::string listProblem;
    std::vector<TrustedPhone> phones;
    if (!list->is_array()) {
        listProblem = "\"trustedPhones\" is not a list";
    } else {
        for (const auto& entry : *list) {
            auto phone = phoneFrom(entry, listProblem);
            // The first bad entry ends the walk, and the whole list is then dropped, not just that
            // entry, so no phones are kept.
            if (!phone) break;
            phones.push_back(std::move(*phone));
        }
    }
    if (listProblem.empty()) {
        reading.settings->phones = std::move(phones);
    } else {
        reading.problem = reading.problem.empty() ? listProblem : reading.problem + "; " + listProblem;
    }
    return reading;
}

bool mayUsePower(const TrustSettings& settings, std::string_view peer, std::string_view peerMac) {
    // With the switch off, or for a loopback peer, power is allowed without looking at the list.
    if (!settings.onlyTrusted || protocol::isLoopbackPeer(peer)) return true;
    for (const auto& phone : settings.phones) {
        // A phone with a hardware address matches only on that address, whatever the peer's IP is;
        // a phone without one matches only on the exact address text.
        if (phone.mac.empty() ? phone.address == peer : (!peerMac.empty() && phone.mac == peerMac)) return true;
    }
    return false;
}

}  // namespace nrvn
