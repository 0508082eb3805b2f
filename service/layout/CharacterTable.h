#pragma once

#include <QList>
#include <QString>

// The characters of a table's text in table order, as wire::tableCharacters reads them.
QList<char32_t> tableCharacters(const QString& text);

// Upper-case hexadecimal, at least four digits, no prefix ("4E00", "20000").
QString codeText(char32_t codePoint);
