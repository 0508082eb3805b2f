#include "LineBand.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace font {

namespace {

// The steepest slant, from the line, at which a stroke is still joined across: its two
// sides' runs may lie this far apart along the line.
constexpr double kMinCrossingDegrees = 25;

bool inside(const cv::Mat& m, cv::Point p) {
    return p.x >= 0 && p.y >= 0 && p.x < m.cols && p.y < m.rows;
}

using Run = std::pair<int, int>;  // first and last step, both included

std::vector<Run> runsOf(const std::vector<bool>& on) {
    std::vector<Run> runs;
    for (int i = 0; i < int(on.size()); ++i) {
        if (!on[size_t(i)]) continue;
        if (!runs.empty() && runs.back().second == i - 1)
            runs.back().second = i;
        else
            runs.push_back({i, i});
    }
    return runs;
}

}  // namespace

LineBand::LineBand(const CellLine& line, double halfWidth) : m_half(halfWidth) {
    const cv::Point2d d = line.to - line.from;
    const double length = cv::norm(d);
    if (length < 1) return;
    m_along = d / length;
    // The band runs on past the line's ends as far as it is wide: where a frame's sides
    // meet, its corner is square.
    m_from = line.from - m_along * halfWidth;
    m_length = length + 2 * halfWidth;
    m_normal = cv::Point2d(-m_along.y, m_along.x);
    // Half-pixel steps leave no pixel of a slanted band out; a straight one needs whole ones.
    const bool straight = std::abs(m_along.x) < 1e-9 || std::abs(m_along.y) < 1e-9;
    m_step = straight ? 1 : 0.5;
    m_steps = int(std::ceil(m_length / m_step));
    m_across = std::max(1, int(std::ceil(2 * m_half / m_step)));
}

cv::Point LineBand::pixel(int i, double offset) const {
    const cv::Point2d p =
        m_from + m_along * (m_length * i / std::max(1, m_steps)) + m_normal * offset;
    return cv::Point(int(std::lround(p.x)), int(std::lround(p.y)));
}

// Ink two pixels deep just beyond the band, on side -1 or +1: one pixel of a neighbouring
// line's blurred edge is no stroke.
bool LineBand::inkBeyond(const cv::Mat& ink, int i, int side) const {
    for (double depth : {m_half + 1, m_half + 2}) {
        const cv::Point p = pixel(i, side * depth);
        if (!inside(ink, p) || !ink.ptr<uchar>(p.y)[p.x]) return false;
    }
    return true;
}

void LineBand::fill(cv::Mat& mask, uchar value) const {
    for (int i = 0; i <= m_steps; ++i)
        for (int k = 0; k <= m_across; ++k) {
            const cv::Point p = pixel(i, m_half * (2.0 * k / m_across - 1));
            if (inside(mask, p)) mask.ptr<uchar>(p.y)[p.x] = value;
        }
}

void LineBand::rejoin(cv::Mat& ink) const {
    if (m_steps < 0) return;
    std::vector<bool> before(size_t(m_steps) + 1), after(size_t(m_steps) + 1);
    for (int i = 0; i <= m_steps; ++i) {
        before[size_t(i)] = inkBeyond(ink, i, -1);
        after[size_t(i)] = inkBeyond(ink, i, 1);
    }
    fill(ink, 0);
    // A stroke crossing at a slant meets the far side this many steps further along.
    const double slant = std::tan((90 - kMinCrossingDegrees) * CV_PI / 180);
    const int reach = int(std::ceil((2 * m_half + 4) * slant / m_step));
    const std::vector<Run> a = runsOf(before), b = runsOf(after);
    // Each run is joined to the nearest run across from it within reach, when that one's
    // nearest is it too: a dot beside a stroke, both on the line, stays apart from it.
    const auto distance = [](const Run& x, const Run& y) {
        return std::abs((x.first + x.second) - (y.first + y.second));
    };
    const auto nearest = [&](const Run& r, const std::vector<Run>& others) {
        int best = -1;
        for (int j = 0; j < int(others.size()); ++j) {
            const Run& o = others[size_t(j)];
            if (r.first - reach > o.second || o.first - reach > r.second) continue;
            if (best < 0 || distance(r, o) < distance(r, others[size_t(best)])) best = j;
        }
        return best;
    };
    for (int i = 0; i < int(a.size()); ++i) {
        const int j = nearest(a[size_t(i)], b);
        if (j < 0 || nearest(b[size_t(j)], a) != i) continue;
        const Run& ra = a[size_t(i)];
        const Run& rb = b[size_t(j)];
        for (int k = 0; k <= m_across; ++k) {
            const double f = double(k) / m_across, offset = m_half * (2 * f - 1);
            const int lo = int(std::lround(ra.first + (rb.first - ra.first) * f));
            const int hi = int(std::lround(ra.second + (rb.second - ra.second) * f));
            for (int t = lo; t <= hi; ++t) {
                const cv::Point p = pixel(t, offset);
                if (inside(ink, p)) ink.ptr<uchar>(p.y)[p.x] = 255;
            }
        }
    }
}

}  // namespace font
