/*
 * Filters the text by code point, not UTF-16 unit, so U+20000 yields one entry.
 */
#include "TableCharacters.h"

namespace wire {

QList<char32_t> tableCharacters(const QString& text) {
    QList<char32_t> out;
    // UTF-16 units are never fewer than code points, so this suffices.
    out.reserve(text.size());
    for (char32_t c : text.toUcs4()) {
        if (QChar::isSpace(c) || c == 0xFEFF) continue;
        const auto category = QChar::category(c);
        if (category == QChar::Other_Control || category == QChar::Other_Format ||
            category == QChar::Other_Surrogate)
            continue;
        out.append(c);
    }
    return out;
}

}  // namespace wire
