#pragma once

#include <QString>

namespace nrvn {

// `text` with every character written out that could break a log line in
// two, forge a log entry or reorder what the reader sees: \n, \r, \t; as \xNN
// the other characters below U+0020, U+007F and U+0080..U+009F; as \uXXXX the
// line and paragraph separators U+2028, U+2029 and the bidirectional controls
// U+202A..U+202E, U+2066..U+2069. Everything else passes unchanged.
QString escapeControl(const QString& text);

}  // namespace nrvn
