/*
 * Splits texts between a bit table and a hash set, and filters a list through the pair. insert()
 * and contains() choose the place by the same test on the code point, so a text is looked up where
 * it was stored.
 */
#include "RemovingDuplicates.h"

#include "UnicodeCharacterConverter.h"

namespace {
// One bit for each value from 0 to 0x10FFFF: 1114112 / 64 = 17408 words.
constexpr size_t kWords = (0x10FFFF + 64) / 64;
}

bool CodeTextSet::insert(const QString& text) {
    return insert(text, UnicodeCharacterConverter::codePointOfCodeText(text));
}

bool CodeTextSet::contains(const QString& text) const {
    return contains(text, UnicodeCharacterConverter::codePointOfCodeText(text));
}

bool CodeTextSet::insert(const QString& text, char32_t c) {
    if (c == UnicodeCharacterConverter::kNoCharacter) {
        const qsizetype before = m_others.size();
        m_others.insert(text);
        return m_others.size() != before;
    }
    if (m_codePoints.empty()) m_codePoints.assign(kWords, 0);
    // U+4E00 is 19968, which is bit 0 of word 312. A c above 0x10FFFF would index past the table.
    quint64& word = m_codePoints[c / 64];
    const quint64 bit = quint64(1) << (c % 64);
    const bool added = !(word & bit);
    word |= bit;
    return added;
}

bool CodeTextSet::contains(const QString& text, char32_t c) const {
    if (c == UnicodeCharacterConverter::kNoCharacter) return m_others.contains(text);
    return !m_codePoints.empty() && (m_codePoints[c / 64] >> (c % 64)) & 1;
}

QStringList removingDuplicates(const QStringList& list) {
    QStringList result;
    result.reserve(list.size());
    CodeTextSet seen;
    for (const QString& entry : list) {
        if (seen.insert(entry)) result.append(entry);
    }
    return result;
}
