#pragma once

#include "Outline.h"

#include <QPainterPath>
#include <QWidget>

// A traced glyph as a path in a 1000-unit box, y downwards: font units with the em box's top
// (880) at 0 and its bottom (-120) at 1000.
QPainterPath glyphPath(const font::Glyph& glyph);

// A traced outline drawn in its em box, the box lightly behind it.
class GlyphOutlineView : public QWidget {
    Q_OBJECT
public:
    explicit GlyphOutlineView(QWidget* parent = nullptr);

    void setGlyph(const font::Glyph& glyph);
    // Shown instead of an outline: "描摹中…", "无墨迹"…
    void setNote(const QString& note);
    const QPainterPath& path() const { return m_path; }
    QString note() const { return m_note; }

    QSize sizeHint() const override { return {120, 120}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPainterPath m_path;
    QString m_note;
};
