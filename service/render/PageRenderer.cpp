/*
 * Writes one page of a template as an SVG document into a QByteArray. renderPageSvg puts down the
 * header, the white ground and the registration marks, then walks the page's cells once, sorting
 * their lines by kind into path buffers and their hint characters into a text buffer. After the
 * loop the buffers go out as one path element per kind, followed by the hints and the footer. The
 * small helpers keep no state and only append, so the order of the calls is the order of painting:
 * what is written later covers what came before.
 */
#include "PageRenderer.h"

#include "PageFooter.h"
#include "PageMarks.h"
#include "SvgWriter.h"
#include "layout/TemplateRevision.h"

#include <QDate>

#include <algorithm>

namespace {

using svg::appendNumber;

// Colour and opacity are kept apart because SVG takes them as two attributes.
struct Stroke {
    QString colour;
    double opacity = 1;
};

// A colour that parseHexColour refuses becomes black, so a bad value still gives a usable stroke
// attribute.
Stroke strokeOf(const QString& text) {
    Stroke s;
    if (!parseHexColour(text, &s.colour, &s.opacity)) s.colour = QStringLiteral("#000000");
    return s;
}

// Coordinates are absolute, so a sub-path does not depend on what other cells have already put
// into the same buffer.
void moveTo(QByteArray& d, double x, double y) {
    d.append('M');
    appendNumber(d, x);
    d.append(' ');
    appendNumber(d, y);
}

void lineTo(QByteArray& d, double x, double y) {
    d.append('L');
    appendNumber(d, x);
    d.append(' ');
    appendNumber(d, y);
}

void line(QByteArray& d, double x1, double y1, double x2, double y2) {
    moveTo(d, x1, y1);
    lineTo(d, x2, y2);
}

// The last side is left to z, which closes the outline and joins the corner. A 10 by 20 rectangle
// at (5, 6) gives "M5 6h10v20h-10z".
void rect(QByteArray& d, const QRectF& r) {
    moveTo(d, r.left(), r.top());
    d.append('h');
    appendNumber(d, r.width());
    d.append('v');
    appendNumber(d, r.height());
    d.append('h');
    appendNumber(d, -r.width());
    d.append('z');
}

// One <path> holding many sub-paths keeps a page small and quick to draw.
void appendPath(QByteArray& out, const char* kind, const QByteArray& d, const Stroke& stroke,
                double width, const char* dash = nullptr) {
    // Nothing collected or no width means no element at all; this is how an InFrameWidth of 0
    // hides the inner frame.
    if (d.isEmpty() || width <= 0) return;
    out.append("<path class=\"");
    out.append(kind);
    out.append("\" fill=\"none\" stroke=\"");
    out.append(stroke.colour.toLatin1());
    out.append("\" stroke-width=\"");
    appendNumber(out, width);
    out.append('"');
    if (stroke.opacity < 1) {
        out.append(" stroke-opacity=\"");
        appendNumber(out, stroke.opacity);
        out.append('"');
    }
    if (dash) {
        out.append(" stroke-dasharray=\"");
        out.append(dash);
        out.append('"');
    }
    out.append(" d=\"");
    out.append(d);
    out.append("\"/>\n");
}

// anchor names the part of the text that lies at x: start, middle or end. It is written as it
// stands, while text goes through the XML escaping.
void appendText(QByteArray& out, double x, double y, const char* anchor, const QString& text) {
    out.append("<text x=\"");
    appendNumber(out, x);
    out.append("\" y=\"");
    appendNumber(out, y);
    out.append("\" text-anchor=\"");
    out.append(anchor);
    out.append("\">");
    svg::appendEscaped(out, text);
    out.append("</text>\n");
}

void appendFooter(QByteArray& out, const TemplateParams& p, const PageLayout& l, int page,
                  const PageContext& context) {
    const FooterBand band = footerBand(p, l);
    if (band.size <= 0) return;
    const double size = band.size;
    const bool copyright = !p.CopyRightLogoImageHidden;
    // Centred in the band; a CJK line reaches about 0.88 em above its baseline.
    const double y = band.top + (l.pageHeight - band.top - size * band.lines) / 2 + 0.88 * size;
    out.append("<g font-family=\"");
    out.append(fontFamilyList(QString()));
    out.append("\" font-size=\"");
    appendNumber(out, size);
    out.append("\" class=\"footer\" fill=\"#555555\">\n");
    appendText(out, l.content.left(), y, "start", context.title);
    appendText(out, l.pageWidth / 2, y, "middle",
               QStringLiteral("第 %1 / %2 页").arg(page + 1).arg(l.pageCount));
    appendText(out, l.content.right(), y, "end", context.uid);
    if (copyright)
        appendText(out, l.pageWidth / 2, y + size * 1.4, "middle",
                   QStringLiteral("© %1 Scribora 手写底板").arg(QDate::currentDate().year()));
    out.append("</g>\n");
}

}  // namespace

// The names stand in single quotes because callers put the list inside a double-quoted font-family
// attribute. An empty family leaves just the fallback fonts.
QByteArray fontFamilyList(const QString& family) {
    QByteArray out;
    // Escaped the same way as in the viewer's @font-face rule, so the two names match.
    if (!family.isEmpty()) out.append(svg::cssString(family, '\'') + ", ");
    out.append("'Noto Sans CJK SC', sans-serif");
    return out;
}

