#include "Tracer.h"

#include <potracelib.h>

#include <opencv2/imgproc.hpp>

#include <climits>
#include <memory>
#include <vector>

namespace font {

namespace {

// Specks of two pixels or less are no part of a glyph; corners are kept where a brush turns
// (alphamax 1: potrace's balance between corners and curves), and curves joined where that
// moves them by less than a third of a pixel.
constexpr int kTurdSize = 2;
constexpr double kAlphaMax = 1.0;
constexpr double kOptTolerance = 0.3;

constexpr int kWordBits = int(sizeof(potrace_word) * CHAR_BIT);

struct ParamDeleter {
    void operator()(potrace_param_t* p) const { potrace_param_free(p); }
};
struct StateDeleter {
    void operator()(potrace_state_t* s) const { potrace_state_free(s); }
};

Point mapped(const potrace_dpoint_t& p, const PixelToFont& t, cv::Point offset) {
    return {(p.x + offset.x) * t.scale + t.dx, t.dy - (p.y + offset.y) * t.scale};
}

Contour contourOf(const potrace_curve_t& curve, const PixelToFont& t, cv::Point offset) {
    Contour c;
    if (curve.n <= 0) return c;
    c.start = mapped(curve.c[curve.n - 1][2], t, offset);
    for (int i = 0; i < curve.n; ++i) {
        const potrace_dpoint_t* p = curve.c[i];
        if (curve.tag[i] == POTRACE_CORNER) {
            c.segments.append({Segment::Line, {}, {}, mapped(p[1], t, offset)});
            c.segments.append({Segment::Line, {}, {}, mapped(p[2], t, offset)});
        } else {
            c.segments.append({Segment::Curve, mapped(p[0], t, offset), mapped(p[1], t, offset),
                               mapped(p[2], t, offset)});
        }
    }
    // The last piece ends where the contour started, exactly.
    c.segments.last().end = c.start;
    return c;
}

Point at(const Point& a, const Point& b, const Point& c, const Point& d, double u) {
    const double v = 1 - u;
    const double wa = v * v * v, wb = 3 * v * v * u, wc = 3 * v * u * u, wd = u * u * u;
    return {wa * a.x + wb * b.x + wc * c.x + wd * d.x, wa * a.y + wb * b.y + wc * c.y + wd * d.y};
}

}  // namespace

double signedArea(const Contour& contour) {
    double twice = 0;
    Point from = contour.start;
    const auto edge = [&twice, &from](const Point& to) {
        twice += from.x * to.y - to.x * from.y;
        from = to;
    };
    for (const Segment& s : contour.segments) {
        if (s.kind == Segment::Curve) {
            const Point p0 = from;
            for (int k = 1; k < 8; ++k) edge(at(p0, s.c1, s.c2, s.end, k / 8.0));
        }
        edge(s.end);
    }
    edge(contour.start);
    return twice / 2;
}

Contour reversed(const Contour& contour) {
    Contour out;
    out.start = contour.start;
    // Each piece backwards, from the last to the first: piece i runs from where piece i - 1
    // ended (or the start) to its end.
    for (qsizetype i = contour.segments.size() - 1; i >= 0; --i) {
        const Segment& s = contour.segments[i];
        const Point from = i > 0 ? contour.segments[i - 1].end : contour.start;
        out.segments.append(s.kind == Segment::Curve ? Segment{Segment::Curve, s.c2, s.c1, from}
                                                     : Segment{Segment::Line, {}, {}, from});
    }
    return out;
}

QList<Contour> traceInk(const cv::Mat& ink, const PixelToFont& toFont) {
    QList<Contour> out;
    if (ink.empty() || cv::countNonZero(ink) == 0) return out;
    // Only the ink's box is traced; its pixels are put back in place by the offset.
    const cv::Rect box = cv::boundingRect(ink);
    const cv::Mat roi = ink(box);
    const int dy = (box.width + kWordBits - 1) / kWordBits;
    std::vector<potrace_word> words(size_t(dy) * size_t(box.height), 0);
    // Scanline y holds row y; the leftmost pixel is the most significant bit of its first word.
    for (int y = 0; y < box.height; ++y) {
        const uchar* row = roi.ptr<uchar>(y);
        potrace_word* line = words.data() + size_t(y) * size_t(dy);
        for (int x = 0; x < box.width; ++x)
            if (row[x]) line[x / kWordBits] |= potrace_word(1) << (kWordBits - 1 - x % kWordBits);
    }
    potrace_bitmap_t bitmap{box.width, box.height, dy, words.data()};
    const std::unique_ptr<potrace_param_t, ParamDeleter> param(potrace_param_default());
    if (!param) return out;
    param->turdsize = kTurdSize;
    param->alphamax = kAlphaMax;
    param->opticurve = 1;
    param->opttolerance = kOptTolerance;
    const std::unique_ptr<potrace_state_t, StateDeleter> state(potrace_trace(param.get(), &bitmap));
    if (!state || state->status != POTRACE_STATUS_OK) return out;
    for (const potrace_path_t* p = state->plist; p; p = p->next) {
        Contour c = contourOf(p->curve, toFont, box.tl());
        if (c.segments.isEmpty()) continue;
        // Ink's outlines anticlockwise, its counters clockwise, whichever way the image's
        // rows ran.
        const bool outer = p->sign == '+';
        if ((signedArea(c) > 0) != outer) c = reversed(c);
        out.append(std::move(c));
    }
    return out;
}

}  // namespace font
