#include "CellCleaner.h"

#include "InkParts.h"
#include "PrintedLines.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace font {

namespace {

// Ink must be at least this much darker than the paper (of 255).
constexpr double kMinContrast = 28;
// Paper whose light varies more than this share of its level is thresholded locally.
constexpr double kUnevenSpread = 0.12;
constexpr double kSauvolaK = 0.2;
constexpr double kSauvolaWindowMm = 4;
constexpr double kDefaultPxPerMm = 300 / 25.4;
constexpr double kDefaultFrameMm = 0.35, kDefaultGuideMm = 0.26;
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

CellPrint cellPrint(const manifest::Guides& guides, cv::Size image, const QRectF& inner) {
    CellPrint out;
    if (guides.cellMm.width() <= 0 || image.width <= 0) {
        out.pxPerMm = kDefaultPxPerMm;
        out.frameWidth = kDefaultFrameMm * out.pxPerMm;
        if (inner.width() > 1 && inner.height() > 1) {
            // Pixel edges to pixel centres.
            const cv::Point2d a(inner.left() - 0.5, inner.top() - 0.5),
                b(inner.right() - 0.5, inner.bottom() - 0.5);
            const double w = kDefaultGuideMm * out.pxPerMm;
            out.lines = {
                {a, {b.x, a.y}, w}, {{b.x, a.y}, b, w}, {b, {a.x, b.y}, w}, {{a.x, b.y}, a, w}};
        }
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
    // Grey of 8 bits, large enough to hold a frame: anything else has nothing to clean.
    if (grey.type() != CV_8UC1 || grey.cols < 16 || grey.rows < 16) return out;
    const double pxPerMm = print.pxPerMm > 0 ? print.pxPerMm : kDefaultPxPerMm;
    const Paper paper = flattened(grey, pxPerMm);
    const cv::Mat& flat = paper.flat;
    const PrintedLines printed = findPrinted(flat, print, pxPerMm);

    // Ink against this cell's own paper, its printed lines left out of the count.
    const auto [all, unprinted] = histograms(flat, printed.printed);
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

    takeOutPrinted(printed, flat, threshold, ink);
    keepWriting(ink, pxPerMm, printed.border, out);
    out.ink = ink;
    return out;
}

}  // namespace font
