#pragma once

#include "PageCode.h"
#include "PageFit.h"

#include <opencv2/core.hpp>

#include <optional>

// Reads the page code where layout.json puts it on the page, as fit maps the page.
std::optional<wire::PageCode> readPageCode(const cv::Mat& grey, const SliceLayout& layout,
                                           const PageFit& fit);

// Reads a page code wherever it is in the scan, however turned, with no layout to go by: what
// tells which template and revision a page is before its layout is at hand.
std::optional<wire::PageCode> readPageCodeAnywhere(const cv::Mat& grey);
