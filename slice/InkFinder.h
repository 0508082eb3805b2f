#pragma once

#include <opencv2/core.hpp>

#include <QList>

// Tells the writer's ink in the image of one cell from the paper and from what is printed
// there. Lengths are in the image's pixels.
namespace ink {

// A straight printed line: a frame side, a grid or centre line, a reference line.
struct PrintedLine {
    cv::Point2d from, to;
    double width = 0;  // as printed
};

struct CellInk {
    double inkMm2 = 0;  // writing found, printed lines and specks excepted
    bool blank = true;
    // Something is there but does not look like writing (ink only along the edge: a stain,
    // the tip of a neighbour's stroke; or a mere dot of it): a person should look.
    bool doubtful = false;
    // The writing runs into the outer frame, so part of it may lie outside the cell.
    bool clipped = false;
};

// image: grey, the whole cell up to its outer frame, which runs along the image's border
// with the given width; lines: everything else printed inside; pxPerMm: of the image.
CellInk findInk(const cv::Mat& image, double frameWidth, const QList<PrintedLine>& lines,
                double pxPerMm);

// Less writing than this is dust or noise, not a stroke.
constexpr double kMinInkMm2 = 1.0;
// Writing this small is a dot at most: written, but worth a look.
constexpr double kDotMm2 = 2.5;

}  // namespace ink
