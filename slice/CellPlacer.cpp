#include "CellPlacer.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <vector>

namespace {

// Where the frames found show the page's map to hold this well, a cell whose frame is hidden
// (ink over it) is cut by the page's map.
constexpr double kPageMapHoldsMm = 0.25;
// A side is measured in pieces this long (three at least): a hint character or a stroke over
// the line spoils only some of them.
constexpr double kPieceMm = 3;
// Opposite sides found this much farther apart or closer together than printed belong to two
// frames (the neighbour's, the inner one), besides what the page's map gets wrong of a cell's
// size: this much, and a hundredth of the side.
constexpr double kSizeLeewayMm = 0.6;
// The four sides of one frame are this much alike in darkness, at most.
constexpr double kLikeDepth = 1.6;
// A frame found this far from where its placed neighbour's map puts it was another line.
constexpr double kStrayMm = 0.75;

struct Line {
    cv::Point2d point, direction;
};

std::optional<cv::Point2d> intersect(const Line& a, const Line& b) {
    const double det = a.direction.x * b.direction.y - a.direction.y * b.direction.x;
    if (std::abs(det) < 1e-9) return std::nullopt;
    const cv::Point2d d = b.point - a.point;
    const double t = (d.x * b.direction.y - d.y * b.direction.x) / det;
    return a.point + t * a.direction;
}

double median(std::vector<float> v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

struct Dip {
    double at = 0;  // in samples
    double depth = 0;
};

// The darkest line in profile[lo, hi]: its centre to a fraction of a sample, and how much darker
// than paper it is. None when the darkest point is at the window's edge: the line lies beyond.
std::optional<Dip> dipIn(const std::vector<float>& p, int lo, int hi, double paper) {
    lo = std::max(lo, 1);
    hi = std::min(hi, int(p.size()) - 2);
    if (lo > hi) return std::nullopt;
    const int m = int(std::min_element(p.begin() + lo, p.begin() + hi + 1) - p.begin());
    if (m == lo || m == hi) return std::nullopt;
    const double depth = paper - p[m];
    if (depth <= 0) return std::nullopt;
    // The centroid of the part darker than half the dip.
    const double half = paper - depth / 2;
    double sum = 0, moment = 0;
    for (int step : {-1, 1}) {
        for (int j = step < 0 ? m : m + 1; j >= 0 && j < int(p.size()) && p[j] < half; j += step) {
            sum += half - p[j];
            moment += (half - p[j]) * j;
        }
    }
    return Dip{moment / sum, depth};
}

// One side of a frame sampled across, around where the page's map puts it: rows along the
// side, columns across it, outwards to the right.
struct Side {
    cv::Mat strip;
    cv::Point2d origin, along, out;  // page px
    double across = 0, stepAlong = 0;
    double centre = 0;       // the column where the page's map puts the line
    std::vector<Dip> lines;  // lines running all along, in columns
    double pieceLength = 0;  // rows

    std::vector<float> profile(int r0, int r1) const {
        cv::Mat mean;
        cv::reduce(strip.rowRange(r0, r1), mean, 0, cv::REDUCE_AVG, CV_32F);
        return std::vector<float>(mean.begin<float>(), mean.end<float>());
    }
    // How far out from where the page's map puts it a line lies, in page px.
    double outwards(const Dip& d) const { return (d.at - centre) * across; }
};

// The side from corner `from` to corner `to` (clockwise, so the outside is on the left) and the
// dark lines running all along it within the search: the frame's, and perhaps a neighbour's.
std::optional<Side> sampleSide(const cv::Mat& grey, const PageFit& page, const SliceLayout& l,
                               const QPointF& from, const QPointF& to, double lineWidth) {
    Side s;
    const cv::Point2d a(from.x(), from.y()), b(to.x(), to.y());
    const double length = cv::norm(b - a);
    s.along = (b - a) / length;
    s.out = cv::Point2d(s.along.y, -s.along.x);
    const double mm = l.pxPerMm;
    // Across: the search, the line and its blur. The ends are left out, where the frame's other
    // sides cross.
    const double reach = kFrameSearchMm * mm + lineWidth / 2 + 0.5 * mm;
    const double skip = std::max(0.1 * length, reach + lineWidth);
    const double kept = length - 2 * skip;
    if (kept < 3 * mm) return std::nullopt;
    // Samples: half a scan pixel across, two along.
    s.across = 0.5 / page.scale;
    const int cols = int(std::ceil(2 * reach / s.across)) + 1;
    const int rows = std::max(4, int(kept * page.scale / 2));
    s.stepAlong = kept / rows;
    s.origin = a + skip * s.along - reach * s.out;
    s.centre = reach / s.across;
    s.pieceLength = kPieceMm * mm / s.stepAlong;
    // Output (column j, row i) shows the page point origin + i along + j across.
    const cv::Matx33d outputToPage(s.across * s.out.x, s.stepAlong * s.along.x, s.origin.x,  //
                                   s.across * s.out.y, s.stepAlong * s.along.y, s.origin.y,  //
                                   0, 0, 1);
    const cv::Matx33d outputToScan = page.pageToScan * outputToPage;
    for (const cv::Point2d corner : {cv::Point2d(0, 0), cv::Point2d(cols - 1, 0),
                                     cv::Point2d(0, rows - 1), cv::Point2d(cols - 1, rows - 1)}) {
        const cv::Vec3d q = outputToScan * cv::Vec3d(corner.x, corner.y, 1);
        if (q[0] / q[2] < 0 || q[1] / q[2] < 0 || q[0] / q[2] > grey.cols - 1 ||
            q[1] / q[2] > grey.rows - 1)
            return std::nullopt;  // the side runs out of the scan
    }
    cv::warpPerspective(grey, s.strip, outputToScan, cv::Size(cols, rows),
                        cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);

    // The whole side at once: a frame runs all along it, a hint or a stroke only partly.
    const std::vector<float> whole = s.profile(0, rows);
    const double paper = median(whole);
    const double search = kFrameSearchMm * mm / s.across;
    const int half = std::max(1, int(std::lround((lineWidth / 2 + 0.3 * mm) / s.across)));
    double deepest = 0;
    for (int j = int(std::ceil(s.centre - search)); j <= int(std::floor(s.centre + search)); ++j) {
        if (j - half < 0 || j + half >= cols) continue;
        // The darkest within a line's width either side.
        bool darkest = true;
        for (int k = j - half; k <= j + half && darkest; ++k)
            darkest = k < j ? whole[j] < whole[k] : whole[j] <= whole[k];
        if (!darkest) continue;
        if (const std::optional<Dip> d = dipIn(whole, j - half, j + half, paper)) {
            s.lines.push_back(*d);
            deepest = std::max(deepest, d->depth);
        }
    }
    const double faint = std::max({0.08 * paper, 8.0, 0.4 * deepest});
    std::erase_if(s.lines, [&](const Dip& d) { return d.depth < faint; });
    if (s.lines.empty()) return std::nullopt;
    return s;
}

// The line through the side's pieces near the line chosen, the pieces that stand out dropped;
// residuals gets the others' distances from it, in page px.
std::optional<Line> fitSide(const Side& s, const Dip& line, double lineWidth, const SliceLayout& l,
                            std::vector<double>* residuals) {
    const double mm = l.pxPerMm;
    const double width = (lineWidth / 2 + 0.4 * mm) / s.across;
    const int rows = s.strip.rows;
    const int pieces = std::max(3, int(std::lround(rows / s.pieceLength)));
    std::vector<cv::Point2d> points;  // (along, across) in page px from the origin
    for (int k = 0; k < pieces; ++k) {
        const int r0 = rows * k / pieces, r1 = rows * (k + 1) / pieces;
        if (r1 <= r0) continue;
        const std::vector<float> p = s.profile(r0, r1);
        const std::optional<Dip> d =
            dipIn(p, int(std::floor(line.at - width)), int(std::ceil(line.at + width)), median(p));
        if (!d || d->depth < 0.5 * line.depth) continue;
        points.emplace_back((r0 + r1 - 1) / 2.0 * s.stepAlong, d->at * s.across);
    }
    const size_t needed = std::max<size_t>(3, (pieces + 1) / 2);
    double mean = 0, c0 = 0, c1 = 0;
    std::vector<double> off;
    while (points.size() >= needed) {
        double st = 0, sv = 0, stt = 0, stv = 0;
        for (const cv::Point2d& p : points)
            st += p.x, sv += p.y, stt += p.x * p.x, stv += p.x * p.y;
        const double n = double(points.size());
        mean = st / n;
        const double var = stt / n - mean * mean;
        c1 = var > 0 ? (stv / n - mean * sv / n) / var : 0;
        c0 = sv / n;  // at the mean along
        off.clear();
        std::vector<float> spread;
        for (const cv::Point2d& p : points) {
            off.push_back(p.y - (c0 + c1 * (p.x - mean)));
            spread.push_back(float(std::abs(off.back())));
        }
        const auto worst = std::max_element(spread.begin(), spread.end());
        if (*worst <= std::max(0.1 * mm, 4.5 * median(spread)) || points.size() == needed) break;
        points.erase(points.begin() + (worst - spread.begin()));
    }
    if (points.size() < needed) return std::nullopt;
    residuals->insert(residuals->end(), off.begin(), off.end());
    const cv::Point2d direction = s.along + c1 * s.out;
    return Line{s.origin + mean * s.along + c0 * s.out, direction / cv::norm(direction)};
}

bool framed(const SliceLayout& l) {
    return l.guides.outerLineWidth > 0 ||
           (l.guides.innerLineWidth > 0 && l.innerWidth > 0 && l.innerHeight > 0);
}

}  // namespace

CellFit placeCell(const cv::Mat& grey, const SliceLayout& l, const SliceLayout::Cell& cell,
                  const PageFit& page) {
    CellFit fit{page};
    if (!framed(l)) return fit;
    const bool outer = l.guides.outerLineWidth > 0;
    const QRectF frame = outer ? cell.frame : l.innerRect(cell).value_or(cell.frame);
    const double lineWidth = outer ? l.guides.outerLineWidth : l.guides.innerLineWidth;
    const std::array<QPointF, 4> corners{frame.topLeft(), frame.topRight(), frame.bottomRight(),
                                         frame.bottomLeft()};
    std::array<Side, 4> sides;
    for (int k = 0; k < 4; ++k) {
        std::optional<Side> side =
            sampleSide(grey, page, l, corners[k], corners[(k + 1) % 4], lineWidth);
        if (!side) return fit;
        sides[k] = std::move(*side);
    }
    // Opposite sides, as the frame's size has them (moved out on one side by what they move in
    // on the other) and alike in darkness: a frame's two sides are one printed line, whereas a
    // neighbour's line and the inner frame's may lie as far apart as the frame's.
    std::array<Dip, 4> chosen;
    for (int k : {0, 1}) {
        const Side &a = sides[k], &b = sides[k + 2];
        const double leeway =
            kSizeLeewayMm * l.pxPerMm + 0.01 * (k == 0 ? frame.height() : frame.width());
        double best = 1e9;
        for (const Dip& x : a.lines) {
            for (const Dip& y : b.lines) {
                const double grown = std::abs(a.outwards(x) + b.outwards(y));
                const double unlike = std::abs(std::log(x.depth / y.depth));
                if (grown > leeway || unlike > std::log(kLikeDepth)) continue;
                const double cost = grown / leeway + unlike;
                if (cost >= best) continue;
                best = cost;
                chosen[k] = x;
                chosen[k + 2] = y;
            }
        }
        if (best == 1e9) return fit;
    }
    const auto [lightest, darkest] = std::minmax_element(
        chosen.begin(), chosen.end(), [](const Dip& x, const Dip& y) { return x.depth < y.depth; });
    if (darkest->depth > kLikeDepth * lightest->depth) return fit;
    std::array<Line, 4> lines;
    std::vector<double> residuals;
    for (int k = 0; k < 4; ++k) {
        const std::optional<Line> line = fitSide(sides[k], chosen[k], lineWidth, l, &residuals);
        if (!line) return fit;
        lines[k] = *line;
    }
    std::array<cv::Point2f, 4> printed, found;
    double offset = 0;
    for (int k = 0; k < 4; ++k) {
        // Corner k is where the side ending there meets the side starting there.
        const std::optional<cv::Point2d> at = intersect(lines[(k + 3) % 4], lines[k]);
        if (!at) return fit;
        printed[k] = cv::Point2f(float(corners[k].x()), float(corners[k].y()));
        found[k] = cv::Point2f(*at);
        offset = std::max(offset, cv::norm(*at - cv::Point2d(corners[k].x(), corners[k].y())));
    }
    // The page's map, preceded by the cell's own correction on the page.
    fit.pageToScan =
        page.pageToScan * cv::Matx33d(cv::getPerspectiveTransform(printed.data(), found.data()));
    double sum = 0;
    for (double r : residuals) sum += r * r;
    fit.residualMm = std::sqrt(sum / double(residuals.size())) / l.pxPerMm;
    fit.offsetMm = offset / l.pxPerMm;
    fit.found = true;
    return fit;
}

namespace {

// How far, in mm, a placed cell's frame lies from where map puts it.
double strayMm(const CellFit& cell, const QRectF& frame, const PageFit& map, double pxPerMm) {
    double farthest = 0;
    for (const QPointF& p :
         {frame.topLeft(), frame.topRight(), frame.bottomRight(), frame.bottomLeft()})
        farthest = std::max(farthest, cv::norm(cell.map(p) - map.map(p)));
    return farthest / map.scale / pxPerMm;
}

double distance(const QPointF& a, const QPointF& b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

}  // namespace

Result<PagePlacement> placeCells(const cv::Mat& grey, const SliceLayout& l, int page,
                                 const PageFit& fit) {
    PagePlacement out;
    const int first = l.firstCellOfPage.at(page - 1), count = l.firstCellOfPage.at(page) - first;
    const auto frame = [&](int i) -> const QRectF& { return l.cells.at(first + i).frame; };
    for (int i = 0; i < count; ++i) out.cells.append(CellFit{fit});
    // Nothing printed to place cells by: the marks are all there is.
    if (!framed(l)) return out;

    // The marks' map is right at the marks and may be wrong by a millimetre or more between
    // them on a sheet that is not flat, where a frame may be taken for its neighbour's. So the
    // cells nearest the marks are placed first, and every other one is looked for where its
    // nearest placed neighbour's own map puts it.
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    const auto fromMarks = [&](int i) {
        double nearest = 1e9;
        for (const QPointF& mark : l.marks.centres)
            nearest = std::min(nearest, distance(frame(i).center(), mark));
        return nearest;
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return fromMarks(a) < fromMarks(b); });
    std::vector<bool> placed(count);
    for (int i : order) {
        const double near = 2 * std::max(frame(i).width(), frame(i).height());
        int guide = -1;
        for (int j = 0; j < count; ++j) {
            const double d = distance(frame(i).center(), frame(j).center());
            if (placed[j] && d <= near &&
                (guide < 0 || d < distance(frame(i).center(), frame(guide).center())))
                guide = j;
        }
        const PageFit& predicted = guide >= 0 ? out.cells[guide] : fit;
        CellFit cell = placeCell(grey, l, l.cells.at(first + i), predicted);
        // A neighbour's map is right to a fraction of a millimetre here: farther is another line.
        if (cell.found && guide >= 0 && cell.offsetMm > kStrayMm) cell = CellFit{fit};
        out.cells[i] = cell;
        placed[i] = cell.found;
    }

    // A flat sheet, as the frames found show it, lets the marks' map cut the cells whose frame
    // is hidden.
    int found = 0;
    double farthest = 0;
    for (int i = 0; i < count; ++i) {
        if (!placed[i]) continue;
        ++found;
        farthest = std::max(farthest, strayMm(out.cells[i], frame(i), fit, l.pxPerMm));
    }
    const bool marksHold = 2 * found >= count && farthest <= kPageMapHoldsMm;
    int misplaced = 0;
    double sum = 0;
    for (CellFit& cell : out.cells) {
        if (!cell.found && marksHold) cell.residualMm = farthest;
        if ((!cell.found && !marksHold) || cell.residualMm > kMaxCellErrorMm) ++misplaced;
        sum += cell.residualMm * cell.residualMm;
    }
    if (misplaced)
        return Failure{QStringLiteral("第 %1 页有 %2 个格子的框线找不到或偏离超过 %3 mm，"
                                      "可能是照片变形太大；请重新扫描或拍摄得更正")
                           .arg(page)
                           .arg(misplaced)
                           .arg(kMaxCellErrorMm)};
    if (count > 0) out.residualMm = std::sqrt(sum / count);
    return out;
}
