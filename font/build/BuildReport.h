#pragma once

#include "DraftGlyphs.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

// What a build put into the font and what it left out, for the designer: the summary of the
// command line and the report file beside the font.
namespace font {

struct Coverage {
    qsizetype asked = 0, covered = 0;
    double share() const { return asked ? double(covered) / double(asked) : 0; }
};

struct BuildCounts {
    qsizetype glyphs = 0;  // drawn characters, .notdef aside
    Coverage templates, gb2312Level1, gb2312Level2;
    qsizetype missing = 0, blank = 0, clipped = 0, doubtful = 0, rejected = 0, outliers = 0;
};

// The characters that have a drawing, hence a glyph in the font.
QList<Glyph> drawnGlyphs(const DraftGlyphsResult& draft);
// Of the distinct characters asked, how many are drawn.
Coverage coverage(const QList<char32_t>& asked, const QSet<char32_t>& drawn);
BuildCounts countBuild(const DraftGlyphsResult& draft);

// The report as JSON: the font's file name, names, counts and coverage; each list of left-out
// characters as a text and as "U+4E00" codes; the chosen sample of every drawn character, its
// path relative to reportFolder.
QByteArray buildReport(const DraftGlyphsResult& draft, const QString& family,
                       const QString& fontFileName, const QString& reportFolder);

}  // namespace font
