#pragma once

#include "Result.h"

#include <opencv2/core.hpp>

#include <QString>

// One cut cell's image as the slicer wrote it, read whatever the characters of its path.
namespace font {

// Grey, 8 bits; refused when the file cannot be read, is no image or is far larger than a
// cell could be.
Result<cv::Mat> readCellImage(const QString& path);

}  // namespace font
