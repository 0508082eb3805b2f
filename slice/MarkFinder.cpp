#include "MarkFinder.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Discs are looked for in a copy this long: a 4 mm disc is then 10–30 px across whether the
// sheet fills a 600 dpi scan or part of a photo.
constexpr double kWorkingSide = 1600;
// Spots tried at most, the roundest first; a page has four marks among some text.
constexpr size_t kMaxDiscs = 300;
// How far the distances between four discs may differ from the marks' (relative): a photo's
// perspective of a few per cent shortens the far side by twice that.
constexpr double kQuadTolerance = 0.15;
constexpr double kNearMissTolerance = 0.4;
// How far a disc's size may be from what the distance between the marks makes it.
constexpr double kSizeTolerance = 1.6;
constexpr size_t kQuadsKept = 3;

struct Disc {
    cv::Point2d at;  // full resolution
    double d = 0;    // diameter, full resolution
    double roundness = 0;
};

double dist(const cv::Point2d& a, const cv::Point2d& b) {
    return cv::norm(a - b);
}

double cross(const cv::Point2d& a, const cv::Point2d& b) {
    return a.x * b.y - a.y * b.x;
}

// What is darker than the paper around it: the paper's brightness is the image closed over a
// window wider than any mark, so uneven light and a dark table beside the sheet do not count.
cv::Mat darkMask(const cv::Mat& small) {
    cv::Mat paper;
    cv::resize(small, paper, cv::Size(), 0.25, 0.25, cv::INTER_AREA);
    const int r = std::max(2, std::max(paper.cols, paper.rows) / 60);
    cv::morphologyEx(paper, paper, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * r + 1, 2 * r + 1)));
    cv::resize(paper, paper, small.size(), 0, 0, cv::INTER_LINEAR);
    paper.convertTo(paper, CV_8U, 0.6);
    cv::Mat dark;
    cv::compare(small, paper, dark, cv::CMP_LT);
    return dark;
}

std::vector<Disc> findDiscs(const cv::Mat& grey) {
    const double f = std::min(1.0, kWorkingSide / std::max(grey.cols, grey.rows));
    cv::Mat small;
    if (f < 1)
        cv::resize(grey, small, cv::Size(), f, f, cv::INTER_AREA);
    else
        small = grey;
    cv::Mat labels, stats, centroids;
    const int n =
        cv::connectedComponentsWithStats(darkMask(small), labels, stats, centroids, 8, CV_32S);
    const double largest = std::max(small.cols, small.rows) / 15.0;
    std::vector<Disc> discs;
    for (int i = 1; i < n; ++i) {
        const int* s = stats.ptr<int>(i);
        const double w = s[cv::CC_STAT_WIDTH], h = s[cv::CC_STAT_HEIGHT];
        const double area = s[cv::CC_STAT_AREA];
        if (area < 12 || std::max(w, h) > largest || std::max(w, h) > 1.6 * std::min(w, h))
            continue;
        // A disc fills the ellipse its box holds; a square overfills it, a ring or a
        // tilted square underfills it.
        const double fill = area / (CV_PI / 4 * w * h);
        if (fill < 0.78 || fill > 1.2) continue;
        const double* c = centroids.ptr<double>(i);
        // A working pixel's centre is full-resolution (i + 0.5) / f - 0.5.
        discs.push_back({{(c[0] + 0.5) / f - 0.5, (c[1] + 0.5) / f - 0.5},
                         std::sqrt(4 * area / CV_PI) / f,
                         std::abs(fill - 1)});
    }
    if (discs.size() > kMaxDiscs) {
        std::nth_element(discs.begin(), discs.begin() + kMaxDiscs, discs.end(),
                         [](const Disc& a, const Disc& b) { return a.roundness < b.roundness; });
        discs.resize(kMaxDiscs);
    }
    return discs;
}

// The centre of the disc near at, to a fraction of a pixel: the centroid of its darkness
// within its clearance, where nothing else is printed.
cv::Point2d refineDisc(const cv::Mat& grey, cv::Point2d at, double d) {
    const double reach = 0.7 * d;
    const cv::Rect image(0, 0, grey.cols, grey.rows);
    for (int round = 0; round < 3; ++round) {
        const cv::Rect box =
            cv::Rect(
                cv::Point(int(std::floor(at.x - reach)), int(std::floor(at.y - reach))),
                cv::Point(int(std::ceil(at.x + reach)) + 1, int(std::ceil(at.y + reach)) + 1)) &
            image;
        if (box.area() == 0) return at;
        const cv::Mat window = grey(box);
        std::vector<uchar> values(window.begin<uchar>(), window.end<uchar>());
        const auto at90 = values.begin() + values.size() * 9 / 10;
        std::nth_element(values.begin(), at90, values.end());
        const double paper = *at90;
        const double ink = *std::min_element(values.begin(), at90 + 1);
        const double cut = paper - 0.15 * (paper - ink);
        double sum = 0, sx = 0, sy = 0;
        for (int y = 0; y < window.rows; ++y) {
            const uchar* row = window.ptr<uchar>(y);
            const double py = box.y + y;
            for (int x = 0; x < window.cols; ++x) {
                const double px = box.x + x;
                if (row[x] >= cut ||
                    (px - at.x) * (px - at.x) + (py - at.y) * (py - at.y) > reach * reach)
                    continue;
                const double w = cut - row[x];
                sum += w, sx += w * px, sy += w * py;
            }
        }
        if (sum <= 0) return at;
        const cv::Point2d next(sx / sum, sy / sum);
        const bool settled = dist(next, at) < 0.05;
        at = next;
        if (settled) break;
    }
    return at;
}

