#include "Tracer.h"

namespace font {

QList<Contour> traceInk(const cv::Mat&, const PixelToFont&) {
    return {};
}

double signedArea(const Contour&) {
    return 0;
}

Contour reversed(const Contour& contour) {
    return contour;
}

}  // namespace font
