#pragma once

#include "CellPlacer.h"
#include "SliceLayout.h"

#include <opencv2/core.hpp>

#include <array>

struct CutCell {
    cv::Mat image;  // grey, upright, the cut rect at the scan's resolution
    std::array<cv::Point2d, 4>
        corners;  // the cut rect's corners in the scan, clockwise from top left
    bool blank = true;
    double inkMm2 = 0;  // ink found inside, guide lines and frame excepted
};

// Cuts one cell out of a grey scan, where its own fit puts it, and tells whether anything was
// written in it.
CutCell cutCell(const cv::Mat& grey, const SliceLayout& layout, const SliceLayout::Cell& cell,
                const CellFit& fit);

// Less ink than this is dust or noise, not a stroke.
constexpr double kMinInkMm2 = 1.0;
