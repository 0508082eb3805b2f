#pragma once

#include <QColor>
#include <QSize>
#include <QStyledItemDelegate>

// One tile of the review grid: the picture of the sample in use, the character below it in
// the interface's font, and a coloured word when there is something to say about it.
class GlyphTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    GlyphTileDelegate(QSize pictureSize, QObject* parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    QSize tileSize() const;
    // The colour a tile's word is drawn on.
    static QColor badgeColor(int marks);

private:
    QSize m_picture;
};
