#pragma once

#include "InkMeasure.h"

#include <QList>

// Where a sample's ink goes in the em: one scale for the whole writer, so that relative sizes
// and slant stay as written, and each glyph moved so that its visual centre sits at the face's
// centre.
namespace font {

// The face's side in font units, and where its centre lies.
constexpr double kFaceUnits = 900;
constexpr double kCentreX = 500, kCentreY = 380;
// No glyph reaches outside this, whatever it was written like.
constexpr double kMinUnit = -300, kMaxUnit = 1200;
// A glyph more than this much off the writer's typical size is worth a look.
constexpr double kOutlierRatio = 0.15;

// Font units per mm for a writer whose faces measure faceMm (one per sample); 0 when none.
double writerUnitsPerMm(const QList<double>& faceMm);
// The writer's typical ink size, in mm.
double typicalSizeMm(const QList<double>& sizeMm);

// Image pixels to font units: x' = x · scale + dx, y' = dy − y · scale.
struct PixelToFont {
    double scale = 1, dx = 0, dy = 0;
};

// For one sample of the image resolution pxPerMm: its visual centre on (500, 380), moved back
// in just enough where its ink would leave the allowed area.
PixelToFont placeSample(const InkMeasure& m, double pxPerMm, double unitsPerMm);

}  // namespace font
