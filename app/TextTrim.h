#pragma once

#include <QString>

// Removes tabs and Unicode space separators (the ideographic space among them) from both ends.
// Line breaks stay.
QString trimSpaces(const QString& text);
