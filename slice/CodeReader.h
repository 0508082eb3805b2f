#pragma once

#include "PageCode.h"
#include "PageFit.h"

#include <opencv2/core.hpp>

#include <optional>

// Reads the page code where layout.json puts it. A sheet turned by 180° puts it on the
// opposite side; then fit is turned over to match.
std::optional<wire::PageCode> readPageCode(const cv::Mat& grey, const SliceLayout& layout,
                                           PageFit* fit);
