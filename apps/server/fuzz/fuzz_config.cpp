// Arbitrary file content into the configuration decoder. Besides "never
// throws, never crashes, same answer twice", the result is compared with a
// decoder that walks the document's events in text order: there a later
// "port" (in any letter case) replaces an earlier one, null leaves the value
// as it was, and any other non-integer fails the whole file, as with a decoder
// that fills the record while it reads the text. The trusted phones read from
// the same content keep their own few invariants.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "server/server_config.h"

namespace {

[[noreturn]] void fail(const char* what, int line) {
    std::fprintf(stderr, "fuzz_config: invariant broken at line %d: %s\n", line, what);
    std::abort();
}
#define CHECK(cond)                              \
    do {                                         \
        if (!(cond)) fail(#cond, __LINE__);      \
    } while (0)

bool isPortKey(const std::string& key) {
    if (key.size() != 4) return false;
    const char* want = "port";
    for (std::size_t i = 0; i < 4; ++i) {
        char c = key[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != want[i]) return false;
    }
    return true;
}

// SAX events arrive in text order, whatever the DOM later does with
// duplicate keys.
class TextOrderDecoder {
public:
    using json = nlohmann::json;

    std::optional<long long> result(bool parsed) const {
        if (!parsed || !topIsObject_ || invalid_) return std::nullopt;
        return port_;
    }

    bool null() { return take([] { return true; }); }
    bool boolean(bool) { return reject(); }
    bool number_integer(json::number_integer_t v) {
        return take([&] {
            port_ = v;
            return true;
        });
    }
    bool number_unsigned(json::number_unsigned_t v) {
        return take([&] {
            if (v > static_cast<json::number_unsigned_t>(std::numeric_limits<long long>::max())) return false;
            port_ = static_cast<long long>(v);
            return true;
        });
    }
    bool number_float(json::number_float_t, const std::string&) { return reject(); }
    bool string(std::string&) { return reject(); }
    bool binary(json::binary_t&) { return reject(); }
    bool start_object(std::size_t) {
        if (depth_ == 0 && !seenTop_) topIsObject_ = true;
        seenTop_ = true;
        reject();
        ++depth_;
        return true;
    }
    bool end_object() {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) {
        seenTop_ = true;
        reject();
        ++depth_;
        return true;
    }
    bool end_array() {
        --depth_;
        return true;
    }
    bool key(std::string& k) {
        pending_ = depth_ == 1 && isPortKey(k);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    template <typename F>
    bool take(F accept) {
        seenTop_ = true;
        if (pending_ && !accept()) invalid_ = true;
        pending_ = false;
        return true;
    }
    bool reject() {
        if (pending_) invalid_ = true;
        pending_ = false;
        return true;
    }

    int depth_ = 0;
    bool seenTop_ = false;
    bool topIsObject_ = false;
    bool pending_ = false;
    bool invalid_ = false;
    long long port_ = 0;
};

std::optional<long long> portOf(std::string_view content) {
    try {
        auto config = nrvn::parseServerConfig(content);
        if (!config) return std::nullopt;
        return config->Port;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_config: parseServerConfig threw: %s\n", e.what());
        std::abort();
    } catch (...) {
        std::fprintf(stderr, "fuzz_config: parseServerConfig threw a non-standard exception\n");
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view content(reinterpret_cast<const char*>(data), size);
    std::optional<long long> first = portOf(content);
    CHECK(first == portOf(content));

    // The trusted phones: the same answer twice, an answer exactly when the
    // content is a JSON object, and nothing taken from a list it complains of.
    const nrvn::TrustReading trust = nrvn::parseTrustSettings(content);
    CHECK(trust.settings == nrvn::parseTrustSettings(content).settings);
    CHECK(trust.settings.has_value() == nlohmann::json::parse(content, nullptr, false).is_object());
    if (trust.settings) {
        for (const auto& phone : trust.settings->phones) {
            CHECK(nrvn::normalizeAddress(phone.address) == phone.address);
            CHECK(phone.mac.empty() || nrvn::normalizeMac(phone.mac) == phone.mac);
        }
        if (trust.problem.find("list") != std::string::npos || trust.problem.find("entry") != std::string::npos ||
            trust.problem.find("address") != std::string::npos || trust.problem.find("is not text") != std::string::npos) {
            CHECK(trust.settings->phones.empty());
        }
    }

    TextOrderDecoder decoder;
    bool parsed = false;
    try {
        parsed = nlohmann::json::sax_parse(content, &decoder);
    } catch (...) {
        return 0;  // the reference gave up; nothing to compare with
    }
    std::optional<long long> expected = decoder.result(parsed);
    if (first != expected) {
        std::fprintf(stderr, "fuzz_config: decoded %s%lld, text-order decoding gives %s%lld\n",
                     first ? "port " : "failure ", first.value_or(0), expected ? "port " : "failure ",
                     expected.value_or(0));
        fail("first == expected", __LINE__);
    }
    return 0;
}
