#pragma once

#include <QList>
#include <QString>

// The characters of a table's text in table order: every code point but white space, line
// breaks and control characters, which only separate entries in a table file. Repeats stay.
QList<char32_t> tableCharacters(const QString& text);

// Upper-case hexadecimal, at least four digits, no prefix ("4E00", "20000").
QString codeText(char32_t codePoint);
