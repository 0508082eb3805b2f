#pragma once

#include "GlyphPlacement.h"
#include "Outline.h"

#include <opencv2/core.hpp>

#include <QList>

#include <vector>

// Outlines of an ink mask, by potrace: smooth curves with corners kept, in font units.
namespace font {

// The ink of a cell within its box, a bit a pixel: rows of whole machine words, the leftmost
// pixel in the most significant bit, as potrace takes it. An eighth of a mask's memory, to
// keep every sample's ink between cleaning and tracing.
struct PackedInk {
    cv::Point origin;  // the box's top left in the cell's image
    int width = 0, height = 0, wordsPerRow = 0;
    std::vector<unsigned long> words;

    bool empty() const { return width == 0 || height == 0; }
};

// ink: CV_8U, non-zero = ink.
PackedInk packedInk(const cv::Mat& ink);

// Outer contours anticlockwise, counters clockwise.
QList<Contour> traceInk(const PackedInk& ink, const PixelToFont& toFont);
QList<Contour> traceInk(const cv::Mat& ink, const PixelToFont& toFont);

// The area enclosed, positive when the contour runs anticlockwise (y up); curves flattened.
double signedArea(const Contour& contour);
Contour reversed(const Contour& contour);

}  // namespace font
