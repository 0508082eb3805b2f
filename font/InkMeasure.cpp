#include "InkMeasure.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <vector>

namespace font {

namespace {

// Ink this many times thicker than its strokes' half width is a filled patch, not a stroke.
constexpr double kHeavy = 2;

struct Strokes {
    double widthPx = 0;
    double heavyShare = 0;
};

// The distance to the paper peaks along a stroke's middle at half its width: the median of
// those ridges is the stroke width, and ink far deeper than that is a blot.
Strokes strokesOf(const cv::Mat& ink, int inkPixels) {
    cv::Mat padded, dt, peaks;
    cv::copyMakeBorder(ink, padded, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::distanceTransform(padded, dt, cv::DIST_L2, cv::DIST_MASK_5);
    cv::dilate(dt, peaks, cv::Mat());
    std::vector<float> ridge;
    for (int y = 0; y < dt.rows; ++y) {
        const float* d = dt.ptr<float>(y);
        const float* p = peaks.ptr<float>(y);
        for (int x = 0; x < dt.cols; ++x)
            if (d[x] > 0 && d[x] >= p[x]) ridge.push_back(d[x]);
    }
    Strokes out;
    if (ridge.empty()) return out;
    const auto mid = ridge.begin() + qsizetype(ridge.size() / 2);
    std::nth_element(ridge.begin(), mid, ridge.end());
    const double half = *mid;
    out.widthPx = std::max(1.0, 2 * half - 1);
    const int heavy = cv::countNonZero(dt > kHeavy * half);
    out.heavyShare = double(heavy) / std::max(1, inkPixels);
    return out;
}

}  // namespace

InkMeasure measureInk(const CleanCell& clean, const QRectF& inner, double pxPerMm) {
    InkMeasure m;
    m.clipped = clean.clipped;
    m.dotNearStroke = clean.dotNearStroke;
    m.parts = clean.parts;
    const cv::Mat& ink = clean.ink;
    if (pxPerMm <= 0 || ink.empty()) return m;
    // Lengths from the pixels' edges: pixel i spans [i, i + 1).
    if (inner.width() > 1 && inner.height() > 1) {
        m.faceMm = std::max(inner.width(), inner.height()) / pxPerMm;
        m.faceCentreMm = inner.center() / pxPerMm;
    } else {
        m.faceMm = kFaceOfCell * std::max(ink.cols, ink.rows) / pxPerMm;
        m.faceCentreMm = QPointF(ink.cols, ink.rows) / (2 * pxPerMm);
    }
    const int inkPixels = cv::countNonZero(ink);
    if (inkPixels == 0) return m;
    m.blank = false;
    const cv::Rect box = cv::boundingRect(ink);
    const cv::Mat roi = ink(box);
    const cv::Moments mo = cv::moments(roi, true);
    const QPointF origin = m.faceCentreMm * pxPerMm;
    m.boxMm = QRectF(box.x - origin.x(), box.y - origin.y(), box.width, box.height);
    m.boxMm = QRectF(m.boxMm.topLeft() / pxPerMm, m.boxMm.size() / pxPerMm);
    m.centroidMm = QPointF(box.x + mo.m10 / mo.m00 + 0.5 - origin.x(),
                           box.y + mo.m01 / mo.m00 + 0.5 - origin.y()) /
                   pxPerMm;
    const Strokes s = strokesOf(roi, inkPixels);
    m.strokeWidthMm = s.widthPx / pxPerMm;
    m.heavyShare = s.heavyShare;
    m.inkShare = inkPixels / (m.faceMm * m.faceMm * pxPerMm * pxPerMm);
    return m;
}

}  // namespace font
