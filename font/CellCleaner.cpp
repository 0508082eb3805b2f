#include "CellCleaner.h"

#include "LineBand.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace font {

namespace {

// How far a printed line may lie from where the manifest puts it, and how much wider than
// printed it is taken out: the scanner's blur and the cut's error.
constexpr double kSearchMm = 0.4;
constexpr double kAllowanceMm = 0.15;
// Ink must be at least this much darker than the paper (of 255).
constexpr double kMinContrast = 28;
// Paper whose light varies more than this share of its level is thresholded locally.
constexpr double kUnevenSpread = 0.12;
constexpr double kSauvolaK = 0.2;
constexpr double kSauvolaWindowMm = 4;
// Ink only within this band along the outer frame is a stain or a neighbour's stroke; writing
// reaching this close to the frame is clipped.
constexpr double kEdgeBandMm = 1.2;
constexpr double kClipMm = 0.3;
constexpr double kDefaultPxPerMm = 300 / 25.4;
constexpr double kDefaultFrameMm = 0.35;
constexpr double kPaperWindowMm = 10;
// How much darker than the paper beside it a printed line is at least, looked at every few
// pixels along it.
constexpr int kRidge = 20;
constexpr double kRidgeStep = 3;
// Ink this much darker than a printed line is told from it by its darkness alone.
constexpr int kInkUnderLines = 50;

struct Paper {
    cv::Mat flat;   // the image divided by its paper: paper at 255 whatever the light
    double spread;  // how much the paper's light varies, as a share of its level
};

// The brightest nearby is paper, as long as "nearby" reaches past the widest ink: a blot or
// a heavy stroke must not pass for dark paper. Worked out at an eighth of the resolution,
// since the light changes slowly.
Paper flattened(const cv::Mat& image, double pxPerMm) {
    constexpr int kReduce = 8;
    cv::Mat small, paper;
    cv::resize(image, small,
               cv::Size(std::max(1, image.cols / kReduce), std::max(1, image.rows / kReduce)), 0, 0,
               cv::INTER_AREA);
    const int k = std::max(3, int(std::lround(kPaperWindowMm * pxPerMm / kReduce)) | 1);
    cv::dilate(small, paper, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k, k)));
    cv::blur(paper, paper, cv::Size(k, k));
    double low = 0, high = 0;
    cv::minMaxLoc(paper, &low, &high);
    Paper out;
    out.spread = (high - low) / std::max(1.0, high);
    cv::resize(paper, paper, image.size(), 0, 0, cv::INTER_LINEAR);
    cv::divide(image, paper, out.flat, 255, CV_8U);
    return out;
}

// The line where it is actually printed: moved across itself to where most of it is a thin
// dark ridge, darker than the paper just beside it on both sides. Not merely the darkest
// place: a stroke lying along the line is darker, but it is no ridge of the line's width.
struct Located {
    CellLine line;
    // How dark it is printed: the median along its ridge; -1 where it hardly shows.
    int level = -1;
};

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

using Histogram = std::array<double, 256>;

// The image's histogram, of all its pixels and of those where mask is zero; every other
// pixel of every other row tells the levels as well as all of them do.
std::pair<Histogram, Histogram> histograms(const cv::Mat& img, const cv::Mat& mask) {
    std::array<int, 256> all{}, outside{};
    for (int y = 0; y < img.rows; y += 2) {
        const uchar* v = img.ptr<uchar>(y);
        const uchar* m = mask.ptr<uchar>(y);
        for (int x = 0; x < img.cols; x += 2) {
            ++all[v[x]];
            outside[v[x]] += m[x] == 0;
        }
    }
    std::pair<Histogram, Histogram> out;
    std::copy(all.begin(), all.end(), out.first.begin());
    std::copy(outside.begin(), outside.end(), out.second.begin());
    return out;
}

double otsu(const Histogram& hist) {
    double total = 0, sum = 0;
    for (int i = 0; i < 256; ++i) total += hist[size_t(i)], sum += i * hist[size_t(i)];
    double below = 0, belowSum = 0, best = -1;
    int threshold = 0;
    for (int i = 0; i < 256; ++i) {
        below += hist[size_t(i)];
        belowSum += i * hist[size_t(i)];
        const double above = total - below;
        if (below == 0 || above == 0) continue;
        const double m0 = belowSum / below, m1 = (sum - belowSum) / above;
        const double between = below * above * (m0 - m1) * (m0 - m1);
        if (between > best) best = between, threshold = i;
    }
    return threshold;
}

double median(const Histogram& hist) {
    double total = 0;
    for (double h : hist) total += h;
    double seen = 0;
    for (int i = 0; i < 256; ++i)
        if ((seen += hist[size_t(i)]) > total / 2) return i;
    return 255;
}

}  // namespace

