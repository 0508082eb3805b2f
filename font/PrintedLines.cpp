#include "PrintedLines.h"

#include "LineBand.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace font {

namespace {

// How far a printed line may lie from where the manifest puts it, and how much wider than
// printed it is taken out: the scanner's blur and the cut's error.
constexpr double kSearchMm = 0.4;
constexpr double kAllowanceMm = 0.15;
// How much darker than the paper beside it a printed line is at least, looked at every few
// pixels along it.
constexpr int kRidge = 20;
constexpr double kRidgeStep = 3;
// Ink this much darker than a printed line is told from it by its darkness alone.
constexpr int kInkUnderLines = 50;

struct Located {
    CellLine line;
    int level = -1;
};

// The line where it is actually printed: moved across itself to where most of it is a thin
// dark ridge, darker than the paper just beside it on both sides. Not merely the darkest
// place: a stroke lying along the line is darker, but it is no ridge of the line's width.
Located located(const cv::Mat& flat, const CellLine& line, double halfBand, double pxPerMm) {
    const cv::Point2d d = line.to - line.from;
    const double length = cv::norm(d);
    if (length < 1) return {line};
    const cv::Point2d along = d / length, normal(-along.y, along.x);
    const int reach = int(std::ceil(kSearchMm * pxPerMm));
    const double beside = halfBand + 2;
    const auto at = [&flat](cv::Point2d p) {
        const int x = cvFloor(p.x + 0.5), y = cvFloor(p.y + 0.5);
        return x < 0 || y < 0 || x >= flat.cols || y >= flat.rows ? 255 : flat.ptr<uchar>(y)[x];
    };
    std::vector<int> ridge(size_t(2 * reach + 1), 0);
    for (int o = -reach; o <= reach; ++o)
        for (double t = 0; t <= length; t += kRidgeStep) {
            const cv::Point2d c = line.from + along * t + normal * double(o);
            if (at(c) + kRidge < std::min(at(c - normal * beside), at(c + normal * beside)))
                ++ridge[size_t(o + reach)];
        }
    // The ridge is a few pixels wide: its middle is where the line is.
    const int best = *std::max_element(ridge.begin(), ridge.end());
    // A tenth of its length is stray ink, not the line.
    if (best * 10 < int(length / kRidgeStep)) return {line};
    const size_t peak = size_t(std::max_element(ridge.begin(), ridge.end()) - ridge.begin());
    size_t first = peak, last = peak;
    while (first > 0 && ridge[first - 1] * 5 >= best * 4) --first;
    while (last + 1 < ridge.size() && ridge[last + 1] * 5 >= best * 4) ++last;
    const cv::Point2d shift = normal * ((double(first) + double(last)) / 2 - reach);
    Located out{{line.from + shift, line.to + shift, line.width}};
    std::vector<uchar> levels;
    for (double t = 0; t <= length; t += kRidgeStep) {
        const cv::Point2d c = out.line.from + along * t;
        const uchar v = at(c);
        if (v + kRidge < std::min(at(c - normal * beside), at(c + normal * beside)))
            levels.push_back(v);
    }
    if (levels.empty()) return {line};
    const auto mid = levels.begin() + qsizetype(levels.size() / 2);
    std::nth_element(levels.begin(), mid, levels.end());
    out.level = *mid;
    return out;
}

// Where two lines, each run on by reach past its ends, cross; nothing when they do not.
std::optional<cv::Point2d> crossing(const CellLine& a, const CellLine& b, double reach) {
    const cv::Point2d da = a.to - a.from, db = b.to - b.from;
    const double cross = da.x * db.y - da.y * db.x;
    const double la = cv::norm(da), lb = cv::norm(db);
    if (std::abs(cross) < 1e-9 * la * lb || la < 1 || lb < 1) return std::nullopt;
    const cv::Point2d w = b.from - a.from;
    const double t = (w.x * db.y - w.y * db.x) / cross, u = (w.x * da.y - w.y * da.x) / cross;
    const double ra = reach / la, rb = reach / lb;
    if (t < -ra || t > 1 + ra || u < -rb || u > 1 + rb) return std::nullopt;
    return a.from + da * t;
}

}  // namespace

