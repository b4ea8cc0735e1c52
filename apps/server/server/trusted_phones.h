#pragma once

// Which phones may switch the PC off: the two optional members of
// server_config.json, "onlyTrustedPhones" and "trustedPhones", and the
// decision for one peer. Kept free of files and sockets.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nrvn {

struct TrustedPhone {
    std::string address{};  // as the server writes peer addresses (IPv4-mapped ones as dotted IPv4)
    std::string mac{};      // lower case, colon-separated; empty: known by its address
    std::string name{};

    bool operator==(const TrustedPhone&) const = default;
};

struct TrustSettings {
    bool onlyTrusted = false;
    std::vector<TrustedPhone> phones{};

    bool operator==(const TrustSettings&) const = default;
};

struct TrustReading {
    // None when the content is not a JSON object at all.
    std::optional<TrustSettings> settings{};
    // Why the members could not be taken as they stand (empty: they could).
    // A list that is not understood trusts nobody; a switch that is not a
    // boolean counts as on, so that a slip in the file never opens the PC up.
    std::string problem{};
};

// The members of the configuration file's content, in text order as the port
// is: the last occurrence of a key counts, null counts as absent.
TrustReading parseTrustSettings(std::string_view content);

// "aa:bb:cc:dd:ee:ff" for a hardware address in either case; none otherwise.
std::optional<std::string> normalizeMac(std::string_view text);

// The address as the server writes a peer's (IPv4-mapped IPv6 as dotted
// IPv4, IPv6 in its canonical text); none when it is not an IP address.
std::optional<std::string> normalizeAddress(std::string_view text);

// Whether the peer may start power actions: always with the switch off and
// for the PC itself; otherwise when an entry names its hardware address (if
// the entry has one) or its address (if not).
bool mayUsePower(const TrustSettings& settings, std::string_view peer, std::string_view peerMac);

}  // namespace nrvn
