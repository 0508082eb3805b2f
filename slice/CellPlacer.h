#pragma once

#include "PageFit.h"
#include "SliceLayout.h"

#include <opencv2/core.hpp>

#include <QList>

// Where one cell lies in a scan: the page's map corrected by the cell's own printed frame,
// found near where the page's map puts it. A sheet that is not flat (a photo, a curled page,
// a lens's bend) moves each cell a little differently from what the four marks tell.
struct CellFit : PageFit {
    bool found = false;     // the frame's four sides were found
    double offsetMm = 0;    // the farthest a frame corner was from where the page's map put it
    double residualMm = 0;  // how far, root mean square, the frame's sides were found from the
                            // fitted frame
};

// A frame is looked for this far either side of where the page's map puts it.
constexpr double kFrameSearchMm = 1.5;
// A cell is cut only where it is known to within this.
constexpr double kMaxCellErrorMm = 0.5;

// The cell's frame (the outer one; the inner one when there is no outer line) looked for
// within kFrameSearchMm of where page puts it. Not found: page's own map.
CellFit placeCell(const cv::Mat& grey, const SliceLayout& layout, const SliceLayout::Cell& cell,
                  const PageFit& page);

// Every cell of a page, in order, each placed by its frame; and the page's residual, the
// cells' root mean square.
struct PagePlacement {
    QList<CellFit> cells;
    double residualMm = 0;
};
// Refused, in Chinese, when a cell cannot be placed to within kMaxCellErrorMm: its frame is
// not found where the others do not show the page's map to hold, or does not fit.
Result<PagePlacement> placeCells(const cv::Mat& grey, const SliceLayout& layout, int page,
                                 const PageFit& fit);
