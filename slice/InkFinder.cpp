#include "InkFinder.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace ink {

namespace {

// How far a printed line may lie from where the fit puts it, and how much wider than printed
// it is masked: the scanner's blur and the placement's error.
constexpr double kSearchMm = 0.5;
constexpr double kAllowanceMm = 0.12;
// Ink must be at least this much darker than the paper (of 255), whatever the lines are.
constexpr double kMinContrast = 28;
// Ink within this distance of the outer frame, and nowhere else, is no writing.
constexpr double kEdgeBandMm = 1.2;
constexpr double kSpeckMm2 = 0.25;

// The image divided by its own paper: light falling off across a photo, or a grey sheet,
// leaves the paper at 255 and the ink as dark against it as it is.
cv::Mat flattened(const cv::Mat& image, double pxPerMm) {
    // The brightest nearby, a stroke's width away, is paper; worked out at a quarter of the
    // resolution, since the light changes slowly.
    cv::Mat small, paper;
    cv::resize(image, small, cv::Size(std::max(1, image.cols / 4), std::max(1, image.rows / 4)), 0,
               0, cv::INTER_AREA);
    const int k = std::max(3, int(std::lround(pxPerMm)) | 1);  // 4 mm at a quarter
    cv::dilate(small, paper, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k, k)));
    cv::blur(paper, paper, cv::Size(k, k));
    cv::resize(paper, paper, image.size(), 0, 0, cv::INTER_LINEAR);
    cv::Mat out;
    cv::divide(image, paper, out, 255, CV_8U);
    return out;
}

double meanAlong(const cv::Mat& img, cv::Point2d a, cv::Point2d b) {
    const double length = cv::norm(b - a);
    const int n = std::max(2, int(length));
    double sum = 0;
    int count = 0;
    for (int i = 0; i <= n; ++i) {
        const cv::Point2d p = a + (b - a) * (double(i) / n);
        const int x = int(std::lround(p.x)), y = int(std::lround(p.y));
        if (x < 0 || y < 0 || x >= img.cols || y >= img.rows) continue;
        sum += img.at<uchar>(y, x);
        ++count;
    }
    return count ? sum / count : 255;
}

// The line where it is actually printed: moved across itself to where the image is darkest.
PrintedLine located(const cv::Mat& img, const PrintedLine& line, double pxPerMm) {
    const cv::Point2d d = line.to - line.from;
    const double length = cv::norm(d);
    if (length < 1) return line;
    const cv::Point2d normal(-d.y / length, d.x / length);
    const int reach = int(std::ceil(kSearchMm * pxPerMm));
    double best = 256;
    PrintedLine found = line;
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

double percentile(std::vector<uchar> values, double q) {
    if (values.empty()) return 255;
    const auto at = values.begin() + qsizetype(q * double(values.size() - 1));
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

}  // namespace

CellInk findInk(const cv::Mat& image, double frameWidth, const QList<PrintedLine>& lines,
                double pxPerMm) {
    CellInk out;
    if (image.empty()) return out;
    const cv::Mat flat = flattened(image, pxPerMm);

    // What is printed: the frame along the border and the lines, each where it really is.
    cv::Mat printed = cv::Mat::zeros(flat.size(), CV_8U);
    const double allowance = kAllowanceMm * pxPerMm;
    const int border = std::max(1, int(std::lround(frameWidth / 2 + allowance)));
    cv::rectangle(printed, cv::Rect(0, 0, flat.cols, flat.rows), cv::Scalar(255), 2 * border);
    for (const PrintedLine& given : lines) {
        const PrintedLine l = located(flat, given, pxPerMm);
        const int w = std::max(1, int(std::lround(l.width + 2 * allowance)));
        cv::line(printed, l.from, l.to, cv::Scalar(255), w);
    }

    // Ink against this cell's own paper and its own printed lines: a light pencil or pink ink
    // on red lines is still far from the paper, while the paper's grain is not.
    std::vector<uchar> lineValues;
    for (int y = 0; y < flat.rows; ++y)
        for (int x = 0; x < flat.cols; ++x)
            if (printed.at<uchar>(y, x)) lineValues.push_back(flat.at<uchar>(y, x));
    const double lineLevel = percentile(std::move(lineValues), 0.2);
    const double paper =
        percentile(std::vector<uchar>(flat.begin<uchar>(), flat.end<uchar>()), 0.5);
    const double threshold = paper - std::max(kMinContrast, 0.3 * (paper - lineLevel));
    cv::Mat ink;
    cv::threshold(flat, ink, threshold, 255, cv::THRESH_BINARY_INV);
    ink.setTo(0, printed);

    // Parts of ink: specks go; what keeps away from the edge is writing.
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
    const double mm2 = 1 / (pxPerMm * pxPerMm);
    const int band = int(std::lround(kEdgeBandMm * pxPerMm)) + border;
    const cv::Rect inner(band, band, flat.cols - 2 * band, flat.rows - 2 * band);
    const int touch = border + std::max(1, int(std::lround(0.3 * pxPerMm)));
    double writing = 0, edge = 0;
    for (int i = 1; i < n; ++i) {
        const double area = stats.at<int>(i, cv::CC_STAT_AREA) * mm2;
        if (area < kSpeckMm2) continue;
        const cv::Rect box(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                           stats.at<int>(i, cv::CC_STAT_WIDTH),
                           stats.at<int>(i, cv::CC_STAT_HEIGHT));
        if ((box & inner).empty()) {
            edge += area;
            continue;
        }
        writing += area;
        if (box.x <= touch || box.y <= touch || box.br().x >= flat.cols - touch ||
            box.br().y >= flat.rows - touch)
            out.clipped = true;
    }
    out.inkMm2 = writing;
    out.blank = writing < kMinInkMm2;
    if (out.blank) out.clipped = false;
    out.doubtful = (out.blank && edge >= kMinInkMm2) || (!out.blank && writing < kDotMm2);
    return out;
}

}  // namespace ink
