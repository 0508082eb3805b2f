/*
 * Passes both calls straight to the wire namespace, which holds the actual rules.
 */
#include "CharacterTable.h"

#include "LayoutFile.h"
#include "TableCharacters.h"

QList<char32_t> tableCharacters(const QString& text) {
    return wire::tableCharacters(text);
}

QString codeText(char32_t codePoint) {
    return wire::codePointCode(codePoint);
}
