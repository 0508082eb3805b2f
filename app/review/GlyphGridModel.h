#pragma once

#include "ReviewBook.h"

#include <QAbstractListModel>
#include <QSortFilterProxyModel>

class ThumbnailCache;

// Every character of the review as a tile: its text, the picture of the sample in use and
// what the tile says. The book lives here; the window changes it through the model, so that
// the tiles follow.
class GlyphGridModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        MarksRole = Qt::UserRole + 1,  // review::Mark bits
        BadgeRole,                     // "已改选", "缺字"…; empty when nothing is to be said
        SamplePathRole,                // the sample in use; empty when none
        UnreadableRole,                // its image cannot be read
        CharacterRole,                 // the code point, as uint
    };

    GlyphGridModel(ThumbnailCache* thumbnails, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const review::ReviewBook& book() const { return m_book; }
    void setBook(review::ReviewBook book);
    void applyDraft(const font::DraftGlyphsResult& draft);
    bool pick(int row, int sample);
    bool rejectAll(int row);
    bool restoreAutomatic(int row);
    // Puts back a character's decision as it was (after a save failed).
    void putBack(int row, const std::optional<font::Override>& decision);

    static QString characterText(char32_t c);

Q_SIGNALS:
    // Marks changed somewhere: counts are to be recomputed.
    void marksChanged();

private:
    void rowChanged(int row);
    void thumbnailReady(const QString& path);

    review::ReviewBook m_book;
    ThumbnailCache* m_thumbnails;
    // Rows whose tile waits for a picture, by the picture's path.
    mutable QMultiHash<QString, int> m_waiting;
};

// The tiles a filter lets through.
class GlyphFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit GlyphFilterModel(GlyphGridModel* source, QObject* parent = nullptr);
    void setFilter(review::Filter filter);
    review::Filter filter() const { return m_filter; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    GlyphGridModel* m_grid;
    review::Filter m_filter = review::Filter::All;
};
