#include "PageFit.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

constexpr const char* kCornerNames[] = {"左上", "右上", "右下", "左下"};

// The disc of diameter d (scan pixels) nearest to expected inside window, if any.
std::optional<cv::Point2d> findDisc(const cv::Mat& grey, const cv::Rect& window,
                                    const cv::Point2d& expected, double d) {
    cv::Mat binary;
    cv::threshold(grey(window), binary, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(binary, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    const double area = CV_PI * d * d / 4;
    std::optional<cv::Point2d> best;
    double bestDistance = 0;
    for (const auto& contour : contours) {
        const double a = cv::contourArea(contour);
        if (a < 0.4 * area || a > 2.0 * area) continue;
        const double perimeter = cv::arcLength(contour, true);
        // A disc: round (a square scores 0.785) and filling its enclosing circle (a square
        // fills 0.64 of it).
        if (4 * CV_PI * a / (perimeter * perimeter) < 0.75) continue;
        cv::Point2f centre;
        float radius = 0;
        cv::minEnclosingCircle(contour, centre, radius);
        if (a / (CV_PI * radius * radius) < 0.75) continue;
        const cv::Moments m = cv::moments(contour);
        const cv::Point2d at(window.x + m.m10 / m.m00, window.y + m.m01 / m.m00);
        const double distance = cv::norm(at - expected);
        if (!best || distance < bestDistance) {
            best = at;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace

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

bool PageFit::upsideDown() const {
    return pageToScan(0, 0) < 0;
}

PageFit PageFit::turned(double w, double h) const {
    // x' = w - x, y' = h - y, then the upright map.
    PageFit t = *this;
    t.pageToScan = pageToScan * cv::Matx33d(-1, 0, w, 0, -1, h, 0, 0, 1);
    return t;
}

Result<std::array<cv::Point2d, 4>> findMarks(const cv::Mat& grey, const SliceLayout& l) {
    // The scan shows the sheet, so its size gives the resolution near enough to know how big
    // a mark is and where to look for it.
    const double scale = std::min(grey.cols / l.pageWidth, grey.rows / l.pageHeight);
    // A 5° skew moves a corner of A4 some 16 mm; the sheet may also sit a little off.
    const double reach = 30 * l.pxPerMm * scale;
    const cv::Rect image(0, 0, grey.cols, grey.rows);
    std::array<cv::Point2d, 4> found;
    for (int i = 0; i < 4; ++i) {
        const QPointF mark = l.marks.centres[i];
        const cv::Point2d expected(mark.x() * scale, mark.y() * scale);
        // Expected relative to the image's own corner, so extra border on one side does not
        // move the other marks' windows.
        const cv::Point2d at(
            i == 1 || i == 2 ? grey.cols - (l.pageWidth - mark.x()) * scale : expected.x,
            i >= 2 ? grey.rows - (l.pageHeight - mark.y()) * scale : expected.y);
        const cv::Rect window = cv::Rect(cv::Point(int(at.x - reach), int(at.y - reach)),
                                         cv::Point(int(at.x + reach), int(at.y + reach))) &
                                image;
        const std::optional<cv::Point2d> disc =
            window.area() > 0 ? findDisc(grey, window, at, l.marks.diameter * scale) : std::nullopt;
        if (!disc)
            return Failure{
                QStringLiteral("找不到%1角的定位标记").arg(QString::fromUtf8(kCornerNames[i]))};
        found[i] = *disc;
    }
    return found;
}

PageFit fitPage(const SliceLayout& l, const std::array<cv::Point2d, 4>& found) {
    // Least squares for x' = a x + b y + c and y' = d x + e y + f.
    cv::Mat A = cv::Mat::zeros(8, 6, CV_64F), b(8, 1, CV_64F);
    for (int i = 0; i < 4; ++i) {
        const double x = l.marks.centres[i].x(), y = l.marks.centres[i].y();
        double* r0 = A.ptr<double>(2 * i);
        double* r1 = A.ptr<double>(2 * i + 1);
        r0[0] = x, r0[1] = y, r0[2] = 1;
        r1[3] = x, r1[4] = y, r1[5] = 1;
        b.at<double>(2 * i) = found[i].x;
        b.at<double>(2 * i + 1) = found[i].y;
    }
    cv::Mat p;
    cv::solve(A, b, p, cv::DECOMP_SVD);
    PageFit fit;
    for (int k = 0; k < 6; ++k) fit.pageToScan(k / 3, k % 3) = p.at<double>(k);
    const cv::Matx33d& a = fit.pageToScan;
    fit.scale = std::sqrt(std::abs(a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0)));
    double sum = 0;
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d e = fit.map(l.marks.centres[i]) - found[i];
        sum += e.dot(e);
    }
    fit.residualMm = std::sqrt(sum / 4) / fit.scale / l.pxPerMm;
    return fit;
}
