/*
 * Keeps a set of code points as a bitmap, one bit per code point, beside a running count of
 * entries. Both text readers decode to code points and pass them to addEntry, which alone sets
 * bits. Distinct counts are not stored but taken from the bitmap by counting its set bits.
 */
#include "CodePointTable.h"

#include <QChar>
#include <bit>

#include "UnicodeCharacterConverter.h"

namespace {
// Rounds up to whole words: the 1,114,112 code points from 0 to 0x10FFFF fill exactly 17,408
// words.
constexpr size_t kWords = (0x10FFFF + 64) / 64;
}

CodePointTable::CodePointTable() : m_bits(kWords, 0) {}

// c must not exceed 0x10FFFF, as the index is not checked. U+4E2D (20013) goes to word 312, bit
// 45. The entry count rises before the bit is tested, so repeats are counted too.
bool CodePointTable::addEntry(char32_t c) {
    if (UnicodeCharacterConverter::isLineBreak(c)) return false;
    ++m_entries;
    quint64& word = m_bits[c / 64];
    const quint64 bit = quint64(1) << (c % 64);
    const bool added = !(word & bit);
    word |= bit;
    return added;
}

void CodePointTable::clear() {
    std::fill(m_bits.begin(), m_bits.end(), 0);
    m_entries = 0;
}

void CodePointTable::addText(QStringView text) {
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    while (p < end) {
        char32_t c = *p++;
        // An unpaired surrogate is kept as an entry of its own; testing p < end keeps a high
        // surrogate at the end from reading past the text.
        if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p))
            c = QChar::surrogateToUcs4(char16_t(c), *p++);
        addEntry(c);
    }
}

bool CodePointTable::addPlainUtf8(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    if (bytes.startsWith("\xEF\xBB\xBF")) return false;  // a BOM: the full rules decide
    // Bytes before the unusual one have already been added, so declining empties the whole table,
    // including anything it held before this call.
    const auto decline = [this] {
        clear();
        return false;
    };
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            addEntry(b);
            ++p;
            continue;
        }
        int length;
        char32_t c;
        char32_t min;
        // Each branch keeps the lead byte's payload bits and the smallest value that needs this
        // length. E4 B8 AD starts with 4, becomes 0x138, then 0x4E2D, which is above the minimum
        // of 0x800.
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2, c = b & 0x1F, min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3, c = b & 0x0F, min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4, c = b & 0x07, min = 0x10000;
        } else {
            return decline();
        }
        // A sequence cut off by the end of the input is declined before the loop could read beyond
        // it.
        if (end - p < length) return decline();
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80) return decline();
            c = (c << 6) | (p[i] & 0x3F);
        }
        // Overlong forms, surrogates, values past U+10FFFF and noncharacters are left to the
        // full decoder, which says what they are.
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ||
            (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE)
            return decline();
        addEntry(c);
        p += length;
    }
    return true;
}

// Scans the whole bitmap on each call, however few entries the table has.
qsizetype CodePointTable::distinct() const {
    qsizetype n = 0;
    for (quint64 w : m_bits) n += std::popcount(w);
    return n;
}

qsizetype CodePointTable::distinctInBoth(const CodePointTable& other) const {
    qsizetype n = 0;
    for (size_t i = 0; i < kWords; ++i) n += std::popcount(m_bits[i] & other.m_bits[i]);
    return n;
}
