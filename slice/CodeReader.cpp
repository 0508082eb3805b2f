#include "CodeReader.h"

#include <opencv2/imgproc.hpp>

#include <ZXing/ReadBarcode.h>

#include <algorithm>

namespace {

std::optional<wire::PageCode> decode(const cv::Mat& image, ZXing::DecodeHints hints) {
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    for (const ZXing::Binarizer binarizer :
         {ZXing::Binarizer::LocalAverage, ZXing::Binarizer::GlobalHistogram}) {
        hints.setBinarizer(binarizer);
        const ZXing::Result r =
            ZXing::ReadBarcode(ZXing::ImageView(image.data, image.cols, image.rows,
                                                ZXing::ImageFormat::Lum, int(image.step)),
                               hints);
        if (r.isValid()) {
            const std::vector<uint8_t>& bytes = r.bytes();
            return wire::parsePageCode(
                QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
        }
    }
    return std::nullopt;
}

}  // namespace

// The code with its quiet zone and some leeway, straightened and enlarged to a few pixels a
// module: the decoder then sees a clean upright symbol at any scan resolution and skew.
std::optional<wire::PageCode> readPageCode(const cv::Mat& grey, const SliceLayout& l,
                                           const PageFit& fit) {
    constexpr double pixelsPerModule = 6;
    // A photo's lens bend may put the code this far from where the marks put it.
    constexpr double kCodeLeewayMm = 3;
    const double quiet = 4 * l.marks.moduleSize + kCodeLeewayMm * l.pxPerMm;
    const QRectF area = l.marks.code.adjusted(-quiet, -quiet, quiet, quiet);
    const double s = pixelsPerModule / l.marks.moduleSize;  // output pixels per page px
    const cv::Size size(int(std::ceil(area.width() * s)), int(std::ceil(area.height() * s)));
    cv::Mat patch;
    cv::warpPerspective(grey, patch, fit.outputToScan(area.topLeft(), s), size,
                        cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT,
                        cv::Scalar(255));
    return decode(patch, {});
}

std::optional<wire::PageCode> readPageCodeAnywhere(const cv::Mat& grey) {
    // A scan finer than A3 at 300 dpi is read at about that: a module of 0.4 mm stays over
    // 3 px, and a 600 dpi page costs little more than one at 300.
    constexpr double kLongestSide = 5000;
    const double f = kLongestSide / std::max(grey.cols, grey.rows);
    if (f >= 1) return decode(grey, {});
    cv::Mat smaller;
    cv::resize(grey, smaller, cv::Size(), f, f, cv::INTER_AREA);
    return decode(smaller, {});
}