// The marks' rectangle on the page.
struct Rectangle {
    double width = 0, height = 0, diagonal = 0, diameter = 0;
};

Rectangle marksRectangle(const SliceLayout& l) {
    const auto& c = l.marks.centres;
    Rectangle r;
    r.width = std::hypot(c[1].x() - c[0].x(), c[1].y() - c[0].y());
    r.height = std::hypot(c[3].x() - c[0].x(), c[3].y() - c[0].y());
    r.diagonal = std::hypot(r.width, r.height);
    r.diameter = l.marks.diameter;
    return r;
}

bool similarSize(const Disc& a, const Disc& b) {
    return std::max(a.d, b.d) <= 1.5 * std::min(a.d, b.d);
}

// How far a / b is from expected, as a ratio of ratios (0: exact).
double misfit(double a, double b, double expected) {
    return std::abs(a / b / expected - 1);
}

// Four points in clockwise order in the scan (whose y runs down).
std::array<cv::Point2d, 4> clockwise(std::array<cv::Point2d, 4> p) {
    const cv::Point2d c = (p[0] + p[1] + p[2] + p[3]) / 4;
    std::sort(p.begin(), p.end(), [&](const cv::Point2d& a, const cv::Point2d& b) {
        return std::atan2(a.y - c.y, a.x - c.x) < std::atan2(b.y - c.y, b.x - c.x);
    });
    return p;
}

// How far four points in clockwise order are from the marks' rectangle in shape: the largest
// relative difference of a side or a diagonal, scaled to the diagonals' mean.
double quadMisfit(const std::array<cv::Point2d, 4>& q, const Rectangle& r) {
    const double diag = (dist(q[0], q[2]) + dist(q[1], q[3])) / 2;
    double diagonals =
        std::max(misfit(dist(q[0], q[2]), diag, 1), misfit(dist(q[1], q[3]), diag, 1));
    double best = 1e9;
    for (int start = 0; start < 2; ++start) {
        double worst = diagonals;
        for (int k = 0; k < 4; ++k) {
            const double side = (k + start) % 2 ? r.height : r.width;
            worst = std::max(worst, misfit(dist(q[k], q[(k + 1) % 4]), diag, side / r.diagonal));
        }
        best = std::min(best, worst);
    }
    return best;
}

struct Candidate {
    std::array<int, 4> discs;
    double misfit = 0;
};

struct Found {
    std::vector<Candidate> quads;
    Candidate nearMiss{{-1, -1, -1, -1}, 1e9};
};

// Pairs of discs as far apart as the marks' diagonal, for their size; then two such pairs
// that cross about their middles like the rectangle's diagonals.
Found findQuads(const std::vector<Disc>& discs, const Rectangle& r) {
    struct Pair {
        int a, b;
        cv::Point2d middle;
        double length, angle;
    };
    std::vector<Pair> pairs;
    const double perDiameter = r.diagonal / r.diameter;
    for (int a = 0; a < int(discs.size()); ++a) {
        for (int b = a + 1; b < int(discs.size()); ++b) {
            if (!similarSize(discs[a], discs[b])) continue;
            const double length = dist(discs[a].at, discs[b].at);
            const double expected = (discs[a].d + discs[b].d) / 2 * perDiameter;
            if (length < expected / kSizeTolerance || length > expected * kSizeTolerance) continue;
            const cv::Point2d v = discs[b].at - discs[a].at;
            pairs.push_back({a, b, (discs[a].at + discs[b].at) / 2, length, std::atan2(v.y, v.x)});
        }
    }
    // The acute angle between the rectangle's diagonals.
    const double crossing =
        2 * std::atan(std::min(r.width, r.height) / std::max(r.width, r.height));
    Found found;
    for (size_t i = 0; i < pairs.size(); ++i) {
        const Pair& p = pairs[i];
        for (size_t j = i + 1; j < pairs.size(); ++j) {
            const Pair& q = pairs[j];
            if (q.a == p.a || q.a == p.b || q.b == p.a || q.b == p.b) continue;
            const double mean = (p.length + q.length) / 2;
            if (std::abs(p.length - q.length) > 0.3 * mean ||
                dist(p.middle, q.middle) > 0.15 * mean)
                continue;
            double angle = std::fmod(std::abs(p.angle - q.angle), CV_PI);
            angle = std::min(angle, CV_PI - angle);
            if (std::abs(angle - crossing) > 0.3) continue;
            const std::array<int, 4> ids{p.a, q.a, p.b, q.b};
            std::array<cv::Point2d, 4> at;
            for (int k = 0; k < 4; ++k) at[k] = discs[ids[k]].at;
            at = clockwise(at);
            double size = 0;
            for (int id : ids) size += discs[id].d / 4;
            const double diag = (dist(at[0], at[2]) + dist(at[1], at[3])) / 2;
            if (misfit(diag, size, perDiameter) > kSizeTolerance - 1) continue;
            const double m = quadMisfit(at, r);
            if (m <= kQuadTolerance)
                found.quads.push_back({ids, m});
            else if (m < std::min(found.nearMiss.misfit, kNearMissTolerance))
                found.nearMiss = {ids, m};
        }
    }
    std::sort(found.quads.begin(), found.quads.end(),
              [](const Candidate& a, const Candidate& b) { return a.misfit < b.misfit; });
    if (found.quads.size() > kQuadsKept) found.quads.resize(kQuadsKept);
    return found;
}

