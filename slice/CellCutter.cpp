#include "CellCutter.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Paints over what is printed in every cell (frame lines at the border, grid, centre cross,
// reference lines), a little wider than drawn to allow for the registration's error, so that
// only the writer's ink is left to count.
void maskPrinted(cv::Mat& ink, const SliceLayout& l, const SliceLayout::Cell& cell,
                 const QRectF& cut, double s) {
    const double allowance = 0.4 * l.pxPerMm;  // page px on each side of a line
    const auto at = [&](double x, double y) {
        return cv::Point(int(std::lround((x - cut.x()) * s)), int(std::lround((y - cut.y()) * s)));
    };
    const auto line = [&](double x1, double y1, double x2, double y2, double width) {
        const int w = std::max(1, int(std::lround((width + 2 * allowance) * s)));
        cv::line(ink, at(x1, y1), at(x2, y2), cv::Scalar(0), w);
    };
    const QRectF f = cell.frame;
    const QPointF c = f.center();
    const wire::LayoutGuides& g = l.guides;
    const double guide = g.innerLineWidth > 0 ? g.innerLineWidth : 0.5;
    // The cut's own border carries its frame line, the inner one or the outer one.
    const double border = std::max(g.outerLineWidth, g.innerLineWidth) / 2 + allowance;
    const int b = std::max(1, int(std::lround(border * s)));
    cv::rectangle(ink, cv::Rect(0, 0, ink.cols, ink.rows), cv::Scalar(0), 2 * b);
    if (g.tian) {
        line(f.left(), c.y(), f.right(), c.y(), guide);
        line(c.x(), f.top(), c.x(), f.bottom(), guide);
    }
    if (g.mi) {
        line(f.left(), f.top(), f.right(), f.bottom(), guide);
        line(f.right(), f.top(), f.left(), f.bottom(), guide);
    }
    if (g.centre) {
        const double arm = std::max(2.0, std::min(f.width(), f.height()) * 0.06);
        line(c.x() - arm, c.y(), c.x() + arm, c.y(), guide);
        line(c.x(), c.y() - arm, c.x(), c.y() + arm, guide);
    }
    for (double y : g.refLines) line(f.left(), f.top() + y, f.right(), f.top() + y, guide);
}

}  // namespace

CutCell cutCell(const cv::Mat& grey, const SliceLayout& l, const SliceLayout::Cell& cell,
                const CellFit& fit) {
    CutCell out;
    const QRectF cut = l.cutRect(cell);
    const double s = fit.scale;  // output pixels per page px: the scan's own resolution
    const cv::Size size(std::max(1, int(std::lround(cut.width() * s))),
                        std::max(1, int(std::lround(cut.height() * s))));
    cv::warpPerspective(grey, out.image, fit.outputToScan(cut.topLeft(), s), size,
                        cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    out.corners = {fit.map(cut.topLeft()), fit.map(cut.topRight()), fit.map(cut.bottomRight()),
                   fit.map(cut.bottomLeft())};

    // Ink is much darker than the paper around it; the paper is what most of a cell shows.
    cv::Mat sample;
    cv::resize(out.image, sample, cv::Size(), 0.25, 0.25, cv::INTER_AREA);
    std::vector<uchar> values(sample.begin<uchar>(), sample.end<uchar>());
    if (values.empty()) values.assign(out.image.begin<uchar>(), out.image.end<uchar>());
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    const double paper = values[values.size() / 2];
    cv::Mat ink;
    cv::threshold(out.image, ink, paper * 0.55, 255, cv::THRESH_BINARY_INV);
    maskPrinted(ink, l, cell, cut, s);
    // Specks of scanner noise or dust go; strokes, even of a fine pen, stay.
    const int k = std::max(1, int(std::lround(0.15 * l.pxPerMm * s)));
    if (k > 1)
        cv::morphologyEx(ink, ink, cv::MORPH_OPEN,
                         cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(k, k)));
    const double pixelMm = 1 / (s * l.pxPerMm);
    out.inkMm2 = cv::countNonZero(ink) * pixelMm * pixelMm;
    out.blank = out.inkMm2 < kMinInkMm2;
    return out;
}
