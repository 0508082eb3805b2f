#pragma once

#include <QJsonObject>
#include <QLatin1StringView>

#include "Result.h"

// How a revision places its cells and hint text. A kept revision is drawn by the rules it was
// made with for as long as it is kept: its printed sheets are cut by its layout.
//
// Original: blocks from the content box's top-left corner, cells in table order row after row,
// the hint text's central baseline in the middle of a strip TipSize deep.
// Framed: the hint strip is as deep as the hint font's glyphs need to keep clear of the frame
// (offsets that would push the text into the frame are dropped), the grid is centred in the
// content box, and a character's repeats share one row whenever a row holds them all.
enum class LayoutVersion : qint64 { Original = 1, Framed = 2 };

inline constexpr LayoutVersion kCurrentLayoutVersion = LayoutVersion::Framed;

// Where the hint font's glyphs for a template's characters reach, in em, from the point the
// text is drawn at (the middle of its advance, on its alphabetic baseline): the furthest ink or
// advance edge above, below, to the left and to the right of it.
struct HintBox {
    double above = 0, below = 0, left = 0, right = 0;
    bool operator==(const HintBox&) const = default;
};

struct LayoutRules {
    LayoutVersion version = LayoutVersion::Original;
    HintBox hint;
    bool operator==(const LayoutRules&) const = default;
};

// The members of a stored record that hold its rules; the client never sees them.
inline constexpr QLatin1StringView kLayoutVersionKey{"LayoutVersion"};
inline constexpr QLatin1StringView kHintBoxKey{"HintBox"};

// The rules a stored record was made with; a record without them was made by the Original ones.
Result<LayoutRules> layoutRulesOf(const QJsonObject& record);
// record carrying rules. Original writes nothing, so records from before stay as they were.
QJsonObject withLayoutRules(QJsonObject record, const LayoutRules& rules);
// record as the client knows it.
QJsonObject withoutLayoutRules(QJsonObject record);
