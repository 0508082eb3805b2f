/*
 * Paints a tile of the review grid from data the index supplies by role. The marks pick an accent
 * colour, which goes on the border of an unselected tile and behind the badge word; picture,
 * caption and badge are laid out inside the cell. tileSize and paint both build on kPad and the
 * picture size, so a change to the layout in one needs the same change in the other.
 */
#include "GlyphTileDelegate.h"

#include "GlyphGridModel.h"
#include "ReviewBook.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>

namespace {

constexpr int kPad = 4;

}  // namespace

GlyphTileDelegate::GlyphTileDelegate(QSize pictureSize, QObject* parent)
    : QStyledItemDelegate(parent), m_picture(pictureSize) {}

QSize GlyphTileDelegate::tileSize() const {
    const int line = QFontMetrics(QApplication::font()).height();
    // Three pads in height: above the picture, between it and the caption, and below the caption.
    // A 96 by 96 picture with a 16 pixel line gives 104 by 124.
    return {m_picture.width() + 2 * kPad, m_picture.height() + line + 3 * kPad};
}

QSize GlyphTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return tileSize();
}

// Tests the marks in the same order as badgeText, so word and colour agree when several are set: a
// rejected character also carries Overridden and must turn red, not blue. No mark gives an invalid
// colour.
QColor GlyphTileDelegate::badgeColor(int marks) {
    using namespace review;
    if (marks & Rejected) return QColor(0xC6, 0x28, 0x28);
    if (marks & Overridden) return QColor(0x15, 0x65, 0xC0);
    if (marks & (Missing | Blank)) return QColor(0x75, 0x75, 0x75);
    if (marks & Clipped) return QColor(0xE6, 0x51, 0x00);
    if (marks & Doubtful) return QColor(0xB2, 0x8A, 0x00);
    return {};
}

void GlyphTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    painter->save();
    const QRect tile = option.rect.adjusted(1, 1, -1, -1);
    const int marks = index.data(GlyphGridModel::MarksRole).toInt();
    const QString badge = index.data(GlyphGridModel::BadgeRole).toString();
    const QColor accent = badgeColor(marks);
    const bool selected = option.state & QStyle::State_Selected;

    QColor background = option.palette.color(QPalette::Base);
    if (accent.isValid()) background = QColor::fromHsv(accent.hue(), 18, 250);
    painter->fillRect(tile, background);
    painter->setPen(selected ? QPen(option.palette.color(QPalette::Highlight), 2)
                             : QPen(accent.isValid() ? accent : QColor(0xDD, 0xDD, 0xDD), 1));
    painter->drawRect(tile.adjusted(0, 0, -1, -1));

    // The -1 takes back the pixel by which tile was inset, so the picture starts kPad from the
    // cell's edge.
    const QRect pictureBox(tile.left() + kPad - 1, tile.top() + kPad - 1, m_picture.width(),
                           m_picture.height());
    // A tile with a path but no picture, and not flagged unreadable, falls through the cases below
    // and gets no text.
    const QPixmap picture = index.data(Qt::DecorationRole).value<QPixmap>();
    painter->setPen(option.palette.color(QPalette::PlaceholderText));
    if (!picture.isNull()) {
        const QSize shown = picture.size().scaled(pictureBox.size(), Qt::KeepAspectRatio);
        QRect target(QPoint(), shown);
        target.moveCenter(pictureBox.center());
        painter->drawPixmap(target, picture);
    } else if (index.data(GlyphGridModel::UnreadableRole).toBool()) {
        painter->drawText(pictureBox, Qt::AlignCenter, QStringLiteral("无法读取"));
    } else if (index.data(GlyphGridModel::SamplePathRole).toString().isEmpty()) {
        painter->drawText(pictureBox, Qt::AlignCenter, QStringLiteral("—"));
    }

    const QRect caption(tile.left() + kPad, pictureBox.bottom() + kPad, tile.width() - 2 * kPad,
                        tile.bottom() - pictureBox.bottom() - kPad);
    painter->setFont(option.font);
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(caption, Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(Qt::DisplayRole).toString());
    if (!badge.isEmpty()) {
        QFont small = option.font;
        // A font sized in pixels reports a point size of -1, so it is shrunk in pixels: 16 becomes
        // 13, and 9 would become 7 but is held at 8.
        if (small.pointSizeF() > 0)
            small.setPointSizeF(small.pointSizeF() * 0.85);
        else
            small.setPixelSize(qMax(8, small.pixelSize() * 85 / 100));
        painter->setFont(small);
        const QFontMetrics metrics(small);
        QRect pill(0, 0, metrics.horizontalAdvance(badge) + 6, metrics.height());
        // moveCenter settles the vertical place; moveRight then changes x alone, so this order
        // leaves the pill centred in height and flush right.
        pill.moveCenter(caption.center());
        pill.moveRight(caption.right());
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(accent);
        painter->drawRoundedRect(pill, 3, 3);
        painter->setPen(Qt::white);
        painter->drawText(pill, Qt::AlignCenter, badge);
    }
    painter->restore();
}
