#pragma once

#include <QRectF>
#include <QString>

#include "LayoutLimits.h"
#include "Result.h"

struct TemplateParams;

// Where every block of a template goes. All lengths in px, 72 to the inch.
//
// A block is the cell's outer frame plus its hint area on the TipPosTag side, TipSize deep
// (the hint text is TipSize high, so the strip holds exactly one line of it). Blocks start at
// the content box's top-left corner and go row by row, PaddingX and PaddingY apart.
struct PageLayout {
    double pageWidth = 0, pageHeight = 0;
    QRectF content;
    double blockWidth = 0, blockHeight = 0;
    int columns = 0, rows = 0;
    qint64 cellCount = 0;  // characters × WriteCount
    int pageCount = 0;

    int cellsPerPage() const { return columns * rows; }
    // Index within a page, row-major.
    QRectF frameRect(int indexOnPage) const;
    QRectF hintRect(int indexOnPage) const;
    // The bottom edge of the lowest row of a full page, hint strips included.
    double gridBottom() const { return content.top() + rows * blockHeight + (rows - 1) * paddingY; }
    // Cells on page n (0-based): all but possibly the last page are full.
    int cellsOnPage(int page) const;

    double widthOut = 0, heightOut = 0, tipSize = 0, paddingX = 0, paddingY = 0;
    int tipPos = 0;
};

// The limits are the layout file's too: the slicer refuses a file beyond them.
using wire::kMaxCellsPerPage;
using wire::kMaxTemplateCells;
using wire::kMaxTemplatePages;

// Lays out cellCount (> 0) cells on at least one page. Refuses, with the reason, a page that
// holds no block, more than kMaxCellsPerPage blocks a page and a template of more than
// kMaxTemplateCells cells or kMaxTemplatePages pages. Expects validated parameters.
Result<PageLayout> planLayout(const TemplateParams& p, qint64 cellCount);

// The paper size of the tags, landscape already swapped.
void paperSize(qint64 sizeTag, qint64 directionTag, double* width, double* height);
