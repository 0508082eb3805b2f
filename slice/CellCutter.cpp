#include "CellCutter.h"

#include "InkFinder.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

// What is printed inside a cell besides its outer frame, in the image's pixels: the inner
// frame, the Tian and Mi grids, the centre cross and the reference lines.
// s: output units per page px; shift: where an output unit's origin lies, 0.5 for pixels.
QList<ink::PrintedLine> printedLines(const SliceLayout& l, const SliceLayout::Cell& cell, double s,
                                     double shift = 0.5) {
    const QRectF f = cell.frame;
    // Output pixel u shows page x = f.x + (u + 0.5) / s.
    const auto at = [&](double x, double y) {
        return cv::Point2d((x - f.x()) * s - shift, (y - f.y()) * s - shift);
    };
    const wire::LayoutGuides& g = l.guides;
    const double guide = (g.innerLineWidth > 0 ? g.innerLineWidth : 0.5) * s;
    QList<ink::PrintedLine> lines;
    const auto line = [&](double x1, double y1, double x2, double y2, double width) {
        lines.append({at(x1, y1), at(x2, y2), width});
    };
    const QPointF c = f.center();
    if (const std::optional<QRectF> in = l.innerRect(cell)) {
        const double w = g.innerLineWidth * s;
        line(in->left(), in->top(), in->right(), in->top(), w);
        line(in->right(), in->top(), in->right(), in->bottom(), w);
        line(in->right(), in->bottom(), in->left(), in->bottom(), w);
        line(in->left(), in->bottom(), in->left(), in->top(), w);
    }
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
    return lines;
}

}  // namespace

manifest::Guides cellGuides(const SliceLayout& l) {
    manifest::Guides out;
    if (l.cells.isEmpty() || l.pxPerMm <= 0) return out;
    const SliceLayout::Cell& cell = l.cells.first();
    const double mm = 1 / l.pxPerMm;
    out.cellMm = cell.frame.size() * mm;
    out.frameWidthMm = l.guides.outerLineWidth * mm;
    for (const ink::PrintedLine& p : printedLines(l, cell, mm, 0))
        out.lines.append({QPointF(p.from.x, p.from.y), QPointF(p.to.x, p.to.y), p.width});
    return out;
}

CutCell cutCell(const cv::Mat& grey, const SliceLayout& l, const SliceLayout::Cell& cell,
                const CellFit& fit) {
    CutCell out;
    // The whole cell, frame to frame: strokes often run past the inner frame, which is only
    // a guide, and none of them may be lost.
    const QRectF cut = cell.frame;
    const double s = fit.scale;  // output pixels per page px: the scan's own resolution
    const cv::Size size(std::max(1, int(std::lround(cut.width() * s))),
                        std::max(1, int(std::lround(cut.height() * s))));
    cv::warpPerspective(grey, out.image, fit.outputToScan(cut.topLeft(), s), size,
                        cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    out.corners = {fit.map(cut.topLeft()), fit.map(cut.topRight()), fit.map(cut.bottomRight()),
                   fit.map(cut.bottomLeft())};
    if (const std::optional<QRectF> in = l.innerRect(cell))
        out.inner = QRectF((in->x() - cut.x()) * s, (in->y() - cut.y()) * s, in->width() * s,
                           in->height() * s);

    const ink::CellInk found = ink::findInk(out.image, l.guides.outerLineWidth * s,
                                            printedLines(l, cell, s), s * l.pxPerMm);
    out.inkMm2 = found.inkMm2;
    out.blank = found.blank;
    out.doubtful = found.doubtful;
    out.clipped = found.clipped;
    return out;
}
