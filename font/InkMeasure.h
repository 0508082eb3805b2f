#pragma once

#include "CellCleaner.h"

#include <QPointF>
#include <QRectF>

#include <algorithm>

// What the chooser compares between samples, measured on a cleaned cell. Lengths in mm, in
// the image's orientation (y down), from the centre of the character's face: the inner frame,
// or without one the cell less its padding.
namespace font {

struct InkMeasure {
    bool blank = true;  // nothing left after cleaning
    bool clipped = false;
    bool dotNearStroke = false;
    double strokeWidthMm = 0;  // typical stroke width
    double heavyShare = 0;     // share of the ink far thicker than its strokes: a blot
    double inkShare = 0;       // ink area to the face's area
    QRectF boxMm;              // the ink's bounding box
    QPointF centroidMm;        // the ink's centre of mass
    int parts = 0;             // separate pieces of ink
    double faceMm = 0;         // the face's side
    QPointF faceCentreMm;      // the face's centre from the image's top left corner

    // Where the eye puts the character's middle: between its box's centre and its mass.
    QPointF visualCentreMm() const { return (boxMm.center() + centroidMm) / 2; }
    double sizeMm() const { return std::max(boxMm.width(), boxMm.height()); }
};

// The face's share of a cell without an inner frame.
constexpr double kFaceOfCell = 0.8;

// inner: the inner frame in the image's pixels, empty when none.
InkMeasure measureInk(const CleanCell& clean, const QRectF& inner, double pxPerMm);

}  // namespace font
