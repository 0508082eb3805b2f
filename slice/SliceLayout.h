#pragma once

#include "LayoutFile.h"
#include "Result.h"

#include <QByteArray>
#include <QList>
#include <QRectF>

#include <optional>

// A template's layout.json as the slicer needs it: the file's header, and every cell with the
// how-many-th time its character is written. Lengths in the page's px (72 to the inch).
struct SliceLayout : wire::LayoutHeader {
    struct Cell : wire::LayoutCell {
        int repeat = 0;  // 1-based: the n-th time this character is written
    };
    QList<Cell> cells;           // in page order
    QList<int> firstCellOfPage;  // pageCount + 1 entries: cells of page n are [n - 1, n)

    // The inner frame of a cell, centred in its outer frame; nothing when there is none.
    std::optional<QRectF> innerRect(const Cell& cell) const;
};

// Reads layout.json, or gives the Chinese reason why it cannot be used.
Result<SliceLayout> parseSliceLayout(const QByteArray& json);

using wire::codePointName;
