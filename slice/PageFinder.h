#pragma once

#include "PageCode.h"
#include "PageFit.h"
#include "SliceLayout.h"

#include <opencv2/core.hpp>

// A template page in a scan, wherever and however turned it lies: its four registration marks
// found over the whole image, and its page code read, which tells which mark is which corner.
struct FoundPage {
    PageFit fit;
    wire::PageCode code;
};

// Or, in Chinese, what was found instead.
Result<FoundPage> findPage(const cv::Mat& grey, const SliceLayout& layout);
