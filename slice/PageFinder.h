#pragma once

#include "PageCode.h"
#include "PageFit.h"
#include "SliceLayout.h"

#include <QList>

#include <opencv2/core.hpp>

#include <memory>

// A template page in a scan, wherever and however turned it lies: its four registration marks
// found over the whole image, and its page code read, which tells which mark is which corner.
struct FoundPage {
    PageFit fit;
    wire::PageCode code;
};

// Or, in Chinese, what was found instead.
Result<FoundPage> findPage(const cv::Mat& grey, const SliceLayout& layout);

// A page whose layout is not known yet: its code, and, when a layout at hand found it, that
// layout and where the page lies.
struct LocatedPage {
    wire::PageCode code;
    std::shared_ptr<const SliceLayout> foundBy;  // null when read without a layout
    PageFit fit;                                 // when foundBy

    // Whether the fit holds for layout, the page's own: the marks lie alike on every template
    // of a paper size, wherever its code is.
    bool fitHolds(const SliceLayout& layout) const;
};

// Where the layouts at hand put the marks and the code (the cheap way, and the surest at a low
// resolution), else anywhere in the scan. Fails with what the first layout found instead, or
// that no code could be read.
Result<LocatedPage> locatePage(const cv::Mat& grey,
                               const QList<std::shared_ptr<const SliceLayout>>& atHand);
