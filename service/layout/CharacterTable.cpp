#include "CharacterTable.h"

#include "LayoutFile.h"

#include <QStringDecoder>

QList<char32_t> tableCharacters(const QString& text) {
    QList<char32_t> out;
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

QString codeText(char32_t codePoint) {
    return wire::codePointCode(codePoint);
}

QString gb2312Hanzi(bool levelOneOnly) {
    QByteArray bytes;
    const int lastRow = levelOneOnly ? 0xD7 : 0xF7;
    for (int row = 0xB0; row <= lastRow; ++row) {
        for (int cell = 0xA1; cell <= 0xFE; ++cell) {
            // The last five cells of row D7 are empty in GB2312.
            if (row == 0xD7 && cell >= 0xFA) continue;
            bytes.append(char(row));
            bytes.append(char(cell));
        }
    }
    QStringDecoder decoder("GB18030");
    return decoder.decode(bytes);
}
