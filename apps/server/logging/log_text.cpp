#include "logging/log_text.h"

namespace nrvn {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void appendHexByte(std::string& out, unsigned char byte) {
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

// The code point of the three-byte UTF-8 sequence at `text[i]` when it is one
// that a text view breaks a line at or reorders text by, else 0.
unsigned disguisingAt(std::string_view text, std::size_t i) {
    // Three bytes must remain, and a 0xE2 lead byte limits the code point to U+2000..U+2FFF.
    if (i + 2 >= text.size() || static_cast<unsigned char>(text[i]) != 0xE2) return 0;
    const auto b = static_cast<unsigned char>(text[i + 1]);
    const auto c = static_cast<unsigned char>(text[i + 2]);
    // For example, E2 80 AE gives 0x202E and E2 81 A6 gives 0x2066.
    const unsigned code = 0x2000u | ((b & 0x3Fu) << 6) | (c & 0x3Fu);
    if ((b & 0xC0) != 0x80 || (c & 0xC0) != 0x80) return 0;
    if ((code >= 0x2028 && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069)) return code;
    return 0;
}

}  // namespace

std::string escapeControl(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            appendHexByte(out, byte);
        } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // C2 85 becomes "\x85": the second byte already equals the code point.
            appendHexByte(out, static_cast<unsigned char>(text[++i]));  // U+0080..U+009F
        } else if (const unsigned code = disguisingAt(text, i)) {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
            // Skips the two continuation bytes just written out as one code point.
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace nrvn
