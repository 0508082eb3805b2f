#pragma once

#include "Result.h"

#include <QString>

#include <opencv2/core.hpp>

#include <memory>

// One scan file, its pages read one at a time in grey, so that a long PDF takes no more memory
// than its largest page: a PNG or JPEG (one page), every page of a TIFF, every page of a PDF
// rendered at the resolution of the image it holds. Only a regular file is read (a FIFO or a
// device is refused without waiting on it), and a page is refused by the size it declares,
// before it is decoded or rendered. Failures are Chinese texts, without the file's name.
class ScanSource {
public:
    // A3 at 1200 dpi is 140 million pixels.
    static constexpr qint64 kMaxPixels = 200'000'000;
    // PNG and JPEG files are read whole before they are decoded.
    static constexpr qint64 kMaxImageBytes = 1ll << 30;
    static constexpr qint64 kMaxPages = 10000;
    // A PDF page whose image gives no resolution (a page drawn, not scanned) is rendered so.
    static constexpr double kFallbackDpi = 300;

    static Result<std::unique_ptr<ScanSource>> open(const QString& path);
    ~ScanSource();

    int pageCount() const;
    // Page index (0-based), decoded or rendered now.
    Result<cv::Mat> page(int index);
    // The resolution a PDF's page is rendered at; 0 for an image.
    double renderDpi(int index) const;

    struct Impl;

private:
    explicit ScanSource(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

// "超过 2 亿像素的上限": the limit as a message says it.
QString pixelLimitText();
