/*
 * Runs the table conversions, repeat removal and comparison chunk by chunk, carrying the needed
 * state between calls. Most classes take code points from forEachCodePoint; CharacterStream
 * instead works on UTF-16 units and gathers a code until white space ends it, so finish() must
 * follow its last chunk.
 */
#include "TableStreams.h"

#include "UnicodeCharacterConverter.h"

namespace CharTable {

namespace {

using C = UnicodeCharacterConverter;

// No state passes from one call to the next, so a surrogate pair split over two chunks would reach
// f as two separate surrogates.
template <typename F>
void forEachCodePoint(QStringView text, F&& f) {
    const auto* p = reinterpret_cast<const char16_t*>(text.utf16());
    const auto* const end = p + text.size();
    while (p < end) {
        char32_t c = *p++;
        if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p))
            c = QChar::surrogateToUcs4(char16_t(c), *p++);
        f(c);
    }
}

void appendCodePoint(char32_t c, QString& out) {
    if (QChar::requiresSurrogates(c)) {
        out.append(QChar(QChar::highSurrogate(c)));
        out.append(QChar(QChar::lowSurrogate(c)));
    } else {
        out.append(QChar(char16_t(c)));
    }
}

QStringList codeTexts(const QList<char32_t>& characters) {
    QStringList texts;
    texts.reserve(characters.size());
    for (char32_t c : characters) texts.append(C::hexUnicode(c));
    return texts;
}

}  // namespace

QString CodeTableStream::add(QStringView characters) {
    static constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";
    QString out(characters.size() * 8, Qt::Uninitialized);  // CR LF and up to six digits each
    auto* o = reinterpret_cast<char16_t*>(out.data());
    auto* const begin = o;
    forEachCodePoint(characters, [&](char32_t c) {
        if (C::isLineBreak(c)) return;
        // The separator goes before every character except the first of the whole stream, so chunk
        // outputs can simply be joined and nothing trails the last code.
        if (!m_empty) *o++ = u'\r', *o++ = u'\n';
        m_empty = false;
        // At least four digits, written from the right as c is shifted down: U+0041 gives 0041,
        // U+20000 gives 20000.
        const int digits = c > 0xFFFFF ? 6 : c > 0xFFFF ? 5 : 4;
        for (int i = digits - 1; i >= 0; --i, c >>= 4) o[i] = kHexDigits[c & 0xF];
        o += digits;
    });
    // Cuts off the part of the uninitialized buffer that was not written.
    out.truncate(o - begin);
    return out;
}

QString CharacterStream::add(QStringView codeTable) {
    QString out;
    out.reserve(codeTable.size() / 2);
    // Codes are apart by white space (which covers every line break), as appendCharacters
    // reads them; lines are counted as readCodeTable counts them.
    for (QChar ch : codeTable) {
        const char16_t u = ch.unicode();
        if (!ch.isSpace()) {
            m_afterCr = false;
            addToCode(u);
            continue;
        }
        // The code ends before the line number moves on, so an unreadable code is charged to the
        // line it stands on.
        endCode(out);
        // An LF right after a CR does not count as a second line, even when the two arrive in
        // different chunks, because m_afterCr outlives the call.
        if (C::isLineBreak(u) && !(u == u'\n' && m_afterCr)) ++m_line;
        m_afterCr = u == u'\r';
    }
    return out;
}

// Delivers a code that ran up to the end of the text with no white space after it; the result is
// empty when none is pending.
QString CharacterStream::finish() {
    QString out;
    endCode(out);
    return out;
}

void CharacterStream::addToCode(char16_t u) {
    if (m_overlong) return;
    // Dropping these zeros lets a code with any number of them fit the fixed buffer.
    if (m_codeLength >= kZerosFrom && u == u'0' && C::codePoint(code()) == 0) return;
    // At 80 units the code is given up and the rest of it ignored until endCode resets the flag,
    // so the write below stays inside m_code.
    if (m_codeLength >= kOverlongFrom) {
        m_overlong = true;
        return;
    }
    m_code[m_codeLength++] = u;
}

void CharacterStream::endCode(QString& out) {
    if (m_codeLength == 0 && !m_overlong) return;
    // A code that names no character is left out, not written as U+FFFD.
    const qsizetype before = out.size();
    const bool readable = !m_overlong && C::appendCharacters(code(), out);
    if (!readable) out.truncate(before);
    m_codeLength = 0;
    m_overlong = false;
    // Several bad codes on one line count once. Comparing with the last such line is enough
    // because m_line never falls, and the initial 0 matches no line, as lines start at 1.
    if (readable || m_lastUnreadable == m_line) return;
    m_lastUnreadable = m_line;
    ++m_unreadableCount;
    if (m_firstUnreadable.size() < kLinesKept) m_firstUnreadable.append(m_line);
}

QString RepeatFilter::add(QStringView characters) {
    QString out;
    out.reserve(characters.size());
    forEachCodePoint(characters, [&](char32_t c) {
        // addEntry is false for line breaks as well as repeats, so the output holds neither.
        if (m_seen.addEntry(c)) appendCodePoint(c, out);
    });
    return out;
}

void TableComparison::addToTable2(QStringView characters) {
    forEachCodePoint(characters, [&](char32_t c) {
        if (m_table2.addEntry(c)) m_distinct2.append(c);
    });
}

// Sorts each new character at once and never revisits it: one added to table 2 afterwards would
// stay in m_only1.
void TableComparison::addToTable1(QStringView characters) {
    forEachCodePoint(characters, [&](char32_t c) {
        if (m_table1.addEntry(c)) (m_table2.contains(c) ? m_both : m_only1).append(c);
    });
}

Comparison TableComparison::result() const {
    // Worked out on request, since a character of table 2 may still turn up in a later chunk of
    // table 1.
    QList<char32_t> only2;
    for (char32_t c : m_distinct2)
        if (!m_table1.contains(c)) only2.append(c);
    Comparison r;
    r.only1 = codeTexts(m_only1);
    r.only2 = codeTexts(only2);
    r.both = codeTexts(m_both);
    r.either.reserve(r.only1.size() + r.only2.size() + r.both.size());
    r.either << r.only1 << r.only2 << r.both;
    return r;
}

}  // namespace CharTable
