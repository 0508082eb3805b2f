#pragma once

#include "SliceLayout.h"

#include <opencv2/core.hpp>

#include <QString>

#include <array>
#include <optional>

// Where a template page lies in a scan: the map from the page's px to the scan's pixels (pixel
// centres at whole numbers), as a 3 × 3 projective matrix, fitted to the four registration
// marks. A flatbed scan is affine; the residual shows a mark found in the wrong place or a
// sheet that was not flat.
struct PageFit {
    cv::Matx33d pageToScan = cv::Matx33d::eye();
    double residualMm = 0;  // root mean square over the four marks
    double scale = 0;       // scan pixels per page px

    cv::Point2d map(const QPointF& p) const;
    // For cv::warpPerspective with WARP_INVERSE_MAP: output pixel (u, v) shows the page point
    // origin + ((u, v) + 0.5) / outPerPagePx.
    cv::Matx33d outputToScan(const QPointF& origin, double outPerPagePx) const;
    // Whether the sheet lies upside down in the scan.
    bool upsideDown() const;
    // The same sheet turned by 180°: page point p is where (width - x, height - y) was.
    PageFit turned(double pageWidth, double pageHeight) const;
};

// The four marks in a grey scan, in the layout's order (top left, top right, bottom right,
// bottom left of the image), or which corner's was not found.
Result<std::array<cv::Point2d, 4>> findMarks(const cv::Mat& grey, const SliceLayout& layout);

PageFit fitPage(const SliceLayout& layout, const std::array<cv::Point2d, 4>& found);
