#pragma once

// Glyphs made up for tests and speed measurements: bars stacked in the em box, drawn as
// rectangles or as rounded shapes of many curves (closer to what tracing gives).

#include "Outline.h"

#include <QList>

#include <cmath>

namespace fakeglyphs {

// strokes bars, none overlapping; curves == 0 draws rectangles, else each bar is a closed
// ring of that many cubic curves. Each character gets slightly different bars.
inline font::Glyph glyph(char32_t character, int strokes, int curves = 0) {
    font::Glyph g;
    g.character = character;
    const double band = 900.0 / strokes;
    for (int i = 0; i < strokes; ++i) {
        const double jitter = double((character * 7 + i * 13) % 40);
        const double x0 = 80 + jitter, x1 = 920 - jitter;
        const double y0 = -100 + i * band + band * 0.2, y1 = y0 + band * 0.6;
        font::Contour c;
        if (curves == 0) {
            c.start = {x0, y0};
            for (const font::Point& p : {font::Point{x1, y0}, font::Point{x1, y1},
                                         font::Point{x0, y1}, font::Point{x0, y0}})
                c.segments.append({font::Segment::Line, {}, {}, p});
        } else {
            // An ellipse in the bar, anticlockwise, each quarter split into curves / 4 pieces.
            const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, rx = (x1 - x0) / 2,
                         ry = (y1 - y0) / 2;
            const double step = 2 * M_PI / curves, k = 4.0 / 3.0 * std::tan(step / 4);
            const auto at = [&](double a) {
                return font::Point{cx + rx * std::cos(a), cy + ry * std::sin(a)};
            };
            c.start = at(0);
            for (int j = 0; j < curves; ++j) {
                const double a0 = j * step, a1 = (j + 1) * step;
                const font::Point p0 = at(a0), p1 = at(j + 1 == curves ? 0 : a1);
                const font::Point c1{p0.x - k * rx * std::sin(a0), p0.y + k * ry * std::cos(a0)};
                const font::Point c2{p1.x + k * rx * std::sin(a1), p1.y - k * ry * std::cos(a1)};
                c.segments.append({font::Segment::Curve, c1, c2, p1});
            }
        }
        g.contours.append(c);
    }
    return g;
}

}  // namespace fakeglyphs
