#pragma once

#include <QList>
#include <QString>

namespace wire {

// The characters of a table's text in table order: every code point but white space, line
// breaks and control characters, which only separate entries in a table file. Repeats stay.
// What a template asks to be written, and what the font builder holds against the cut cells.
QList<char32_t> tableCharacters(const QString& text);

}  // namespace wire
