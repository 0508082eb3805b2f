#pragma once

#include "DraftGlyphs.h"
#include "Outline.h"
#include "ReviewBook.h"

#include <QFutureWatcher>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class GlyphOutlineView;
class QLabel;
class QPushButton;
class QVBoxLayout;

// Every sample of one character, best first: its image beside its traced outline, its place
// in the ranking and its state, and a button to use it. Outlines are traced when the panel
// shows a character, in the background, one cell each.
class SampleDetailPanel : public QWidget {
    Q_OBJECT
public:
    explicit SampleDetailPanel(QWidget* parent = nullptr);

    // Shows a row of the book. draft: the ranking's result, whose writer's scale the outlines
    // are traced with; without it the outlines wait for it. canDecide: picks can be saved.
    void showRow(const review::ReviewBook& book, int row,
                 std::shared_ptr<const font::DraftGlyphsResult> draft, bool canDecide);
    // The same row after a decision: states and buttons anew, the outlines kept.
    void refresh(const review::ReviewBook& book, bool canDecide);
    void clear();
    int row() const { return m_row; }
    // A sample's button "选用", by its index among the character's samples; nullptr if none.
    QPushButton* pickButton(int sample) const;
    GlyphOutlineView* outlineView(int sample) const;
    // Until the outlines of the row shown are in.
    bool isTracing() const { return !m_tracing.isNull(); }

Q_SIGNALS:
    void pickRequested(int row, int sample);
    // The outlines of the row shown were traced.
    void outlinesTraced(int row);

private:
    struct Card {
        int sample = -1;
        QPointer<QWidget> frame;
        QPointer<QLabel> state;
        QPointer<QPushButton> pick;
        QPointer<GlyphOutlineView> outline;
    };

    void buildCards(const review::ReviewBook& book);
    void updateCards(const review::ReviewBook& book, bool canDecide);
    void trace(const review::ReviewBook& book);

    QVBoxLayout* m_layout;
    QList<Card> m_cards;
    int m_row = -1;
    std::shared_ptr<const font::DraftGlyphsResult> m_draft;
    QPointer<QFutureWatcher<QList<font::Glyph>>> m_tracing;
};
