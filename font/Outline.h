#pragma once

#include <QList>

// A traced glyph in font units: 1000 to the em, y up, the ideographic em box from -120 to 880
// and 0 to 1000 across. Outer contours run anticlockwise and counters clockwise, as PostScript
// outlines do, and contours do not overlap.
namespace font {

struct Point {
    double x = 0, y = 0;

    friend bool operator==(const Point&, const Point&) = default;
};

// A piece of a closed contour, from where the previous one ended (or the contour's start).
struct Segment {
    enum Kind { Line, Curve } kind = Line;
    Point c1, c2;  // the control points of a Curve (cubic Bézier)
    Point end;

    friend bool operator==(const Segment&, const Segment&) = default;
};

struct Contour {
    Point start;
    QList<Segment> segments;

    friend bool operator==(const Contour&, const Contour&) = default;
};

struct Glyph {
    char32_t character = 0;
    QList<Contour> contours;  // empty: nothing written (no glyph goes into the font)
};

// The em and the ideographic em box every glyph is made for.
constexpr int kUnitsPerEm = 1000;
constexpr int kEmTop = 880, kEmBottom = -120;

}  // namespace font
