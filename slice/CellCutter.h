#pragma once

#include "CellPlacer.h"
#include "Manifest.h"
#include "SliceLayout.h"

#include <opencv2/core.hpp>

#include <QRectF>

#include <array>

struct CutCell {
    cv::Mat image;  // grey, upright, the whole cell up to its outer frame, at the scan's resolution
    // The image's corners in the scan, clockwise from top left.
    std::array<cv::Point2d, 4> corners;
    QRectF inner;  // the inner frame in the image's pixels; empty when there is none
    bool blank = true;
    bool doubtful = false;  // see ink::CellInk
    bool clipped = false;
    double inkMm2 = 0;  // writing found inside, printed lines and specks excepted
};

// What is printed inside every cell of the layout besides the outer frame, in mm from the
// cell's top left corner, for the manifest.
manifest::Guides cellGuides(const SliceLayout& layout);

// Cuts one cell out of a grey scan, where its own fit puts it, and tells whether anything was
// written in it.
CutCell cutCell(const cv::Mat& grey, const SliceLayout& layout, const SliceLayout::Cell& cell,
                const CellFit& fit);
