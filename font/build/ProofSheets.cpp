/*
 * Renders a PDF specimen in two parts: a paged grid showing each requested glyph in its em box,
 * then one page of running text. Grid glyphs are read straight from the font file through QRawFont
 * and filled as paths, so a glyph the font lacks leaves an empty box instead of borrowing another
 * font's shape. The running text goes through Qt's normal text layout, which needs the font
 * registered with the application for as long as it is drawn. One painter serves both parts, so
 * font and pen settings carry over from one helper to the next.
 */
#include "ProofSheets.h"

#include "FontTools.h"
#include "LayoutFile.h"
#include "Outline.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRawFont>
#include <QTextLayout>

namespace font {

namespace {

// In points (the writer works at 72 dpi): A4 is 595 x 842.
constexpr double kMargin = 36;
constexpr double kHeader = 24;
// The height splits into 2 + 30 + 9 + 2 points: gap, em box, code, gap. Enlarging the glyph or the
// code means enlarging this too.
constexpr double kCell = 43;       // a glyph and its code
constexpr double kGlyphSize = 30;  // the em
constexpr double kCodeHeight = 9;

// The closing paragraph repeats the text up to its first 。, so the passage needs one for that part
// to appear.
const char16_t* const kPassage =
    u"晋太元中，武陵人捕鱼为业。缘溪行，忘路之远近。忽逢桃花林，夹岸数百步，中无杂树，芳草鲜美，"
    u"落英缤纷。渔人甚异之，复前行，欲穷其林。林尽水源，便得一山，山有小口，仿佛若有光。便舍船，"
    u"从口入。初极狭，才通人。复行数十步，豁然开朗。土地平旷，屋舍俨然，有良田美池桑竹之属。"
    u"阡陌交通，鸡犬相闻。其中往来种作，男女衣着，悉如外人。黄发垂髫，并怡然自乐。";

// Ties the font's registration to a scope: text set in the family must be drawn before this object
// goes away.
class FontRegistration {
public:
    explicit FontRegistration(const QString& path)
        : m_id(QFontDatabase::addApplicationFont(path)) {}
    ~FontRegistration() {
        if (m_id >= 0) QFontDatabase::removeApplicationFont(m_id);
    }
    // Empty when the file could not be registered or offers no family.
    QString family() const {
        const QStringList families =
            m_id >= 0 ? QFontDatabase::applicationFontFamilies(m_id) : QStringList();
        return families.isEmpty() ? QString() : families.first();
    }

private:
    int m_id;
};

// Leaves the painter with a 9-point font and a black pen, so callers set their own font
// afterwards.
void drawHeader(QPainter& painter, const QRectF& page, const QString& text, int pageNumber) {
    QFont font = painter.font();
    font.setPointSizeF(9);
    painter.setFont(font);
    painter.setPen(Qt::darkGray);
    const QRectF line(page.left(), page.top(), page.width(), kHeader - 6);
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, QString::number(pageNumber));
    painter.setPen(Qt::black);
}

// Sets text in lines half an em apart: the font's own line height is its em box, which sets
// rows of hanzi edge to edge. Returns the height used.
double drawParagraph(QPainter& painter, const QString& text, const QFont& font,
                     const QRectF& area) {
    QTextLayout layout(text, font, painter.device());
    const double lineHeight = QFontMetricsF(font, painter.device()).height() * 1.5;
    double y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(area.width());
        line.setPosition(QPointF(0, y));
        y += lineHeight;
    }
    layout.endLayout();
    layout.draw(&painter, area.topLeft());
    return y;
}

}  // namespace