PrintedLines findPrinted(const cv::Mat& flat, const CellPrint& print, double pxPerMm) {
    PrintedLines p;
    const double allowance = kAllowanceMm * pxPerMm;
    for (const CellLine& l : print.lines) {
        const Located found = located(flat, l, l.width / 2 + allowance, pxPerMm);
        p.lines.append({found.line.from, found.line.to, found.line.width + 2 * allowance});
        p.levels.append(found.level);
        p.widest = std::max(p.widest, l.width / 2 + allowance);
    }
    p.border = std::max(1, int(std::lround(print.frameWidth / 2 + allowance)) + 1);
    // How many lines' bands cover each pixel: where two cross, neither line alone can tell
    // a stroke through the crossing.
    cv::Mat covered = cv::Mat::zeros(flat.size(), CV_8U);
    for (const CellLine& l : p.lines) LineBand(l, l.width / 2).count(covered);
    p.printed = covered > 0;
    p.crossings = covered > 1;
    cv::rectangle(p.printed, cv::Rect(0, 0, flat.cols, flat.rows), cv::Scalar(255), 2 * p.border);
    return p;
}

void takeOutPrinted(const PrintedLines& p, const cv::Mat& flat, double threshold, cv::Mat& ink) {
    // Where a line is printed clearly lighter than the ink, its darkness tells too; one too
    // light to show leaves only ink in its band.
    cv::Mat written;
    cv::bitwise_not(p.printed, written);
    cv::bitwise_and(written, ink, written);
    const int inkLevel = cv::countNonZero(written) > 0 ? int(cv::mean(flat, written)[0]) : 0;
    ink.setTo(0, p.printed);
    // Each line judges by the ink around it as the lines before it left it.
    for (int i = 0; i < p.lines.size(); ++i) {
        const int level = p.levels[i];
        const int inkBelow = level < 0                           ? int(threshold)
                             : level - inkLevel > kInkUnderLines ? (level + inkLevel) / 2
                                                                 : 0;
        LineBand(p.lines[i], p.lines[i].width / 2).rejoin(ink, flat, inkBelow, p.crossings);
    }

    // Where lines cross, a stroke through the crossing leaves a hole the size of the crossing
    // with ink all round it: closed, around each crossing that has ink near it.
    const int k = 2 * int(std::ceil(p.widest)) + 5;
    const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k, k));
    const cv::Rect whole(0, 0, ink.cols, ink.rows);
    const int reach = int(std::ceil(p.widest)) + k;
    for (int i = 0; i < p.lines.size(); ++i)
        for (int j = i + 1; j < p.lines.size(); ++j) {
            const std::optional<cv::Point2d> at = crossing(p.lines[i], p.lines[j], p.widest);
            if (!at) continue;
            const cv::Rect around = cv::Rect(cvFloor(at->x) - reach, cvFloor(at->y) - reach,
                                             2 * reach + 1, 2 * reach + 1) &
                                    whole;
            if (around.empty() || cv::countNonZero(ink(around)) == 0) continue;
            cv::Mat closed;
            cv::morphologyEx(ink(around), closed, cv::MORPH_CLOSE, square);
            cv::Mat hole = ink(around);
            closed.copyTo(hole, p.crossings(around));
        }

    // The outer frame: nothing beyond it to join a stroke to.
    const int b = std::min({p.border, ink.cols / 2, ink.rows / 2});
    ink(cv::Rect(0, 0, ink.cols, b)).setTo(0);
    ink(cv::Rect(0, ink.rows - b, ink.cols, b)).setTo(0);
    ink(cv::Rect(0, 0, b, ink.rows)).setTo(0);
    ink(cv::Rect(ink.cols - b, 0, b, ink.rows)).setTo(0);
}

}  // namespace font
