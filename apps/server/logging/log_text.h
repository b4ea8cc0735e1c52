#pragma once

#include <string>
#include <string_view>

namespace nrvn {

// `text` with every control character written out (\n, \r, \t, other bytes
// below 0x20 and 0x7F as \xNN), so that text a peer or a program supplied can
// never break a log line in two or forge one. Other bytes pass unchanged.
std::string escapeControl(std::string_view text);

}  // namespace nrvn
