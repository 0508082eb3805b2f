/*
 * Turns a glyph's contours into a painter path and draws it, centred and scaled to the widget,
 * over the em box and its baseline. The path and the note are the whole state: a new glyph
 * replaces both, a note drops the path, and either schedules a repaint that reads them.
 */
#include "GlyphOutlineView.h"

#include <QPainter>

namespace {

// Font y grows upwards and painter y downwards, so y is flipped about the em box's top: with the
// top at 880, a point at 700 lands at 180 and the baseline at 880.
QPointF boxPoint(const font::Point& p) {
    return {p.x, font::kEmTop - p.y};
}

}  // namespace

QPainterPath glyphPath(const font::Glyph& glyph) {
    QPainterPath path;
    // Counters run against their outer contour, so the winding rule leaves them open.
    path.setFillRule(Qt::WindingFill);
    for (const font::Contour& contour : glyph.contours) {
        path.moveTo(boxPoint(contour.start));
        for (const font::Segment& s : contour.segments) {
            if (s.kind == font::Segment::Curve)
                path.cubicTo(boxPoint(s.c1), boxPoint(s.c2), boxPoint(s.end));
            else
                path.lineTo(boxPoint(s.end));
        }
        path.closeSubpath();
    }
    return path;
}

GlyphOutlineView::GlyphOutlineView(QWidget* parent) : QWidget(parent) {
    setMinimumSize(96, 96);
}

void GlyphOutlineView::setGlyph(const font::Glyph& glyph) {
    m_path = glyphPath(glyph);
    m_note = glyph.contours.isEmpty() ? QStringLiteral("无墨迹") : QString();
    update();
}

void GlyphOutlineView::setNote(const QString& note) {
    m_path = {};
    m_note = note;
    update();
}

void GlyphOutlineView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    // The largest centred square with two pixels to spare on each side: a 120 by 96 widget gives a
    // side of 92, moved by 14 and 2.
    const int side = qMin(width(), height()) - 4;
    if (side <= 0) return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate((width() - side) / 2.0, (height() - side) / 2.0);
    painter.scale(side / double(font::kUnitsPerEm), side / double(font::kUnitsPerEm));
    // The em box, and its baseline: where a glyph sits in the font.
    QPen light(QColor(0xB0, 0xC4, 0xDE), 0);
    // Width 0 makes the pen cosmetic, one pixel at any scale.
    painter.setPen(light);
    painter.drawRect(QRectF(0, 0, font::kUnitsPerEm, font::kEmTop - font::kEmBottom));
    light.setStyle(Qt::DashLine);
    painter.setPen(light);
    painter.drawLine(QPointF(0, font::kEmTop), QPointF(font::kUnitsPerEm, font::kEmTop));
    if (!m_path.isEmpty()) {
        // Without this the dashed baseline pen would also trace the outline.
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::Text));
        painter.drawPath(m_path);
    }
    if (!m_note.isEmpty()) {
        // Text is laid out in widget pixels, so the em scaling has to go first.
        painter.resetTransform();
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(rect(), Qt::AlignCenter, m_note);
    }
}
