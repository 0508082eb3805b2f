/*
 * Derives a writer's scale and typical size as medians, then combines that scale with a sample's
 * resolution and measured centre into a pixel-to-font transform, shifted where the ink would leave
 * the allowed range.
 */
#include "GlyphPlacement.h"

#include <algorithm>
#include <vector>

namespace font {

namespace {

// Values of zero or less are left out as unmeasured; 0 means nothing remained.
double median(const QList<double>& values) {
    std::vector<double> v;
    for (double x : values)
        if (x > 0) v.push_back(x);
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t mid = v.size() / 2;
    return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

// How far [low, high] must move to lie within the allowed range, as far as it can.
double pullBack(double low, double high) {
    // Ink longer than 1500 units cannot fit, so its middle goes to 450 and it overhangs equally at
    // both ends.
    if (high - low > kMaxUnit - kMinUnit) return (kMinUnit + kMaxUnit) / 2 - (low + high) / 2;
    if (low < kMinUnit) return kMinUnit - low;
    if (high > kMaxUnit) return kMaxUnit - high;
    return 0;
}

}  // namespace

double writerUnitsPerMm(const QList<double>& faceMm) {
    const double face = median(faceMm);
    // A median face of 15 mm gives 60 units per mm.
    return face > 0 ? kFaceUnits / face : 0;
}

double typicalSizeMm(const QList<double>& sizeMm) {
    return median(sizeMm);
}

PixelToFont placeSample(const InkMeasure& m, double pxPerMm, double unitsPerMm) {
    PixelToFont t;
    if (pxPerMm <= 0 || unitsPerMm <= 0) return t;
    t.scale = unitsPerMm / pxPerMm;
    const QPointF centre = (m.faceCentreMm + m.visualCentreMm()) * unitsPerMm;
    t.dx = kCentreX - centre.x();
    // Added, not subtracted, because y flips: a centre at 100 gives dy 480, and 480 − 100 is 380.
    t.dy = kCentreY + centre.y();
    if (m.blank) return t;
    // The ink's box in font units; y turns upwards.
    const QRectF box((m.faceCentreMm + m.boxMm.topLeft()) * unitsPerMm,
                     m.boxMm.size() * unitsPerMm);
    t.dx += pullBack(box.left() + t.dx, box.right() + t.dx);
    // After the flip the box's bottom edge is the lower value, so it goes first.
    t.dy += pullBack(t.dy - box.bottom(), t.dy - box.top());
    return t;
}

}  // namespace font
