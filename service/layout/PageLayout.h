#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

#include "LayoutLimits.h"
#include "Result.h"
#include "protocol/LayoutRules.h"

struct TemplateParams;

// Where every block of a template goes. All lengths in px, 72 to the inch.
//
// A block is the cell's outer frame plus its hint strip on the TipPosTag side, hintDepth deep.
// Blocks go row by row from the grid's origin, PaddingX and PaddingY apart. How deep the strip
// is, where the grid starts and how many columns a row holds follow the rules of the template's
// layout version (see LayoutRules.h).
struct PageLayout {
    double pageWidth = 0, pageHeight = 0;
    QRectF content;
    QPointF origin;  // the top-left corner of the first block
    double blockWidth = 0, blockHeight = 0;
    int columns = 0, rows = 0;
    qint64 cellCount = 0;  // characters × WriteCount
    int pageCount = 0;

    int cellsPerPage() const { return columns * rows; }
    // Index within a page, row-major.
    QRectF frameRect(int indexOnPage) const;
    QRectF hintRect(int indexOnPage) const;
    // Where the hint text is drawn: its middle, on the central baseline for Original layouts, on
    // the alphabetic one otherwise.
    QPointF hintAnchor(int indexOnPage) const;
    // The box beside the hint text where the writer confirms the glyph.
    QRectF confirmBox(int indexOnPage) const;
    // What the hint text and its confirm box cover.
    QRectF hintInk(int indexOnPage) const;
    // The bottom edge of the lowest row of a full page, hint strips included.
    double gridBottom() const { return origin.y() + rows * blockHeight + (rows - 1) * paddingY; }
    // Cells on page n (0-based): all but possibly the last page are full.
    int cellsOnPage(int page) const;

    double widthOut = 0, heightOut = 0, tipSize = 0, paddingX = 0, paddingY = 0;
    int tipPos = 0;
    LayoutRules rules;
    double hintDepth = 0;
    double tipOffsetX = 0, tipOffsetY = 0;
    bool confirmVisible = false;
    double confirmOffset = 0;
    // Framed layouts: the hint text's glyph box around its anchor, and where the
    // anchor sits from the frame's edge (across the strip) and the frame's centre (along it).
    QRectF hintGlyphs;
    double hintAcross = 0, hintAlong = 0;
};

// The limits are the layout file's too: the slicer refuses a file beyond them.
using wire::kMaxCellsPerPage;
using wire::kMaxTemplateCells;
using wire::kMaxTemplatePages;

// What Framed layouts leave between the hint text and the outer frame's stroke.
constexpr double kHintClearance = 1.5;

// Lays out cellCount (> 0) cells on at least one page. Refuses, with the reason, a page that
// holds no block, more than kMaxCellsPerPage blocks a page and a template of more than
// kMaxTemplateCells cells or kMaxTemplatePages pages. Expects validated parameters.
Result<PageLayout> planLayout(const TemplateParams& p, qint64 cellCount);

// The paper size of the tags, landscape already swapped.
void paperSize(qint64 sizeTag, qint64 directionTag, double* width, double* height);