// page must be one the layout has. With hints on, characters must reach as far as the page's last
// cell and WriteCount must not be 0, because cellCharacter divides and indexes without checking.
QByteArray renderPageSvg(const TemplateParams& p, const PageLayout& l,
                         const QList<char32_t>& characters, int page, const PageContext& context) {
    const int cells = l.cellsOnPage(page);
    QByteArray out;
    // An estimate that saves regrowing the buffer, not a limit: 50 cells reserve 24096 bytes.
    out.reserve(4096 + cells * 400);
    out.append("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"");
    appendNumber(out, l.pageWidth);
    out.append("pt\" height=\"");
    appendNumber(out, l.pageHeight);
    out.append("pt\" viewBox=\"0 0 ");
    appendNumber(out, l.pageWidth);
    out.append(' ');
    appendNumber(out, l.pageHeight);
    out.append("\">\n<rect width=\"100%\" height=\"100%\" fill=\"#FFFFFF\"/>\n");

    // The plan depends on the parameters and the layout but not on page, so the marks sit at the
    // same place on all pages of the template.
    out.append(pagemarks::marksSvg(pagemarks::planPageMarks(p, l), p.Uid,
                                   templateRevision(p, characters), page, l.pageCount));

    const Stroke outer = strokeOf(p.OutFrameColor);
    const Stroke inner = strokeOf(p.InFrameColor);
    // Guide lines (grids, centre, reference lines) stay visible when the inner frame itself
    // is drawn without a line.
    const double guideWidth = p.InFrameWidth > 0 ? p.InFrameWidth : 0.5;
    // The ratios are fractions of the outer cell: WidthOut 60 with WidthInRadio 0.8 gives an inner
    // frame 48 wide, centred on the cell below.
    const double innerW = p.WidthOut * p.WidthInRadio, innerH = p.HeightOut * p.HeightInRadio;
    // Counted in full pages, since this page may hold fewer cells: page 2 at 40 cells per page
    // starts at cell 80. The cast comes first so that the product is computed in 64 bits.
    const qint64 first = qint64(page) * l.cellsPerPage();

    QByteArray outerD, innerD, gridD, refD, centreD, boxD;
    QByteArray texts;
    // A TipSize of 0 also hides the confirm boxes, as the loop skips the rest of the cell.
    const bool hint = p.TipSize > 0;
    for (int i = 0; i < cells; ++i) {
        const QRectF f = l.frameRect(i);
        rect(outerD, f);
        const QPointF c = f.center();
        if (innerW > 0 && innerH > 0)
            rect(innerD, QRectF(c.x() - innerW / 2, c.y() - innerH / 2, innerW, innerH));
        // Both grids share the upright cross; the diagonals below belong to MiGrid alone.
        if (p.TianGridVisible || p.MiGridVisible) {
            line(gridD, f.left(), c.y(), f.right(), c.y());
            line(gridD, c.x(), f.top(), c.x(), f.bottom());
        }
        if (p.MiGridVisible) {
            line(gridD, f.left(), f.top(), f.right(), f.bottom());
            line(gridD, f.right(), f.top(), f.left(), f.bottom());
        }
        if (p.CenterVisible) {
            // Six percent of the shorter side, but at least 2: a 60 by 80 cell gets arms of 3.6, a
            // 20 by 20 cell gets 2 instead of 1.2.
            const double arm = std::max(2.0, std::min(f.width(), f.height()) * 0.06);
            line(centreD, c.x() - arm, c.y(), c.x() + arm, c.y());
            line(centreD, c.x(), c.y() - arm, c.x(), c.y() + arm);
        }
        for (float y : p.HorReflineList) {
            // Distances run down from the cell's top edge; one on or beyond the frame draws
            // nothing.
            if (y <= 0 || y >= p.HeightOut) continue;
            line(refD, f.left(), f.top() + y, f.right(), f.top() + y);
        }
        if (!hint) continue;
        const QPointF anchor = l.hintAnchor(i);
        // i counts within the page, first + i within the whole template. With WriteCount 3, cell 7
        // shows the character at index 7 / 3 = 2.
        const char32_t ch = cellCharacter(characters, p.WriteCount, first + i);
        texts.append("<text x=\"");
        appendNumber(texts, anchor.x());
        texts.append("\" y=\"");
        appendNumber(texts, anchor.y());
        texts.append("\">");
        svg::appendEscaped(texts, QString::fromUcs4(&ch, 1));
        texts.append("</text>\n");
        if (p.GlyphConfirmBoxVisible) rect(boxD, l.confirmBox(i));
    }

    // Guides go first, so the solid frames drawn afterwards cover the ends of their dashes.
    appendPath(out, "grid", gridD, inner, guideWidth, "3 2");
    appendPath(out, "refline", refD, inner, guideWidth, "3 2");
    appendPath(out, "centre", centreD, inner, guideWidth);
    appendPath(out, "inner", innerD, inner, p.InFrameWidth);
    appendPath(out, "outer", outerD, outer, p.OutFrameWidth);
    // Half the outer width but never under 0.5, so the box stays visible when the outer frame has
    // no width.
    appendPath(out, "confirm", boxD, outer, std::max(0.5, p.OutFrameWidth / 2.0));

    if (!texts.isEmpty()) {
        out.append("<g font-family=\"");
        out.append(fontFamilyList(context.fontFamily));
        out.append("\" font-size=\"");
        appendNumber(out, p.TipSize);
        // Framed layouts place the alphabetic baseline themselves, by the font's own glyphs.
        out.append(l.rules.version == LayoutVersion::Original
                       ? "\" class=\"hint\" fill=\"#333333\" text-anchor=\"middle\" "
                         "dominant-baseline=\"central\">\n"
                       : "\" class=\"hint\" fill=\"#333333\" text-anchor=\"middle\">\n");
        out.append(texts);
        out.append("</g>\n");
    }

    appendFooter(out, p, l, page, context);
    out.append("</svg>\n");
    return out;
}
