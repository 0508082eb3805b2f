#pragma once

#include "Outline.h"
#include "Result.h"

#include <QList>
#include <QString>

// Traced glyphs as a UFO 3 source for fontmake: a CJK font of one style, every glyph a full em
// wide and high, with the vertical and baseline tables a Chinese font is expected to carry.
namespace font {

struct FontNames {
    QString family;  // as the designer named it; checked with checkFamilyName
    int versionMajor = 1, versionMinor = 0;
};

// The family trimmed, or why the name table cannot hold it: empty, longer than 31 characters
// (what Windows keeps of a family), control characters, characters beyond the BMP.
Result<QString> checkFamilyName(const QString& family);

// The family's ASCII letters and digits when it is plain ASCII, else "ScriboraDraft" and 8 hex
// digits of a hash of it; then "-Regular".
QString postScriptName(const QString& family);

// "uni4E00" in the BMP, "u20000" beyond it.
QString glyphName(char32_t character);

// Where the glyphs' ink lies: the ideographic character face (a low percentile of the glyphs'
// bottoms, a high one of their tops, inside the em box) and the extremes of every point, for
// the ascent and descent that must not clip any glyph.
struct InkMetrics {
    int faceBottom = 0, faceTop = 0;
    int yMin = kEmBottom, yMax = kEmTop;
};
InkMetrics measureInk(const QList<Glyph>& glyphs);

// Writes the UFO into dir, which must not exist yet (callers write into a temporary folder and
// rename it into place). Glyphs without contours are left out, so the font maps exactly the
// characters that have a drawing; a .notdef is added.
Result<void> writeUfo(const QString& dir, const QList<Glyph>& glyphs, const FontNames& names);

}  // namespace font
