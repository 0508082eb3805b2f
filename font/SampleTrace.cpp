#include "SampleTrace.h"

namespace font {

cv::Mat cleanedInk(const Sample&) {
    return {};
}

Glyph traceSample(const Sample& sample, const DraftGlyphsResult&) {
    return Glyph{sample.character, {}};
}

}  // namespace font