CellPrint cellPrint(const manifest::Guides& guides, cv::Size image) {
    CellPrint out;
    if (guides.cellMm.width() <= 0 || image.width <= 0) {
        out.pxPerMm = kDefaultPxPerMm;
        out.frameWidth = kDefaultFrameMm * out.pxPerMm;
        return out;
    }
    out.pxPerMm = image.width / guides.cellMm.width();
    out.frameWidth = guides.frameWidthMm * out.pxPerMm;
    const auto at = [&out](QPointF mm) {
        return cv::Point2d(mm.x() * out.pxPerMm - 0.5, mm.y() * out.pxPerMm - 0.5);
    };
    for (const manifest::Guide& g : guides.lines)
        out.lines.append({at(g.from), at(g.to), g.widthMm * out.pxPerMm});
    return out;
}

cv::Mat sauvolaInk(const cv::Mat& grey, int window, double k) {
    cv::Mat f, mean, square;
    grey.convertTo(f, CV_32F);
    const cv::Size w(window, window);
    cv::boxFilter(f, mean, CV_32F, w, cv::Point(-1, -1), true, cv::BORDER_REFLECT);
    cv::sqrBoxFilter(f, square, CV_32F, w, cv::Point(-1, -1), true, cv::BORDER_REFLECT);
    cv::Mat deviation = square - mean.mul(mean);
    cv::max(deviation, 0, deviation);
    cv::sqrt(deviation, deviation);
    // threshold = mean · (1 + k (sd / R − 1)), R the largest deviation of 8-bit grey.
    cv::Mat threshold = mean.mul(deviation * (k / 128) + (1 - k));
    cv::Mat ink;
    cv::compare(f, threshold, ink, cv::CMP_LT);
    return ink;
}

