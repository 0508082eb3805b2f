#include "InkParts.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

namespace font {

namespace {

// Ink only within this band along the outer frame is a stain or a neighbour's stroke; writing
// reaching this close to the frame is clipped.
constexpr double kEdgeBandMm = 1.2;
constexpr double kClipMm = 0.3;

}  // namespace

void keepWriting(cv::Mat& ink, double pxPerMm, int border, CleanCell& out) {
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
    const cv::Rect whole(0, 0, ink.cols, ink.rows);
    bool anyStroke = false;
    for (int i = 1; i < n; ++i) {
        const double area = stats.at<int>(i, cv::CC_STAT_AREA) * mm2;
        if (area < kNoiseMm2 || (boxOf(i) & middle).empty()) continue;
        kind[i] = area >= kDotMm2 ? Stroke : Dot;
        anyStroke = anyStroke || kind[i] == Stroke;
    }
    if (anyStroke) {
        const int near = int(std::lround(kNearMm * pxPerMm));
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
}

}  // namespace font
