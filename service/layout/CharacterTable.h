#pragma once

#include <QList>
#include <QString>

// The characters of a table's text in table order: every code point but white space, line
// breaks and control characters, which only separate entries in a table file. Repeats stay.
QList<char32_t> tableCharacters(const QString& text);

// Upper-case hexadecimal, at least four digits, no prefix ("4E00", "20000").
QString codeText(char32_t codePoint);

// The GB2312 hanzi in code order, decoded with the GB18030 codec: all of rows B0-F7
// (6,763 characters), or only level one, rows B0-D7 (3,755 characters).
QString gb2312Hanzi(bool levelOneOnly);
