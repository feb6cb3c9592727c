/*
 * Writes strings and numbers as JSON tokens at the end of a caller's buffer. Neither function
 * clears the buffer or adds keys and commas, so the caller places its own punctuation between
 * calls.
 */
#include "phpjson.h"

#include <cmath>

namespace demo::php {

void appendString(QByteArray &out, QStringView s) {
    static const char hex[] = "0123456789abcdef";
    out.append('"');
    for (QChar qc : s) {
        const char16_t c = qc.unicode();
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '/':
            out.append("\\/");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        default:
            if (c < 0x20 || c > 0x7e) {
                // Surrogate halves come out as two escapes, as json_encode writes them.
                const char esc[] = {
                    '\\', 'u', hex[(c >> 12) & 0xf], hex[(c >> 8) & 0xf], hex[(c >> 4) & 0xf], hex[c & 0xf]};
                out.append(esc, sizeof esc);
            } else {
                out.append(char(c));
            }
        }
    }
    out.append('"');
}

void appendNumber(QByteArray &out, double v) {
    // JSON has no literal for infinity or NaN, so a 0 keeps the output parseable.
    if (!std::isfinite(v)) {
        out.append('0');
        return;
    }
    // The bound keeps the cast to qint64 exact: 1500.0 prints as 1500, while 2.5 falls through to
    // 15 significant digits.
    if (v == std::floor(v) && std::fabs(v) < 1e15) {
        out.append(QByteArray::number(qint64(v)));
        return;
    }
    out.append(QByteArray::number(v, 'g', 15));
}

} // namespace demo::php
