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

// The confirm box beside a hint's glyph box: to its right above or below the frame, under it
// beside the frame.
QRectF confirmBeside(int tipPos, const QRectF& glyphs, double size, double offset) {
    if (tipPos == 0 || tipPos == 1)
        return QRectF(glyphs.right() + offset, glyphs.center().y() - size / 2, size, size);
    return QRectF(glyphs.center().x() - size / 2, glyphs.bottom() + offset, size, size);
}

// Framed: the strip holds the hint's glyph box (and confirm box) with kHintClearance and half
// the frame's line between it and the frame, and as much again on its far side, so it keeps
// clear of the neighbouring block's frame too. An offset towards the frame is dropped, one away
// from it deepens the strip; one along the strip moves the text freely.
void planFramedHint(const TemplateParams& p, PageLayout& l) {
    const double s = p.TipSize;
    if (s <= 0) return;
    const HintBox& b = l.rules.hint;
    l.hintGlyphs =
        QRectF(-b.left * s, -b.above * s, (b.left + b.right) * s, (b.above + b.below) * s);
    QRectF extent = l.hintGlyphs;
    if (l.confirmVisible) extent |= confirmBeside(l.tipPos, l.hintGlyphs, s, l.confirmOffset);
    const double gap = p.OutFrameWidth / 2.0 + kHintClearance;
    const bool side = l.tipPos == 2 || l.tipPos == 3;
    const double along = side ? p.TipOffsetY : p.TipOffsetX;
    const double across = side ? p.TipOffsetX : p.TipOffsetY;
    const bool before = l.tipPos == 0 || l.tipPos == 2;  // above or left of the frame
    const double away = std::max(0.0, before ? -across : across);
    l.hintDepth = 2 * gap + (side ? extent.width() : extent.height()) + away;
    if (side) {
        l.hintAcross = gap + away + (before ? extent.right() : -extent.left());
        l.hintAlong = along - l.hintGlyphs.center().y();
    } else {
        l.hintAcross = gap + away + (before ? extent.bottom() : -extent.top());
        l.hintAlong = along - l.hintGlyphs.center().x();
    }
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
    l.origin = l.content.topLeft();
    l.widthOut = p.WidthOut;
    l.heightOut = p.HeightOut;
    l.tipSize = p.TipSize;
    l.tipPos = int(p.TipPosTag);
    l.paddingX = p.PaddingX;
    l.paddingY = p.PaddingY;
    l.rules = p.layout;
    l.tipOffsetX = p.TipOffsetX;
    l.tipOffsetY = p.TipOffsetY;
    l.confirmVisible = p.GlyphConfirmBoxVisible;
    l.confirmOffset = p.GlyphConfirmBoxOffset;
    const bool framed = l.rules.version != LayoutVersion::Original;
    l.hintDepth = l.tipSize;
    if (framed) planFramedHint(p, l);
    const bool sideHint = l.tipPos == 2 || l.tipPos == 3;
    l.blockWidth = l.widthOut + (sideHint ? l.hintDepth : 0);
    l.blockHeight = l.heightOut + (sideHint ? 0 : l.hintDepth);
    double columns = fitCount(l.content.width(), l.blockWidth, l.paddingX);
    const double rows = fitCount(l.content.height(), l.blockHeight, l.paddingY);
    if (columns <= 0)
        return noRoomReason(l.content.width(), l.widthOut, sideHint ? l.hintDepth : 0,
                            {"WidthOut", "MarginL", "MarginR"});
    if (rows <= 0)
        return noRoomReason(l.content.height(), l.heightOut, sideHint ? 0 : l.hintDepth,
                            {"HeightOut", "MarginT", "MarginB"});
    // A character's repeats share a row whenever a row holds them all: the writer sees them
    // side by side, and no character runs over to the next row or page.
    const double writeCount = double(std::max<qint64>(p.WriteCount, 1));
    if (framed && writeCount <= columns) columns -= std::fmod(columns, writeCount);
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
    if (framed) {
        // Centred in the content box: the free space of a full page is even on either side.
        const double width = l.columns * l.blockWidth + (l.columns - 1) * l.paddingX;
        const double height = l.rows * l.blockHeight + (l.rows - 1) * l.paddingY;
        l.origin = QPointF(l.content.left() + (l.content.width() - width) / 2,
                           l.content.top() + (l.content.height() - height) / 2);
    }
    Q_ASSERT(l.pageCount >= 1 && l.cellsOnPage(l.pageCount - 1) > 0);
    return l;
}

QRectF PageLayout::frameRect(int indexOnPage) const {
    const int col = indexOnPage % columns;
    const int row = indexOnPage / columns;
    double x = origin.x() + col * (blockWidth + paddingX);
    double y = origin.y() + row * (blockHeight + paddingY);
    if (tipPos == 0) y += hintDepth;
    if (tipPos == 2) x += hintDepth;
    return QRectF(x, y, widthOut, heightOut);
}

QRectF PageLayout::hintRect(int indexOnPage) const {
    const QRectF f = frameRect(indexOnPage);
    switch (tipPos) {
        case 0:
            return QRectF(f.left(), f.top() - hintDepth, f.width(), hintDepth);
        case 1:
            return QRectF(f.left(), f.bottom(), f.width(), hintDepth);
        case 2:
            return QRectF(f.left() - hintDepth, f.top(), hintDepth, f.height());
        default:
            return QRectF(f.right(), f.top(), hintDepth, f.height());
    }
}

QPointF PageLayout::hintAnchor(int indexOnPage) const {
    if (rules.version == LayoutVersion::Original)
        return hintRect(indexOnPage).center() + QPointF(tipOffsetX, tipOffsetY);
    const QRectF f = frameRect(indexOnPage);
    const QPointF c = f.center();
    switch (tipPos) {
        case 0:
            return QPointF(c.x() + hintAlong, f.top() - hintAcross);
        case 1:
            return QPointF(c.x() + hintAlong, f.bottom() + hintAcross);
        case 2:
            return QPointF(f.left() - hintAcross, c.y() + hintAlong);
        default:
            return QPointF(f.right() + hintAcross, c.y() + hintAlong);
    }
}

QRectF PageLayout::confirmBox(int indexOnPage) const {
    const QPointF t = hintAnchor(indexOnPage);
    if (rules.version != LayoutVersion::Original)
        return confirmBeside(tipPos, hintGlyphs.translated(t), tipSize, confirmOffset);
    // Beside the text along the hint strip: to its right above or below the frame, under it
    // beside the frame.
    const double s = tipSize, off = confirmOffset;
    if (tipPos == 0 || tipPos == 1) return QRectF(t.x() + s / 2 + off, t.y() - s / 2, s, s);
    return QRectF(t.x() - s / 2, t.y() + s / 2 + off, s, s);
}

QRectF PageLayout::hintInk(int indexOnPage) const {
    const QPointF t = hintAnchor(indexOnPage);
    // Original layouts took a CJK character for about 1 em square around its centre.
    QRectF ink = rules.version == LayoutVersion::Original
                     ? QRectF(t.x() - tipSize / 2, t.y() - tipSize / 2, tipSize, tipSize)
                     : hintGlyphs.translated(t);
    if (confirmVisible) ink |= confirmBox(indexOnPage);
    return ink;
}

int PageLayout::cellsOnPage(int page) const {
    const qint64 before = qint64(page) * cellsPerPage();
    return int(std::clamp<qint64>(cellCount - before, 0, cellsPerPage()));
}
