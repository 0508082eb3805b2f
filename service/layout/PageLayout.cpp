#include "PageLayout.h"

#include "PaperSizes.h"

#include "protocol/TemplateParams.h"

#include <cmath>

namespace {

// Lengths arrive as 32-bit floats; a grid that fits exactly must not lose its last column
// to rounding.
constexpr double kFitTolerance = 1e-3;

// Counted in double: a block a fraction of a px wide fits millions of times, past any int.
double fitCount(double available, double block, double padding) {
    if (available + kFitTolerance < block) return 0;
    return std::floor((available + padding + kFitTolerance) / (block + padding));
}

struct AxisFields {
    const char* frame;
    const char* marginBefore;
    const char* marginAfter;
};

// Why not one block fits along an axis, naming what is at fault: the margins leave no content
// box, the frame alone is too big, or the frame with its hint strip is.
Failure noRoomReason(double available, double frame, double hint, const AxisFields& f) {
    const QString frameField = QLatin1String(f.frame);
    const QString margins =
        QStringLiteral("%1、%2").arg(QLatin1String(f.marginBefore), QLatin1String(f.marginAfter));
    if (available + kFitTolerance <= 0)
        return {QStringLiteral("参数错误：%1 过大，页面上没有留下内容区").arg(margins)};
    if (available + kFitTolerance < frame)
        return {QStringLiteral("参数错误：%1 过大，页面的内容区（去掉 %2 后）放不下一个格子")
                    .arg(frameField, margins)};
    Q_ASSERT(hint > 0);
    return {QStringLiteral(
                "参数错误：%1 加 TipSize 过大，页面的内容区（去掉 %2 后）放不下一个格子及其提示区")
                .arg(frameField, margins)};
}

}  // namespace

void paperSize(qint64 sizeTag, qint64 directionTag, double* width, double* height) {
    // Tags are checked before a layout is planned; an unchecked one gets the first paper.
    const wire::PaperSize paper = wire::paperSize(sizeTag).value_or(wire::kPaperSizes[0]);
    *width = paper.width;
    *height = paper.height;
    if (directionTag == wire::kLandscape) std::swap(*width, *height);
}

Result<PageLayout> planLayout(const TemplateParams& p, qint64 cellCount) {
    PageLayout l;
    paperSize(p.PaperSizeTag, p.PaperDirectionTag, &l.pageWidth, &l.pageHeight);
    l.content = QRectF(p.MarginL, p.MarginT, l.pageWidth - p.MarginL - p.MarginR,
                       l.pageHeight - p.MarginT - p.MarginB);
    l.widthOut = p.WidthOut;
    l.heightOut = p.HeightOut;
    l.tipSize = p.TipSize;
    l.tipPos = int(p.TipPosTag);
    l.paddingX = p.PaddingX;
    l.paddingY = p.PaddingY;
    const bool sideHint = l.tipPos == 2 || l.tipPos == 3;
    l.blockWidth = l.widthOut + (sideHint ? l.tipSize : 0);
    l.blockHeight = l.heightOut + (sideHint ? 0 : l.tipSize);
    const double columns = fitCount(l.content.width(), l.blockWidth, l.paddingX);
    const double rows = fitCount(l.content.height(), l.blockHeight, l.paddingY);
    if (columns <= 0)
        return noRoomReason(l.content.width(), l.widthOut, sideHint ? l.tipSize : 0,
                            {"WidthOut", "MarginL", "MarginR"});
    if (rows <= 0)
        return noRoomReason(l.content.height(), l.heightOut, sideHint ? 0 : l.tipSize,
                            {"HeightOut", "MarginT", "MarginB"});
    if (columns * rows > kMaxCellsPerPage)
        return Failure{
            QStringLiteral(
                "参数错误：WidthOut 与 HeightOut 过小，每页 %1 × %2 个格子，超过上限 %3 个")
                .arg(columns, 0, 'f', 0)
                .arg(rows, 0, 'f', 0)
                .arg(kMaxCellsPerPage)};
    if (cellCount <= 0) return Failure{QStringLiteral("参数错误：FontTableTitle 的字符表没有字符")};
    if (cellCount > kMaxTemplateCells)
        return Failure{
            QStringLiteral(
                "参数错误：FontTableTitle 的字符数乘以 WriteCount 共 %1 个格子，超过上限 %2 个")
                .arg(cellCount)
                .arg(kMaxTemplateCells)};
    l.columns = int(columns);
    l.rows = int(rows);
    l.cellCount = cellCount;
    const qint64 pages = (cellCount + l.cellsPerPage() - 1) / l.cellsPerPage();
    if (pages > kMaxTemplatePages)
        return Failure{QStringLiteral("参数错误：FontTableTitle 的字符表需要 %1 页，超过上限 %2 页")
                           .arg(pages)
                           .arg(kMaxTemplatePages)};
    l.pageCount = int(pages);
    Q_ASSERT(l.pageCount >= 1 && l.cellsOnPage(l.pageCount - 1) > 0);
    return l;
}

QRectF PageLayout::frameRect(int indexOnPage) const {
    const int col = indexOnPage % columns;
    const int row = indexOnPage / columns;
    double x = content.left() + col * (blockWidth + paddingX);
    double y = content.top() + row * (blockHeight + paddingY);
    if (tipPos == 0) y += tipSize;
    if (tipPos == 2) x += tipSize;
    return QRectF(x, y, widthOut, heightOut);
}

QRectF PageLayout::hintRect(int indexOnPage) const {
    const QRectF f = frameRect(indexOnPage);
    switch (tipPos) {
        case 0:
            return QRectF(f.left(), f.top() - tipSize, f.width(), tipSize);
        case 1:
            return QRectF(f.left(), f.bottom(), f.width(), tipSize);
        case 2:
            return QRectF(f.left() - tipSize, f.top(), tipSize, f.height());
        default:
            return QRectF(f.right(), f.top(), tipSize, f.height());
    }
}

int PageLayout::cellsOnPage(int page) const {
    const qint64 before = qint64(page) * cellsPerPage();
    return int(std::clamp<qint64>(cellCount - before, 0, cellsPerPage()));
}
