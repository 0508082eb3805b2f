#pragma once

#include "CellCleaner.h"

#include <opencv2/core.hpp>

// The pieces of ink left in a cell once the printed lines are out: which are writing.
namespace font {

// Clears from ink what is noise, what lies only along the outer frame (a stain, the tip of a
// neighbour's stroke) and dots away from the strokes; keeps dots beside strokes and flags
// them. Tells out the parts kept and whether any runs into the frame's band (border: its
// width in pixels).
void keepWriting(cv::Mat& ink, double pxPerMm, int border, CleanCell& out);

}  // namespace font
