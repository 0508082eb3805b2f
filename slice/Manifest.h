#pragma once

#include "Result.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <optional>

// DIR/manifest.json: what a folder of cut cells holds, for the summary, a later run into the
// same folder and the font step. The slicer writes it, and everything reads it, through here.
//
// A folder holds the cells of one template, of any of its revisions: each page and cell names
// the revision it was printed from. The head is the revision the folder got first; a manifest
// written before revisions were recorded per page holds that revision only, and reads so.
// Cells of the head revision are named "U+4E00/U+4E00_2.png" (the second time 一 is written);
// cells of any other revision carry it, "U+4E00/U+4E00_2.r1A2B3C4D.png", since every revision
// writes the same characters again.
namespace manifest {

// A line printed inside every cell of a page, besides the outer frame: a side of the inner
// frame, a grid, centre or reference line. In mm from the cell's top left corner.
struct Guide {
    QPointF from, to;
    double widthMm = 0;

    friend bool operator==(const Guide&, const Guide&) = default;
};

// What is printed in the cells of a page, so that the font step can take it out of the ink.
// Empty (no cell size) in a manifest written before it was recorded.
struct Guides {
    QSizeF cellMm;  // the outer frame, edge to edge
    double frameWidthMm = 0;
    QList<Guide> lines;

    friend bool operator==(const Guides&, const Guides&) = default;
};

struct Page {
    int page = 0;  // 1-based
    QString scan;  // the scan's absolute path
    double residualMm = 0;
    bool turned = false;  // the sheet lay upside down
    int scanPage = 0;     // which page of a scan of several (PDF, TIFF), 1-based; else 0
    QString revision;     // of the template, as the page code says; read as the head's if absent
    Guides guides;

    friend bool operator==(const Page&, const Page&) = default;
};

struct Cell {
    char32_t character = 0;
    int repeat = 0;  // 1-based
    int page = 0;
    QString scan;
    QString file;  // relative to the folder: "U+4E00/U+4E00_2.png"
    double residualMm = 0;
    bool blank = true;
    bool doubtful = false;  // ink that may not be writing, or a mere dot: to be looked at
    bool clipped = false;   // the writing runs into the outer frame
    double inkMm2 = 0;
    // Where the image's corners lie in the scan, in its pixels: top left, top right, bottom
    // right, bottom left.
    std::array<QPointF, 4> corners{};
    // The inner frame inside the image, in the image's pixels; empty when there is none.
    QRectF inner;
    int scanPage = 0;  // as Page::scanPage; the corners are in that page's pixels
    QString revision;  // as Page::revision

    friend bool operator==(const Cell&, const Cell&) = default;
};

// The template and its head revision: the revision the folder got first, and its page count.
struct Head {
    QString uid, title, revision;
    int pageCount = 0;

    friend bool operator==(const Head&, const Head&) = default;
};

struct Manifest {
    Head head;
    QList<Page> pages;
    QList<Cell> cells;  // in page order
};

// Where a cell's image goes, relative to the folder (see above).
QString cellFileName(char32_t character, int repeat, const QString& revision,
                     const QString& headRevision);

// One cell as the manifest keeps it: a compact JSON object. The slicer keeps cut pages in this
// form, so a long run's memory hardly grows with its pages.
QByteArray cellText(const Cell& cell);

// Writes the manifest atomically; cellTexts are pieces of cellText() lines, joined by ",\n",
// in page order.
Result<void> write(const QString& path, const Head& head, const QList<Page>& pages,
                   const QList<QByteArray>& cellTexts);
// The same into a device open for writing; false when a write fails.
bool write(QIODevice& out, const Head& head, const QList<Page>& pages,
           const QList<QByteArray>& cellTexts);

// Reads a manifest; a cell or page that is not well formed is refused, naming the file.
// Pages and cells without a revision get the head's.
Result<Manifest> read(const QByteArray& json, const QString& path);
Result<Manifest> readFile(const QString& path);

// The head alone, from the start of a manifest as write() puts it (the head and the pages
// before the cells): what template a folder holds, without reading its cells. Nothing when
// start holds no such beginning.
std::optional<Head> readHead(const QByteArray& start);

}  // namespace manifest
