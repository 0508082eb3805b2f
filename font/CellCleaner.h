#pragma once

#include "Manifest.h"

#include <opencv2/core.hpp>

#include <QList>

// From the grey image of one cell to the writer's ink alone: the paper flattened, the ink
// thresholded, the printed frame and guides taken out with the strokes that cross them kept,
// and dust dropped.
namespace font {

// A line printed in the cell, in the image's pixels (pixel centres at whole numbers).
struct CellLine {
    cv::Point2d from, to;
    double width = 0;
};

// What is printed in one cell's image.
struct CellPrint {
    double pxPerMm = 0;
    double frameWidth = 0;  // the outer frame, along the image's border
    QList<CellLine> lines;  // the inner frame's sides, grid, centre and reference lines
};

// The manifest's guides (mm from the cell's top left) in the pixels of an image of that cell.
// Without guides (an older manifest), a 300 dpi scan with a thin outer frame and nothing else.
CellPrint cellPrint(const manifest::Guides& guides, cv::Size image);

struct CleanCell {
    cv::Mat ink;  // CV_8U, 255 = ink, the image's size
    // A small dot kept beside the strokes: a real 丶, or dust that happens to lie close.
    bool dotNearStroke = false;
    bool unevenLight = false;  // the paper's light varied enough to threshold locally
    bool clipped = false;      // ink runs into the band along the outer frame
    int parts = 0;             // separate pieces of ink kept
};

CleanCell cleanCell(const cv::Mat& grey, const CellPrint& print);

// Sauvola's local threshold: ink where a pixel is darker than mean · (1 + k (sd / 128 − 1)) of
// the window around it. window: odd, in pixels.
cv::Mat sauvolaInk(const cv::Mat& grey, int window, double k);

// Parts of ink smaller than this are noise wherever they are.
constexpr double kNoiseMm2 = 0.1;
// Parts smaller than this are dots: dust away from the strokes, a possible 丶 beside them.
constexpr double kDotMm2 = 1.5;
// How close to the strokes a dot must lie to be kept.
constexpr double kNearMm = 2.5;

}  // namespace font
