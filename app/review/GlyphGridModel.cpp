/*
 * Presents a book of characters as list rows for a view and narrows them by mark. The list model
 * owns the book, and its changing methods alter the book first, then notify the views and emit
 * marksChanged() so that counts follow. Pictures come late: data() notes the row under the
 * picture's path, and thumbnailReady() later has that tile repainted. The filter model asks the
 * source's book directly, by source row, so rows seen through the filter must be mapped before
 * they are used on the book.
 */
#include "GlyphGridModel.h"

#include "ThumbnailCache.h"

#include <QPixmap>

GlyphGridModel::GlyphGridModel(ThumbnailCache* thumbnails, QObject* parent)
    : QAbstractListModel(parent), m_thumbnails(thumbnails) {
    connect(m_thumbnails, &ThumbnailCache::ready, this, &GlyphGridModel::thumbnailReady);
}

QString GlyphGridModel::characterText(char32_t c) {
    return QString::fromUcs4(&c, 1);
}

int GlyphGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_book.size();
}

QVariant GlyphGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_book.size()) return {};
    const int row = index.row();
    const review::Entry& e = m_book.entry(row);
    const font::Sample* sample = m_book.chosenSample(row);
    const QString path = sample ? sample->path() : QString();
    switch (role) {
        case Qt::DisplayRole:
            return characterText(e.character);
        case Qt::DecorationRole: {
            if (path.isEmpty()) return {};
            // Asked only for tiles being painted: that is what keeps decoding lazy.
            const QPixmap picture = m_thumbnails->thumbnail(path);
            // A picture that may still come is noted once per path and row. Without the contains()
            // check each repaint would add the same pair again, since a multi-hash keeps
            // duplicates.
            if (picture.isNull() && !m_thumbnails->isUnreadable(path) &&
                !m_waiting.contains(path, row))
                m_waiting.insert(path, row);
            return picture;
        }
        case Qt::ToolTipRole: {
            const QString badge = review::badgeText(e.marks);
            QString tip = QStringLiteral("%1  U+%2")
                              .arg(characterText(e.character))
                              .arg(uint(e.character), 4, 16, QLatin1Char('0'))
                              .toUpper();
            if (!badge.isEmpty()) tip += QStringLiteral("：") + badge;
            return tip;
        }
        case MarksRole:
            return e.marks;
        case BadgeRole:
            return review::badgeText(e.marks);
        case SamplePathRole:
            return path;
        case UnreadableRole:
            return !path.isEmpty() && m_thumbnails->isUnreadable(path);
        case CharacterRole:
            return uint(e.character);
    }
    return {};
}

void GlyphGridModel::setBook(review::ReviewBook book) {
    beginResetModel();
    m_book = std::move(book);
    // The waiting rows are numbers in the old book and would point at other characters in the new
    // one.
    m_waiting.clear();
    endResetModel();
    Q_EMIT marksChanged();
}

void GlyphGridModel::applyDraft(const font::DraftGlyphsResult& draft) {
    m_book.applyDraft(draft);
    // An empty book has no last row: size() - 1 would be -1.
    if (m_book.size() > 0) Q_EMIT dataChanged(index(0), index(m_book.size() - 1));
    Q_EMIT marksChanged();
}

bool GlyphGridModel::pick(int row, int sample) {
    // False from the book means no signals, and tells the caller that there is nothing to save.
    if (!m_book.pick(row, sample)) return false;
    rowChanged(row);
    return true;
}

bool GlyphGridModel::rejectAll(int row) {
    if (!m_book.rejectAll(row)) return false;
    rowChanged(row);
    return true;
}

bool GlyphGridModel::restoreAutomatic(int row) {
    if (!m_book.restoreAutomatic(row)) return false;
    rowChanged(row);
    return true;
}

void GlyphGridModel::putBack(int row, const std::optional<font::Override>& decision) {
    if (row < 0 || row >= m_book.size()) return;
    m_book.putBack(row, decision);
    rowChanged(row);
}

void GlyphGridModel::rowChanged(int row) {
    // Without a list of roles the views take everything about the tile as changed: sample, picture
    // and marks.
    Q_EMIT dataChanged(index(row), index(row));
    Q_EMIT marksChanged();
}

void GlyphGridModel::thumbnailReady(const QString& path) {
    // The rows are copied and dropped before any signal, so a tile that asks for its picture again
    // meanwhile is noted afresh, not erased.
    const QList<int> rows = m_waiting.values(path);
    m_waiting.remove(path);
    for (int row : rows)
        if (row < m_book.size()) Q_EMIT dataChanged(index(row), index(row), {Qt::DecorationRole});
}

GlyphFilterModel::GlyphFilterModel(GlyphGridModel* source, QObject* parent)
    : QSortFilterProxyModel(parent), m_grid(source) {
    setSourceModel(source);
    // A tile whose marks change leaves or joins the filtered grid at once.
    setDynamicSortFilter(true);
}

void GlyphFilterModel::setFilter(review::Filter filter) {
    if (filter == m_filter) return;
    m_filter = filter;
    invalidateFilter();
}

bool GlyphFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    // All is answered without asking the book.
    return m_filter == review::Filter::All || m_grid->book().matches(sourceRow, m_filter);
}