Result<void> writeSpecimen(const QString& fontPath, const QString& pdfPath, const QString& family,
                           const QList<char32_t>& characters, const std::atomic_bool* cancel) {
    // At 72 dpi a pixel is a point, so this pixel size yields outlines already in page units.
    const QRawFont raw(fontPath, kGlyphSize);
    if (!raw.isValid())
        return Failure{
            QStringLiteral("无法读取字体 %1，写不出样张").arg(QDir::toNativeSeparators(fontPath))};
    QPdfWriter writer(pdfPath);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setTitle(QStringLiteral("%1 样张").arg(family));
    writer.setCreator(QStringLiteral("scribora-font"));
    QPainter painter;
    if (!painter.begin(&writer))
        return Failure{QStringLiteral("无法写入 %1").arg(QDir::toNativeSeparators(pdfPath))};
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF page =
        QRectF(QPointF(0, 0), writer.pageLayout().fullRect(QPageLayout::Point).size())
            .adjusted(kMargin, kMargin, -kMargin, -kMargin);
    // A4 leaves 523 x 770 inside the margins: 12 columns and 17 rows, 204 glyphs a page. The 7
    // points left over in width are halved, so the grid starts at x = 39.5.
    const int columns = int(page.width() / kCell);
    const int rows = int((page.height() - kHeader) / kCell);
    const double left = page.left() + (page.width() - columns * kCell) / 2;
    // The glyph's em box sits centred over its code; QRawFont paths start at the baseline.
    const double emTop = (kCell - kGlyphSize - kCodeHeight) / 2;
    const double baseline = emTop + kGlyphSize * kEmTop / kUnitsPerEm;
    QFont codeFont = painter.font();
    codeFont.setPointSizeF(6);
    const QPen emPen(QColor(0xDD, 0xDD, 0xDD), 0.3);
    const QString heading =
        QStringLiteral("%1　字形一览（%2 字）").arg(family).arg(characters.size());

    int pageNumber = 1;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        // Index 204 gives 0 again and opens the second page.
        const int onPage = int(i % (columns * rows));
        if (onPage == 0) {
            if (cancel && cancel->load()) return Failure{cancelledText()};
            // The writer already starts on a first page, so only later ones are added.
            if (i > 0) {
                writer.newPage();
                ++pageNumber;
            }
            // The header changes the painter's font, so the code font must be set after it.
            drawHeader(painter, page, heading, pageNumber);
            painter.setFont(codeFont);
            painter.setBrush(Qt::NoBrush);
        }
        // Position 13 is column 1, row 1: x = 39.5 + 43 = 82.5, y = 36 + 24 + 43 = 103.
        const QPointF cell(left + (onPage % columns) * kCell,
                           page.top() + kHeader + (onPage / columns) * kCell);
        // The em box, so the designer sees where each glyph sits in it.
        painter.setPen(emPen);
        painter.drawRect(QRectF(cell + QPointF((kCell - kGlyphSize) / 2, emTop),
                                QSizeF(kGlyphSize, kGlyphSize)));
        const char32_t c = characters.at(i);
        const QList<quint32> indexes = raw.glyphIndexesForString(QString::fromUcs4(&c, 1));
        // Index 0 is the font's missing-glyph entry; such a cell keeps its box and code but shows
        // no shape.
        if (!indexes.isEmpty() && indexes.first() != 0) {
            const QPainterPath path = raw.pathForGlyph(indexes.first());
            painter.fillPath(path.translated(cell + QPointF((kCell - kGlyphSize) / 2, baseline)),
                             Qt::black);
        }
        painter.setPen(Qt::darkGray);
        painter.drawText(QRectF(cell.x(), cell.y() + kCell - kCodeHeight - 2, kCell, kCodeHeight),
                         Qt::AlignCenter, wire::codePointCode(c));
    }

    // Running text in the new font; what it lacks Qt takes from another font.
    if (!characters.isEmpty()) {
        // With no characters the first page is still blank, and the passage goes there as page 1.
        writer.newPage();
        ++pageNumber;
    }
    drawHeader(painter, page, QStringLiteral("%1　试排").arg(family), pageNumber);
    const FontRegistration registered(fontPath);
    QFont text(registered.family().isEmpty() ? QString() : registered.family());
    text.setPointSizeF(16);
    painter.setPen(Qt::black);
    const QString passage = QString::fromUtf16(kPassage);
    const QRectF body = page.adjusted(0, kHeader, 0, 0);
    // Paragraphs are not split across pages, so both settings of the passage have to fit in this
    // one body area.
    const double used = drawParagraph(painter, passage, text, body);
    text.setPointSizeF(28);
    drawParagraph(painter, passage.left(passage.indexOf(u'。') + 1), text,
                  body.adjusted(0, used + 24, 0, 0));
    // Ending the painter completes the PDF, so success is reported only after this.
    if (!painter.end())
        return Failure{QStringLiteral("无法写入 %1").arg(QDir::toNativeSeparators(pdfPath))};
    return {};
}

}  // namespace font
