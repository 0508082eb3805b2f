#pragma once

#include "CellCleaner.h"

#include <opencv2/core.hpp>

#include <QList>

// What is printed in a cell, found in its flattened image and taken out of its ink.
namespace font {

struct PrintedLines {
    QList<CellLine> lines;  // where each is actually printed, as wide as its band
    // How dark each is printed: the median along its ridge; -1 where it hardly shows.
    QList<int> levels;
    cv::Mat printed;    // 255 on every line's band and the outer frame's
    cv::Mat crossings;  // 255 where two lines' bands overlap
    double widest = 0;  // the widest band's half width
    int border = 1;     // the outer frame's band along the image's border
};

// flat: the cell's image divided by its paper.
PrintedLines findPrinted(const cv::Mat& flat, const CellPrint& print, double pxPerMm);

// Clears the printed lines and the frame from ink, keeping the strokes that cross them or
// lie along them (LineBand::rejoin) and closing the holes where lines cross. threshold: the
// level below which flat counts as ink.
void takeOutPrinted(const PrintedLines& p, const cv::Mat& flat, double threshold, cv::Mat& ink);

}  // namespace font
