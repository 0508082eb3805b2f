#include "UnicodeCharacterConverter.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;
// What parseCode answers for a code it cannot read (kept apart from a literal "FFFD").
constexpr char32_t kUnreadable = 0xFFFFFFFE;
constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

// Writes the code text of c at out; returns the number of UTF-16 units written (4 to 6).
inline qsizetype writeHex(char32_t c, char16_t* out) {
    const int digits = c > 0xFFFFF ? 6 : c > 0xFFFF ? 5 : 4;
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = kHexDigits[c & 0xF];
        c >>= 4;
    }
    return digits;
}

inline int hexValue(char16_t u) {
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    return -1;
}

}  // namespace

QString UnicodeCharacterConverter::hexUnicode(char32_t codePoint) {
    char16_t buffer[8];
    return QString(reinterpret_cast<const QChar*>(buffer), writeHex(codePoint, buffer));
}

QStringList UnicodeCharacterConverter::characters2HexUnicodes(QStringView characters) {
    QStringList codes;
    codes.reserve(characters.size());
    const char16_t* p = characters.utf16();
    const char16_t* const end = p + characters.size();
    while (p < end) {
        char32_t c = *p++;
        // A lone surrogate stays one entry of its own; a pair is one character.
        if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p))
            c = QChar::surrogateToUcs4(char16_t(c), *p++);
        if (isLineBreak(c)) continue;
        codes.append(hexUnicode(c));
    }
    return codes;
}

char32_t UnicodeCharacterConverter::codePointOfCodeText(QStringView text) {
    const qsizetype n = text.size();
    if (n < 4 || n > 6) return kNoCharacter;
    const char16_t* p = text.utf16();
    if (n > 4 && p[0] == u'0') return kNoCharacter;
    char32_t value = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = p[i];
        const int digit = u >= u'0' && u <= u'9'   ? u - u'0'
                          : u >= u'A' && u <= u'F' ? u - u'A' + 10
                                                   : -1;
        if (digit < 0) return kNoCharacter;
        value = value * 16 + char32_t(digit);
    }
    return value <= 0x10FFFF ? value : kNoCharacter;
}

namespace {

// One trimmed, non-empty code: its code point, or kUnreadable.
char32_t parseCode(QStringView entry) {
    // "uni" before "u", so that "uni4E00" is not read as "u" + "ni4E00".
    static constexpr QStringView prefixes[] = {u"U+", u"u+", u"0x", u"0X", u"uni", u"u"};
    for (QStringView prefix : prefixes) {
        if (entry.startsWith(prefix)) {
            entry = entry.mid(prefix.size());
            break;
        }
    }
    if (entry.isEmpty()) return kUnreadable;
    char32_t value = 0;
    for (QChar ch : entry) {
        const int digit = hexValue(ch.unicode());
        if (digit < 0) return kUnreadable;
        value = value * 16 + char32_t(digit);
        if (value > 0x10FFFF) return kUnreadable;
    }
    if (value >= 0xD800 && value <= 0xDFFF) return kUnreadable;
    return value;
}

inline void appendCodePoint(char32_t c, QString& out) {
    if (QChar::requiresSurrogates(c)) {
        out.append(QChar(QChar::highSurrogate(c)));
        out.append(QChar(QChar::lowSurrogate(c)));
    } else {
        out.append(QChar(char16_t(c)));
    }
}

}  // namespace

char32_t UnicodeCharacterConverter::codePoint(QStringView entry) {
    // Most entries are code texts as written here: read them without trimming or prefixes.
    const char32_t exact = codePointOfCodeText(entry);
    if (exact != kNoCharacter && !(exact >= 0xD800 && exact <= 0xDFFF)) return exact;
    entry = entry.trimmed();
    if (entry.isEmpty()) return kNoCharacter;
    const char32_t c = parseCode(entry);
    return c == kUnreadable ? kReplacement : c;
}

bool UnicodeCharacterConverter::appendCharacters(QStringView entry, QString& out) {
    const char32_t exact = codePointOfCodeText(entry);
    if (exact != kNoCharacter && !(exact >= 0xD800 && exact <= 0xDFFF)) {
        appendCodePoint(exact, out);
        return true;
    }
    // QChar::isSpace covers the tab, every Unicode space and every line break.
    bool readable = true;
    qsizetype i = 0;
    const qsizetype n = entry.size();
    while (i < n) {
        while (i < n && entry.at(i).isSpace()) ++i;
        const qsizetype start = i;
        while (i < n && !entry.at(i).isSpace()) ++i;
        if (i == start) break;
        char32_t c = parseCode(entry.mid(start, i - start));
        if (c == kUnreadable) {
            readable = false;
            c = kReplacement;
        }
        appendCodePoint(c, out);
    }
    return readable;
}

QString UnicodeCharacterConverter::hexUnicodes2Characters(const QStringList& unicodes) {
    QString text;
    text.resize(unicodes.size() * 2);  // two UTF-16 units per entry that holds one code
    qsizetype used = 0;
    for (qsizetype i = 0; i < unicodes.size(); ++i) {
        const QString& entry = unicodes.at(i);
        const char32_t c = codePointOfCodeText(entry);
        if (c == kNoCharacter || (c >= 0xD800 && c <= 0xDFFF)) {
            // Trimming, prefixes, several codes: the full rules, appended in place.
            text.truncate(used);
            appendCharacters(entry, text);
            used = text.size();
            text.resize(used + (unicodes.size() - i - 1) * 2);
            continue;
        }
        char16_t* out = reinterpret_cast<char16_t*>(text.data()) + used;
        if (QChar::requiresSurrogates(c)) {
            out[0] = QChar::highSurrogate(c);
            out[1] = QChar::lowSurrogate(c);
            used += 2;
        } else {
            out[0] = char16_t(c);
            used += 1;
        }
    }
    text.truncate(used);
    return text;
}
