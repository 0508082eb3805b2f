#include "CellCleaner.h"

namespace font {

CellPrint cellPrint(const manifest::Guides&, cv::Size) {
    return {};
}

CleanCell cleanCell(const cv::Mat& grey, const CellPrint&) {
    CleanCell out;
    out.ink = cv::Mat::zeros(grey.size(), CV_8U);
    return out;
}

cv::Mat sauvolaInk(const cv::Mat& grey, int, double) {
    return cv::Mat::zeros(grey.size(), CV_8U);
}

}  // namespace font
