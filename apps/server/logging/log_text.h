#pragma once

#include <string>
#include <string_view>

namespace nrvn {

// `text` with every character written out that could break a log line in
// two, forge one or reorder what the reader sees: \n, \r, \t, other bytes
// below 0x20 and 0x7F as \xNN; the C1 controls U+0080..U+009F (in their UTF-8
// form) as \x80..\x9F; the line and paragraph separators U+2028, U+2029 and
// the bidirectional controls U+202A..U+202E, U+2066..U+2069 as \uXXXX.
// Everything else passes unchanged.
std::string escapeControl(std::string_view text);

}  // namespace nrvn
