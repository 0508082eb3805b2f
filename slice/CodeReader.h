#pragma once

#include "PageCode.h"
#include "PageFit.h"

#include <opencv2/core.hpp>

#include <optional>

// Reads the page code where layout.json puts it on the page, as fit maps the page.
std::optional<wire::PageCode> readPageCode(const cv::Mat& grey, const SliceLayout& layout,
                                           const PageFit& fit);
