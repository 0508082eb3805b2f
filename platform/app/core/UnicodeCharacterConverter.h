#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Characters to hexadecimal code texts and back. A character is a code point: characters
// outside the BMP (CJK Extension B and later) are one character, never two UTF-16 units.
class UnicodeCharacterConverter {
public:
    UnicodeCharacterConverter() = delete;

    // One code text per code point, in text order: upper-case hexadecimal, at least four
    // digits, no prefix ("4E00", "20000"). Line breaks (CR, LF, U+0085, U+2028, U+2029)
    // separate and are no entries; everything else, spaces included, is an entry.
    static QStringList characters2HexUnicodes(QStringView characters);

    // The characters that the code texts name, joined in order. White space and line breaks
    // inside an entry separate codes ("4E00\n4E01" gives two characters). Each code may carry a
    // prefix ("U+", "u+", "0x", "0X", "uni", "u"); an empty entry gives nothing, a code that
    // names no Unicode scalar value gives U+FFFD.
    static QString hexUnicodes2Characters(const QStringList& unicodes);

    // Appends the characters of one entry by the rules of hexUnicodes2Characters; false when a
    // code in it could not be read (its U+FFFD is appended all the same).
    static bool appendCharacters(QStringView entry, QString& out);

    // The code text of one code point.
    static QString hexUnicode(char32_t codePoint);
    // Reads one entry by the rules of hexUnicodes2Characters: the code point, kNoCharacter for
    // an empty entry, U+FFFD for an unreadable one.
    static constexpr char32_t kNoCharacter = 0xFFFFFFFF;
    static char32_t codePoint(QStringView entry);

    // The code point of a text exactly as hexUnicode writes it (upper case, four digits or as
    // many as the value needs); kNoCharacter for any other text. Such texts and code points
    // map one to one.
    static char32_t codePointOfCodeText(QStringView text);

    static bool isLineBreak(char32_t c) {
        return c == u'\r' || c == u'\n' || c == 0x85 || c == 0x2028 || c == 0x2029;
    }
};
