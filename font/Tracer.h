#pragma once

#include "GlyphPlacement.h"
#include "Outline.h"

#include <opencv2/core.hpp>

#include <QList>

// Outlines of an ink mask, by potrace: smooth curves with corners kept, in font units.
namespace font {

// ink: CV_8U, non-zero = ink. Outer contours anticlockwise, counters clockwise.
QList<Contour> traceInk(const cv::Mat& ink, const PixelToFont& toFont);

// The area enclosed, positive when the contour runs anticlockwise (y up); curves flattened.
double signedArea(const Contour& contour);
Contour reversed(const Contour& contour);

}  // namespace font
