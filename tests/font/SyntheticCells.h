#pragma once

// Cells as the slicer cuts them, drawn here: a 300 dpi image of one cell up to its outer
// frame, with a dark inner frame, a dashed Tian grid and a reference line, and strokes of a
// 1.2 mm brush; blurred, noised and, if asked, unevenly lit like a scan. What was written is
// kept apart, to compare the cleaned ink with.
#include "CutFolders.h"
#include "Manifest.h"
#include "Outline.h"

#include <opencv2/core.hpp>

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

namespace cells {

struct Cell {
    cv::Mat grey;
    cv::Mat written;  // 255 where ink was drawn that cleaning must keep
    manifest::Guides guides;
    QRectF inner;  // the inner frame in the image's pixels
    double pxPerMm = 0;

    font::Sample sample() const;  // without a file: for the per-cell steps
};

class Canvas {
public:
    explicit Canvas(double cellMm = 40, double dpi = 300);

    // Positions in mm from the cell's top left. kept: whether cleaning must keep it.
    Canvas& stroke(QPointF from, QPointF to, double widthMm = 1.2, bool kept = true);
    Canvas& dot(QPointF centre, double diameterMm, bool kept = true);
    // A character in a Kai font, its em this much of the inner frame, moved by offsetMm.
    Canvas& kai(char32_t character, double emShare = 0.8, QPointF offsetMm = {});

    // lightGradient: light falling off to the bottom right by this share of the paper.
    Cell scan(double lightGradient = 0, double noise = 4, unsigned seed = 1) const;

    double cellMm() const { return m_cellMm; }
    double pxPerMm() const { return m_pxPerMm; }

private:
    cv::Point2d px(QPointF mm) const;

    double m_cellMm, m_pxPerMm;
    cv::Mat m_ink, m_kept;  // coverage, 0-255
};

// The share of what was written that the ink covers, and the share of the ink that lies on
// what was written; a pixel's leeway either way for the edges' anti-aliasing.
struct Overlap {
    double recall = 0, precision = 0;
};
Overlap overlap(const cv::Mat& ink, const cv::Mat& written);

// Separate pieces of ink.
int parts(const cv::Mat& ink);

// A cut folder as the slicer leaves one, of cells drawn here: dir/manifest.json and
// dir/U+4E00/U+4E00_1.png for each cell.
struct WrittenCell {
    char32_t character = 0;
    int repeat = 1;
    Cell cell;
    bool blank = false;  // as the slicer would have found
};
bool writeCutFolder(const QString& dir, const QList<WrittenCell>& cells);

// Contours drawn back into an image, 255 inside: font point (x, y) lands on pixel
// ((x - origin.x) · scale, (origin.y − y) · scale).
cv::Mat rasterised(const QList<font::Contour>& contours, cv::Size size, double scale,
                   QPointF origin, Qt::FillRule rule = Qt::WindingFill);

// Where the traced ink's middle lies: the mean of its box's centre and its centre of mass.
QPointF visualCentre(const cv::Mat& ink);

}  // namespace cells
