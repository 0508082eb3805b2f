#include "SliceLayout.h"

#include <QHash>

std::optional<QRectF> SliceLayout::innerRect(const Cell& cell) const {
    if (innerWidth <= 0 || innerHeight <= 0) return std::nullopt;
    const QPointF c = cell.frame.center();
    return QRectF(c.x() - innerWidth / 2, c.y() - innerHeight / 2, innerWidth, innerHeight);
}

Result<SliceLayout> parseSliceLayout(const QByteArray& json) {
    SliceLayout l;
    QHash<char32_t, int> lastIndex;
    Result<wire::LayoutHeader> header = wire::readLayoutFile(json, [&](const wire::LayoutCell& c) {
        SliceLayout::Cell cell;
        static_cast<wire::LayoutCell&>(cell) = c;
        // Repeats of one character follow each other; a character may come back later in
        // the table, and then counts on.
        cell.repeat = ++lastIndex[cell.character];
        l.cells.append(cell);
        return Result<void>();
    });
    if (!header.ok()) return header.asFailure();
    static_cast<wire::LayoutHeader&>(l) = std::move(header).value();
    // firstCellOfPage[p]: the cells on pages up to p; page n holds [n - 1, n).
    int counted = 0;
    for (int p = 0; p <= l.pageCount; ++p) {
        while (counted < l.cells.size() && l.cells.at(counted).page <= p) ++counted;
        l.firstCellOfPage.append(counted);
    }
    return l;
}
