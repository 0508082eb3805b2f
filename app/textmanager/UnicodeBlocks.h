#pragma once

#include <QString>

// The Chinese name of the Unicode block a code point is in, for the blocks a type designer of
// Chinese fonts meets ("CJK 扩展 B"); "其他" for the rest.
QString unicodeBlockName(char32_t c);

// "U+20000 CJK 扩展 B"
QString describeCodePoint(char32_t c);
