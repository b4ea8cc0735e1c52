/*
 * Copies the text one UTF-16 unit at a time, swapping each unit that could split or disguise a log
 * line for a visible escape and passing the rest through.
 */
#include "core/log_text.h"

namespace nrvn {

QString escapeControl(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n') {
            out += QLatin1String("\\n");
        } else if (u == u'\r') {
            out += QLatin1String("\\r");
        } else if (u == u'\t') {
            out += QLatin1String("\\t");
        } else if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) {
            // Padded to two upper-case hex digits: U+0007 becomes \x07 and U+009B becomes \x9B.
            out += QLatin1String("\\x") + QString::number(u, 16).rightJustified(2, QLatin1Char('0')).toUpper();
        } else if ((u >= 0x2028 && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069)) {
            out += QLatin1String("\\u") + QString::number(u, 16).toUpper();
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace nrvn
