#pragma once

#include "CutFolders.h"
#include "DraftGlyphs.h"
#include "Outline.h"

#include <opencv2/core.hpp>

// One sample at a time, for a window that shows every sample of a character beside its
// outline: cheap, one cell each.
namespace font {

// The sample's ink after cleaning (CV_8U, 255 = ink, the image's size); empty when its image
// cannot be read.
cv::Mat cleanedInk(const Sample& sample);

// The sample traced and placed as draftGlyphs() would place it, with the writer's scale of
// the result; no contours when its image cannot be read or holds no ink.
Glyph traceSample(const Sample& sample, const DraftGlyphsResult& result);

}  // namespace font
