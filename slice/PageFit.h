#pragma once

#include "SliceLayout.h"

#include <opencv2/core.hpp>

#include <QPointF>

#include <array>

// Where a template page lies in a scan: the map from the page's px to the scan's pixels (pixel
// centres at whole numbers), a 3 × 3 projective matrix. A page's is fitted to its four
// registration marks; a cell's (CellFit) to its own printed frame.
struct PageFit {
    cv::Matx33d pageToScan = cv::Matx33d::eye();
    double scale = 0;  // scan pixels per page px, over the marks: the resolution cells are cut at

    cv::Point2d map(const QPointF& p) const;
    // For cv::warpPerspective with WARP_INVERSE_MAP: output pixel (u, v) shows the page point
    // origin + ((u, v) + 0.5) / outPerPagePx.
    cv::Matx33d outputToScan(const QPointF& origin, double outPerPagePx) const;
    // How the sheet lies in the scan: turned clockwise by this many quarter turns (0–3).
    int quarterTurns() const;
    bool upsideDown() const { return quarterTurns() == 2; }
};

// The map that puts the layout's four marks (top left, top right, bottom right, bottom left of
// the page) where they were found.
PageFit fitPage(const SliceLayout& layout, const std::array<cv::Point2d, 4>& marksInScan);
