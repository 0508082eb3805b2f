#pragma once

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>

// A template's layout.json as the slicer needs it. Lengths in the page's px (72 to the inch).
struct SliceLayout {
    struct Cell {
        int page = 0;  // 1-based
        QRectF frame;  // the outer frame
        char32_t character = 0;
        int repeat = 0;  // 1-based: the n-th time this character is written
    };
    struct Guides {
        bool tian = false, mi = false, centre = false;
        QList<double> refLines;  // from the frame's top
        double outerLineWidth = 0, innerLineWidth = 0;
    };

    QString uid, title, revision;
    double pageWidth = 0, pageHeight = 0;
    double pxPerMm = 72.0 / 25.4;
    int pageCount = 0;
    int writeCount = 1;
    double innerWidth = 0, innerHeight = 0;
    Guides guides;
    bool hasMarks = false;
    QString noMarksReason;
    std::array<QPointF, 4> marks{};  // top left, top right, bottom right, bottom left
    double markDiameter = 0;
    QRectF code;
    double moduleSize = 0;
    QList<Cell> cells;           // in page order
    QList<int> firstCellOfPage;  // pageCount + 1 entries: cells of page n are [n - 1, n)

    // The part of a cell that is cut out: the inner frame, or the outer one when there is none.
    QRectF cutRect(const Cell& cell) const;
};

// Reads layout.json; on failure, false and a Chinese reason in error.
bool parseSliceLayout(const QByteArray& json, SliceLayout* layout, QString* error);

// "U+4E00"; characters outside the BMP with as many digits as they need ("U+20000").
QString codePointName(char32_t c);
