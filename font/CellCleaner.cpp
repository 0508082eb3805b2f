#include "CellCleaner.h"

#include "LineBand.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace font {

namespace {

// How far a printed line may lie from where the manifest puts it, and how much wider than
// printed it is taken out: the scanner's blur and the cut's error.
constexpr double kSearchMm = 0.5;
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

double meanAlong(const cv::Mat& img, cv::Point2d a, cv::Point2d b) {
    const int n = std::max(2, int(cv::norm(b - a)));
    double sum = 0;
    int count = 0;
    for (int i = 0; i <= n; ++i) {
        const cv::Point2d p = a + (b - a) * (double(i) / n);
        const int x = int(std::lround(p.x)), y = int(std::lround(p.y));
        if (x < 0 || y < 0 || x >= img.cols || y >= img.rows) continue;
        sum += img.ptr<uchar>(y)[x];
        ++count;
    }
    return count ? sum / count : 255;
}

// The line where it is actually printed: moved across itself to where the image is darkest.
CellLine located(const cv::Mat& img, const CellLine& line, double pxPerMm) {
    const cv::Point2d d = line.to - line.from;
    const double length = cv::norm(d);
    if (length < 1) return line;
    const cv::Point2d normal(-d.y / length, d.x / length);
    const int reach = int(std::ceil(kSearchMm * pxPerMm));
    double best = 256;
    CellLine found = line;
    for (int o = -reach; o <= reach; ++o) {
        const cv::Point2d shift = normal * double(o);
        const double v = meanAlong(img, line.from + shift, line.to + shift);
        if (v < best) {
            best = v;
            found = {line.from + shift, line.to + shift, line.width};
        }
    }
    return found;
}

// Otsu's threshold over the pixels where mask is zero.
double otsu(const cv::Mat& img, const cv::Mat& mask) {
    std::array<double, 256> hist{};
    for (int y = 0; y < img.rows; ++y) {
        const uchar* v = img.ptr<uchar>(y);
        const uchar* m = mask.ptr<uchar>(y);
        for (int x = 0; x < img.cols; ++x)
            if (!m[x]) ++hist[v[x]];
    }
    double total = 0, sum = 0;
    for (int i = 0; i < 256; ++i) total += hist[i], sum += i * hist[i];
    double below = 0, belowSum = 0, best = -1;
    int threshold = 0;
    for (int i = 0; i < 256; ++i) {
        below += hist[i];
        belowSum += i * hist[i];
        const double above = total - below;
        if (below == 0 || above == 0) continue;
        const double m0 = belowSum / below, m1 = (sum - belowSum) / above;
        const double between = below * above * (m0 - m1) * (m0 - m1);
        if (between > best) best = between, threshold = i;
    }
    return threshold;
}

double median(const cv::Mat& img) {
    std::array<int, 256> hist{};
    for (int y = 0; y < img.rows; ++y) {
        const uchar* v = img.ptr<uchar>(y);
        for (int x = 0; x < img.cols; ++x) ++hist[v[x]];
    }
    const qint64 half = qint64(img.total()) / 2;
    qint64 seen = 0;
    for (int i = 0; i < 256; ++i)
        if ((seen += hist[i]) > half) return i;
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
    out.ink = cv::Mat::zeros(grey.size(), CV_8U);
    if (grey.empty()) return out;
    const double pxPerMm = print.pxPerMm > 0 ? print.pxPerMm : kDefaultPxPerMm;
    const Paper paper = flattened(grey, pxPerMm);
    const cv::Mat& flat = paper.flat;

    // What is printed: the frame along the border and the lines, each where it really is.
    const double allowance = kAllowanceMm * pxPerMm;
    QList<CellLine> lines;
    for (const CellLine& l : print.lines) lines.append(located(flat, l, pxPerMm));
    const int border = std::max(1, int(std::lround(print.frameWidth / 2 + allowance)) + 1);
    const auto halfBand = [allowance](const CellLine& l) { return l.width / 2 + allowance; };
    // How many lines' bands cover each pixel: where two cross, neither line alone can tell
    // a stroke through the crossing.
    cv::Mat covered = cv::Mat::zeros(flat.size(), CV_8U);
    double widest = 0;
    for (const CellLine& l : lines) {
        cv::Mat band = cv::Mat::zeros(flat.size(), CV_8U);
        LineBand(l, halfBand(l)).fill(band, 1);
        covered += band;
        widest = std::max(widest, halfBand(l));
    }
    cv::Mat printed = covered > 0, crossings = covered > 1;
    cv::rectangle(printed, cv::Rect(0, 0, flat.cols, flat.rows), cv::Scalar(255), 2 * border);

    // Ink against this cell's own paper, its printed lines left out of the count.
    const double paperLevel = median(flat);
    const double floor = paperLevel - kMinContrast;
    cv::Mat ink;
    cv::threshold(flat, ink, std::min(otsu(flat, printed), floor), 255, cv::THRESH_BINARY_INV);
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
    ink.setTo(0, printed);
    for (int pass = 0; pass < 2; ++pass)
        for (const CellLine& l : lines) LineBand(l, halfBand(l)).rejoin(ink);
    // Where lines cross, a stroke through the crossing leaves a hole the size of the crossing
    // with ink all round it: closed.
    if (cv::countNonZero(crossings) > 0) {
        const int k = 2 * int(std::ceil(widest)) + 5;
        cv::Mat closed;
        cv::morphologyEx(ink, closed, cv::MORPH_CLOSE,
                         cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(k, k)));
        closed.copyTo(ink, crossings);
    }
    ink(cv::Rect(0, 0, ink.cols, border)).setTo(0);
    ink(cv::Rect(0, ink.rows - border, ink.cols, border)).setTo(0);
    ink(cv::Rect(0, 0, border, ink.rows)).setTo(0);
    ink(cv::Rect(ink.cols - border, 0, border, ink.rows)).setTo(0);

    // Parts of ink: noise and stains along the frame go, dots go unless they lie beside a
    // stroke.
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
    const double mm2 = 1 / (pxPerMm * pxPerMm);
    const int band = int(std::lround(kEdgeBandMm * pxPerMm)) + border;
    const cv::Rect middle(band, band, std::max(0, ink.cols - 2 * band),
                          std::max(0, ink.rows - 2 * band));
    const int touch = border + std::max(1, int(std::lround(kClipMm * pxPerMm)));
    enum Kind : uchar { Gone, Stroke, Dot };
    std::vector<uchar> kind(size_t(n), Gone);
    const auto boxOf = [&stats](int i) {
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
    for (int y = 0; y < ink.rows; ++y) {
        const int* l = labels.ptr<int>(y);
        uchar* o = out.ink.ptr<uchar>(y);
        for (int x = 0; x < ink.cols; ++x) o[x] = kind[size_t(l[x])] != Gone ? 255 : 0;
    }
    return out;
}

}  // namespace font
