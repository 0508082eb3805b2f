/*
 * Turns the bytes of layout.json into a SliceLayout and refuses one whose numbers do not agree.
 * The reader in wire passes the cells one at a time to a callback, which caps and numbers them,
 * and then gives the header. The frames are compared with the page and the cells split by page
 * after the header has been checked, since both steps use its sizes and counts. The first failing
 * test ends the parse with its reason. innerRect works on the finished layout.
 */
#include "SliceLayout.h"

#include "LayoutLimits.h"
#include "PaperSizes.h"

#include <QHash>

#include <cmath>

namespace {

// The file's lengths are rounded to 0.01 px.
constexpr double kSlackPx = 0.5;

bool within(const QRectF& r, const QRectF& page) {
    return r.left() >= page.left() - kSlackPx && r.top() >= page.top() - kSlackPx &&
           r.right() <= page.right() + kSlackPx && r.bottom() <= page.bottom() + kSlackPx;
}

// Upright and sideways paper both match, within 1 px per side.
bool isPaperSize(double width, double height) {
    for (const wire::PaperSize& paper : wire::kPaperSizes)
        for (const auto& [w, h] :
             {std::pair{paper.width, paper.height}, std::pair{paper.height, paper.width}})
            if (std::abs(width - w) <= 1 && std::abs(height - h) <= 1) return true;
    return false;
}

// What the service could have written, and nothing that would send the cutting astray: its
// paper, its limits, every cell and mark on the page, an inner frame inside the outer one.
Result<void> checkHeader(const SliceLayout& l) {
    if (!isPaperSize(l.pageWidth, l.pageHeight))
        return Failure{QStringLiteral("布局文件的页面尺寸（%1 × %2 px）不是模板所用的纸张")
                           .arg(l.pageWidth)
                           .arg(l.pageHeight)};
    if (l.pageCount > wire::kMaxTemplatePages)
        return Failure{QStringLiteral("布局文件的页数（%1）超过上限 %2 页")
                           .arg(l.pageCount)
                           .arg(wire::kMaxTemplatePages)};
    if (l.writeCount > wire::kMaxWriteCount)
        return Failure{QStringLiteral("布局文件的书写遍数（%1）超过上限 %2")
                           .arg(l.writeCount)
                           .arg(wire::kMaxWriteCount)};
    // Multiplied in 64 bits, as two large ints would overflow before the comparison.
    if (l.columns < 1 || l.rows < 1 || qint64(l.columns) * l.rows > wire::kMaxCellsPerPage)
        return Failure{
            QStringLiteral("布局文件的行列数（%1 × %2）无效").arg(l.columns).arg(l.rows)};
    if (std::abs(l.pxPerMm - 72.0 / 25.4) > 1e-6)
        return Failure{QStringLiteral("布局文件的单位不是 72 px 每英寸")};
    // Zero is allowed and means that the cells have no inner frame; see innerRect.
    if (l.innerWidth < 0 || l.innerHeight < 0)
        return Failure{QStringLiteral("布局文件的内框尺寸无效")};
    const QRectF page(0, 0, l.pageWidth, l.pageHeight);
    if (l.marks.present) {
        // A QR code has 21 to 177 modules a side. The diameter must stay under a quarter of the
        // page's shorter side, so under 148.75 px where that side is 595.
        bool inside =
            within(l.marks.code, page) && !l.marks.code.isEmpty() && l.marks.diameter > 0 &&
            l.marks.diameter < std::min(l.pageWidth, l.pageHeight) / 4 &&
            l.marks.codeModules >= 21 && l.marks.codeModules <= 177 && l.marks.moduleSize > 0;
        for (const QPointF& c : l.marks.centres) inside = inside && page.contains(c);
        if (!inside) return Failure{QStringLiteral("布局文件里定位标记或页码二维码的位置无效")};
    }
    return {};
}

}  // namespace

std::optional<QRectF> SliceLayout::innerRect(const Cell& cell) const {
    if (innerWidth <= 0 || innerHeight <= 0) return std::nullopt;
    const QPointF c = cell.frame.center();
    return QRectF(c.x() - innerWidth / 2, c.y() - innerHeight / 2, innerWidth, innerHeight);
}

Result<SliceLayout> parseSliceLayout(const QByteArray& json) {
    SliceLayout l;
    // A character not met yet starts from 0, so its first cell gets repeat 1.
    QHash<char32_t, int> lastIndex;
    int page = 0, onPage = 0;
    Result<wire::LayoutHeader> header = wire::readLayoutFile(json, [&](const wire::LayoutCell& c) {
        // Refused as they come: a file of endless cells takes no endless memory.
        if (l.cells.size() >= wire::kMaxTemplateCells)
            return Result<void>(Failure{
                QStringLiteral("布局文件的格子超过上限 %1 个").arg(wire::kMaxTemplateCells)});
        // Counts the run of neighbouring cells with one page number, and starts at 1 when the
        // number changes.
        onPage = c.page == page ? onPage + 1 : 1;
        page = c.page;
        if (onPage > wire::kMaxCellsPerPage)
            return Result<void>(Failure{QStringLiteral("布局文件第 %1 页的格子超过上限 %2 个")
                                            .arg(page)
                                            .arg(wire::kMaxCellsPerPage)});
        SliceLayout::Cell cell;
        static_cast<wire::LayoutCell&>(cell) = c;
        // Repeats of one character follow each other; a character may come back later in
        // the table, and then counts on.
        cell.repeat = ++lastIndex[cell.character];
        l.cells.append(cell);
        return Result<void>();
    });
    if (!header.ok()) return header.asFailure();
    // Assigned through the base, so that the cells gathered by the callback stay in l.
    static_cast<wire::LayoutHeader&>(l) = std::move(header).value();
    if (const Result<void> checked = checkHeader(l); !checked.ok()) return checked.asFailure();
    const QRectF pageRect(0, 0, l.pageWidth, l.pageHeight);
    for (qsizetype i = 0; i < l.cells.size(); ++i) {
        const QRectF& frame = l.cells.at(i).frame;
        if (!within(frame, pageRect) || l.innerWidth > frame.width() + kSlackPx ||
            l.innerHeight > frame.height() + kSlackPx)
            return Failure{
                QStringLiteral("布局文件第 %1 个格子超出页面，或内框比格子大").arg(i + 1)};
    }
    // firstCellOfPage[p]: the cells on pages up to p; page n holds [n - 1, n).
    int counted = 0;
    // Cells of 4, 4 and 2 on three pages give 0, 4, 8, 10, so page 2 holds cells 4 to 7. One pass
    // is enough because the cells are in page order.
    for (int p = 0; p <= l.pageCount; ++p) {
        while (counted < l.cells.size() && l.cells.at(counted).page <= p) ++counted;
        l.firstCellOfPage.append(counted);
        const int cellsOnPage = counted - (p > 0 ? l.firstCellOfPage.at(p - 1) : 0);
        if (p > 0 && (cellsOnPage < 1 || cellsOnPage > l.columns * l.rows))
            return Failure{QStringLiteral("布局文件第 %1 页有 %2 个格子，与 %3 × %4 的版式不符")
                               .arg(p)
                               .arg(cellsOnPage)
                               .arg(l.columns)
                               .arg(l.rows)};
    }
    return l;
}