CleanCell cleanCell(const cv::Mat& grey, const CellPrint& print) {
    CleanCell out;
    if (grey.empty()) return out;
    const double pxPerMm = print.pxPerMm > 0 ? print.pxPerMm : kDefaultPxPerMm;
    const Paper paper = flattened(grey, pxPerMm);
    const cv::Mat& flat = paper.flat;

    // What is printed: the frame along the border and the lines, each where it really is.
    const double allowance = kAllowanceMm * pxPerMm;
    const auto halfBand = [allowance](const CellLine& l) { return l.width / 2 + allowance; };
    QList<CellLine> lines;
    QList<int> levels;
    for (const CellLine& l : print.lines) {
        const Located found = located(flat, l, halfBand(l), pxPerMm);
        lines.append(found.line);
        levels.append(found.level);
    }
    const int border = std::max(1, int(std::lround(print.frameWidth / 2 + allowance)) + 1);
    // How many lines' bands cover each pixel: where two cross, neither line alone can tell
    // a stroke through the crossing.
    cv::Mat covered = cv::Mat::zeros(flat.size(), CV_8U);
    double widest = 0;
    for (int i = 0; i < lines.size(); ++i) {
        LineBand(lines[i], halfBand(lines[i])).count(covered);
        widest = std::max(widest, halfBand(lines[i]));
    }
    cv::Mat printed = covered > 0, crossings = covered > 1;
    cv::rectangle(printed, cv::Rect(0, 0, flat.cols, flat.rows), cv::Scalar(255), 2 * border);

    // Ink against this cell's own paper, its printed lines left out of the count.
    const auto [all, unprinted] = histograms(flat, printed);
    const double floor = median(all) - kMinContrast;
    const double threshold = std::min(otsu(unprinted), floor);
    cv::Mat ink;
    cv::threshold(flat, ink, threshold, 255, cv::THRESH_BINARY_INV);
    out.unevenLight = paper.spread > kUnevenSpread;
    if (out.unevenLight) {
        // Where the flattening leaves the light uneven, locally darker is ink too; inside a
        // wide patch of ink, where Sauvola sees no contrast, the global threshold holds.
        const int window = std::max(3, int(std::lround(kSauvolaWindowMm * pxPerMm)) | 1);
        cv::Mat local = sauvolaInk(flat, window, kSauvolaK), dark;
        cv::threshold(flat, dark, floor, 255, cv::THRESH_BINARY_INV);
        cv::bitwise_and(local, dark, local);
        cv::bitwise_or(ink, local, ink);
    }

    // The printed lines out, then back in where a stroke crosses or lies along one. Each line
    // judges by the ink around it as the lines before it left it; a second round lets the
    // first lines see what the later ones put back where they cross.
    // Where a line is printed clearly lighter than the ink, its darkness tells too.
    cv::Mat written;
    cv::bitwise_not(printed, written);
    cv::bitwise_and(written, ink, written);
    const int inkLevel = cv::countNonZero(written) > 0 ? int(cv::mean(flat, written)[0]) : 0;
    QList<int> inkBelow;
    for (int level : levels) {
        inkBelow.append(level < 0                           ? int(threshold)
                        : level - inkLevel > kInkUnderLines ? (level + inkLevel) / 2
                                                            : 0);
    }
    ink.setTo(0, printed);
    for (int i = 0; i < lines.size(); ++i)
        LineBand(lines[i], halfBand(lines[i])).rejoin(ink, flat, inkBelow[i], crossings);
    // Where lines cross, a stroke through the crossing leaves a hole the size of the crossing
    // with ink all round it: closed, around each crossing that has ink near it.
    const int k = 2 * int(std::ceil(widest)) + 5;
    const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k, k));
    const cv::Rect whole(0, 0, ink.cols, ink.rows);
    for (int i = 0; i < lines.size(); ++i)
        for (int j = i + 1; j < lines.size(); ++j) {
            const std::optional<cv::Point2d> at = crossing(lines[i], lines[j], widest);
            if (!at) continue;
            const int reach = int(std::ceil(widest)) + k;
            const cv::Rect around = cv::Rect(cvFloor(at->x) - reach, cvFloor(at->y) - reach,
                                             2 * reach + 1, 2 * reach + 1) &
                                    whole;
            if (around.empty() || cv::countNonZero(ink(around)) == 0) continue;
            cv::Mat closed;
            cv::morphologyEx(ink(around), closed, cv::MORPH_CLOSE, square);
            cv::Mat hole = ink(around);
            closed.copyTo(hole, crossings(around));
        }
    ink(cv::Rect(0, 0, ink.cols, border)).setTo(0);
    ink(cv::Rect(0, ink.rows - border, ink.cols, border)).setTo(0);
    ink(cv::Rect(0, 0, border, ink.rows)).setTo(0);
    ink(cv::Rect(ink.cols - border, 0, border, ink.rows)).setTo(0);

    // Parts of ink: noise and stains along the frame go, dots go unless they lie beside a
    // stroke.
    // Kept from cell to cell: a label image is large enough to cost a fresh mapping each time.
    thread_local cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
    const double mm2 = 1 / (pxPerMm * pxPerMm);
    const int band = int(std::lround(kEdgeBandMm * pxPerMm)) + border;
    const cv::Rect middle(band, band, std::max(0, ink.cols - 2 * band),
                          std::max(0, ink.rows - 2 * band));
    const int touch = border + std::max(1, int(std::lround(kClipMm * pxPerMm)));
    enum Kind : uchar { Gone, Stroke, Dot };
    std::vector<uchar> kind(size_t(n), Gone);
    const auto boxOf = [](int i) {
        return cv::Rect(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                        stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
    };
    bool anyStroke = false;
    for (int i = 1; i < n; ++i) {
        const double area = stats.at<int>(i, cv::CC_STAT_AREA) * mm2;
        if (area < kNoiseMm2 || (boxOf(i) & middle).empty()) continue;
        kind[i] = area >= kDotMm2 ? Stroke : Dot;
        anyStroke = anyStroke || kind[i] == Stroke;
    }
    if (anyStroke) {
        const int near = int(std::lround(kNearMm * pxPerMm));
        const cv::Rect whole(0, 0, ink.cols, ink.rows);
        for (int i = 1; i < n; ++i) {
            if (kind[i] != Dot) continue;
            const cv::Rect box = boxOf(i);
            const cv::Rect around =
                cv::Rect(box.x - near, box.y - near, box.width + 2 * near, box.height + 2 * near) &
                whole;
            bool beside = false;
            for (int y = around.y; y < around.br().y && !beside; ++y) {
                const int* row = labels.ptr<int>(y);
                for (int x = around.x; x < around.br().x; ++x)
                    if (kind[size_t(row[x])] == Stroke) {
                        beside = true;
                        break;
                    }
            }
            if (beside)
                out.dotNearStroke = true;
            else
                kind[i] = Gone;
        }
    } else {
        // Nothing but dots: what was written is a dot at most, and worth a look.
        for (int i = 1; i < n; ++i)
            if (kind[i] == Dot) out.dotNearStroke = true;
    }

    for (int i = 1; i < n; ++i) {
        if (kind[i] == Gone) continue;
        ++out.parts;
        const cv::Rect box = boxOf(i);
        if (box.x <= touch || box.y <= touch || box.br().x >= ink.cols - touch ||
            box.br().y >= ink.rows - touch)
            out.clipped = true;
    }
    // What goes is small: cleared part by part, within its own box.
    cv::Mat part;
    for (int i = 1; i < n; ++i) {
        if (kind[size_t(i)] != Gone) continue;
        const cv::Rect box = boxOf(i);
        cv::compare(labels(box), i, part, cv::CMP_EQ);
        ink(box).setTo(0, part);
    }
    out.ink = ink;
    return out;
}

}  // namespace font
