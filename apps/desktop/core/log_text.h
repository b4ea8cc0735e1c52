#pragma once

#include <QString>

namespace nrvn {

// `text` with every control character written out (\n, \r, \t, and as \xNN
// the other characters below U+0020, U+007F and U+0080..U+009F), so that text
// a peer or a program supplied can never break a log line in two or forge a
// log entry. Everything else passes unchanged.
QString escapeControl(const QString& text);

}  // namespace nrvn
