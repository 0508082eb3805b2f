#pragma once

#include "protocol/LayoutRules.h"

#include <QList>
#include <QString>

// The box the hint text of characters takes when drawn in the font file at fontFile (its face
// named family, or its first face), measured from the glyphs themselves (outlines and advances,
// in font units). A character the file has no glyph for is measured in the font the pages fall
// back to, as fontconfig chooses it for that character; one no font has, as a box of the
// font's ascender, descender and one em. An empty fontFile measures everything in the fallback
// font. Rounded outward to 1/1024 em, so the box reads back exactly from a stored record.
HintBox measureHintBox(const QString& fontFile, const QString& family,
                       const QList<char32_t>& characters);
