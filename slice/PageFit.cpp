#include "PageFit.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

cv::Point2d PageFit::map(const QPointF& p) const {
    const cv::Vec3d q = pageToScan * cv::Vec3d(p.x(), p.y(), 1);
    return {q[0] / q[2], q[1] / q[2]};
}

cv::Matx33d PageFit::outputToScan(const QPointF& origin, double s) const {
    // Output (u, v) is the page point origin + ((u, v) + 0.5) / s.
    const cv::Matx33d outputToPage(1 / s, 0, origin.x() + 0.5 / s,  //
                                   0, 1 / s, origin.y() + 0.5 / s,  //
                                   0, 0, 1);
    return pageToScan * outputToPage;
}

int PageFit::quarterTurns() const {
    // Where the page's x axis points in the scan, at the page's origin (the scan's y runs down,
    // so a positive angle is clockwise).
    const cv::Point2d along = map(QPointF(1, 0)) - map(QPointF(0, 0));
    const int turns = int(std::lround(std::atan2(along.y, along.x) / (CV_PI / 2)));
    return (turns % 4 + 4) % 4;
}

PageFit fitPage(const SliceLayout& l, const std::array<cv::Point2d, 4>& found) {
    std::array<cv::Point2f, 4> page, scan;
    for (int i = 0; i < 4; ++i) {
        page[i] = cv::Point2f(float(l.marks.centres[i].x()), float(l.marks.centres[i].y()));
        scan[i] = cv::Point2f(float(found[i].x), float(found[i].y));
    }
    PageFit fit;
    fit.pageToScan = cv::Matx33d(cv::getPerspectiveTransform(page.data(), scan.data()));
    // The mean resolution over the sheet: the area the marks enclose, in the scan and on the page.
    const auto area = [](const std::array<cv::Point2f, 4>& q) {
        return std::abs(cv::contourArea(std::vector<cv::Point2f>(q.begin(), q.end())));
    };
    fit.scale = std::sqrt(area(scan) / area(page));
    return fit;
}
