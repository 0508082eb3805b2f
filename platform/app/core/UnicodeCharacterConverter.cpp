#include "UnicodeCharacterConverter.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;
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

char32_t UnicodeCharacterConverter::codePoint(QStringView entry) {
    // Most entries are code texts as written here: read them without trimming or prefixes.
    const char32_t exact = codePointOfCodeText(entry);
    if (exact != kNoCharacter && !(exact >= 0xD800 && exact <= 0xDFFF)) return exact;
    entry = entry.trimmed();
    if (entry.isEmpty()) return kNoCharacter;
    // "uni" before "u", so that "uni4E00" is not read as "u" + "ni4E00".
    static constexpr QStringView prefixes[] = {u"U+", u"u+", u"0x", u"0X", u"uni", u"u"};
    for (QStringView prefix : prefixes) {
        if (entry.startsWith(prefix)) {
            entry = entry.mid(prefix.size());
            break;
        }
    }
    if (entry.isEmpty()) return kReplacement;
    char32_t value = 0;
    for (QChar ch : entry) {
        const int digit = hexValue(ch.unicode());
        if (digit < 0) return kReplacement;
        value = value * 16 + char32_t(digit);
        if (value > 0x10FFFF) return kReplacement;
    }
    if (value >= 0xD800 && value <= 0xDFFF) return kReplacement;
    return value;
}

QString UnicodeCharacterConverter::hexUnicodes2Characters(const QStringList& unicodes) {
    QString text;
    text.resize(unicodes.size() * 2);  // at most two UTF-16 units per entry
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    char16_t* const begin = out;
    for (const QString& entry : unicodes) {
        const char32_t c = codePoint(entry);
        if (c == kNoCharacter) continue;
        if (QChar::requiresSurrogates(c)) {
            *out++ = QChar::highSurrogate(c);
            *out++ = QChar::lowSurrogate(c);
        } else {
            *out++ = char16_t(c);
        }
    }
    text.truncate(out - begin);
    return text;
}