// Three discs at a right angle whose arms are the rectangle's sides, for their size.
std::vector<Candidate> findThrees(const std::vector<Disc>& discs, const Rectangle& r) {
    const double longSide = std::max(r.width, r.height), shortSide = std::min(r.width, r.height);
    std::vector<Candidate> found;
    const int n = int(discs.size());
    for (int c = 0; c < n; ++c) {
        std::vector<int> arms;
        for (int a = 0; a < n; ++a) {
            if (a == c || !similarSize(discs[a], discs[c])) continue;
            const double length = dist(discs[a].at, discs[c].at);
            const double size = (discs[a].d + discs[c].d) / 2 / r.diameter;
            if (length > shortSide * size / kSizeTolerance &&
                length < longSide * size * kSizeTolerance)
                arms.push_back(a);
        }
        for (size_t i = 0; i < arms.size(); ++i) {
            for (size_t j = i + 1; j < arms.size(); ++j) {
                int a = arms[i], b = arms[j];
                const cv::Point2d u = discs[a].at - discs[c].at, v = discs[b].at - discs[c].at;
                const double lu = cv::norm(u), lv = cv::norm(v);
                if (std::abs(u.dot(v)) > 0.15 * lu * lv) continue;
                const double m = misfit(std::max(lu, lv), std::min(lu, lv), longSide / shortSide);
                if (m > kQuadTolerance) continue;
                // Clockwise a, c, b, then the missing corner.
                if (cross(discs[c].at - discs[a].at, discs[b].at - discs[c].at) < 0)
                    std::swap(a, b);
                found.push_back({{a, c, b, -1}, m});
            }
        }
    }
    std::sort(found.begin(), found.end(),
              [](const Candidate& x, const Candidate& y) { return x.misfit < y.misfit; });
    if (found.size() > kQuadsKept) found.resize(kQuadsKept);
    return found;
}

QString ratioText(double v) {
    return QString::number(v, 'f', 2);
}

}  // namespace

MarkSets findMarkSets(const cv::Mat& grey, const SliceLayout& l) {
    MarkSets out;
    const std::vector<Disc> discs = findDiscs(grey);
    out.discs = int(discs.size());
    const Rectangle r = marksRectangle(l);
    const auto refined = [&](const Candidate& c) {
        std::array<cv::Point2d, 4> at;
        for (int k = 0; k < 4; ++k) {
            if (c.discs[k] >= 0) {
                const Disc& d = discs[c.discs[k]];
                at[k] = refineDisc(grey, d.at, d.d);
            }
        }
        return at;
    };
    const Found found = findQuads(discs, r);
    for (const Candidate& c : found.quads) out.quads.push_back(clockwise(refined(c)));
    if (!out.quads.empty()) return out;
    for (const Candidate& c : findThrees(discs, r)) {
        std::array<cv::Point2d, 4> at = refined(c);
        at[3] = at[0] + at[2] - at[1];
        out.threes.push_back(at);
    }
    if (found.nearMiss.discs[0] >= 0) {
        const std::array<cv::Point2d, 4> q = clockwise(refined(found.nearMiss));
        const double a = dist(q[0], q[1]) + dist(q[2], q[3]),
                     b = dist(q[1], q[2]) + dist(q[3], q[0]);
        out.nearMiss =
            QStringLiteral(
                "四个像定位标记的圆点围成的四边形与模板页面的长方形相差 %1%"
                "（宽高比约 %2，应为 %3）")
                .arg(int(std::lround(found.nearMiss.misfit * 100)))
                .arg(ratioText(std::min(a, b) / std::max(a, b)),
                     ratioText(std::min(r.width, r.height) / std::max(r.width, r.height)));
    }
    return out;
}
