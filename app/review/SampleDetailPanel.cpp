/*
 * Shows the samples of one row as cards and traces their outlines on a worker thread. showRow
 * clears the panel, builds the cards, fills in what depends on ranking and decision, and starts
 * the trace; refresh repeats the filling in alone. m_cards keeps the order of the entry's ranking,
 * and the trace hands its glyphs back in that order. A click on a card's button does not change
 * the book: it is passed on as pickRequested, and refresh brings the cards up to date afterwards.
 */
#include "SampleDetailPanel.h"

#include "GlyphOutlineView.h"
#include "SampleTrace.h"
#include "ThumbnailCache.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

constexpr QSize kImageSize(120, 120);

QString stateName(font::SampleState state) {
    switch (state) {
        case font::SampleState::Usable:
            return QStringLiteral("可用");
        case font::SampleState::Blank:
            return QStringLiteral("空白");
        case font::SampleState::Clipped:
            return QStringLiteral("出框");
        case font::SampleState::Doubtful:
            return QStringLiteral("存疑");
    }
    return {};
}

}  // namespace

SampleDetailPanel::SampleDetailPanel(QWidget* parent) : QWidget(parent) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(4, 4, 4, 4);
    // This stretch stays the last item; buildCards inserts in front of it, which keeps the cards
    // at the top.
    m_layout->addStretch(1);
}

void SampleDetailPanel::clear() {
    if (m_tracing) {
        // Without the disconnect, a trace of the old row could end after the switch and put its
        // glyphs on the new cards. The work itself runs on and its result is dropped.
        m_tracing->disconnect(this);
        m_tracing->deleteLater();
        m_tracing.clear();
    }
    for (const Card& card : std::as_const(m_cards)) delete card.frame;
    m_cards.clear();
    m_row = -1;
    m_draft.reset();
}

void SampleDetailPanel::showRow(const review::ReviewBook& book, int row,
                                std::shared_ptr<const font::DraftGlyphsResult> draft,
                                bool canDecide) {
    // Comes before the range check, so a row outside the book leaves the panel empty with row() at
    // -1.
    clear();
    if (row < 0 || row >= book.size()) return;
    m_row = row;
    m_draft = std::move(draft);
    buildCards(book);
    updateCards(book, canDecide);
    trace(book);
}

void SampleDetailPanel::refresh(const review::ReviewBook& book, bool canDecide) {
    // Works on the cards already there: a new ranking needs showRow, to reorder them and trace the
    // outlines.
    if (m_row >= 0 && m_row < book.size()) updateCards(book, canDecide);
}

QPushButton* SampleDetailPanel::pickButton(int sample) const {
    for (const Card& card : m_cards)
        if (card.sample == sample) return card.pick;
    return nullptr;
}

GlyphOutlineView* SampleDetailPanel::outlineView(int sample) const {
    for (const Card& card : m_cards)
        if (card.sample == sample) return card.outline;
    return nullptr;
}

void SampleDetailPanel::buildCards(const review::ReviewBook& book) {
    const QList<font::Sample>& samples = book.samples(m_row);
    // A sample missing from the ranking gets no card. The index given to at() below is in range
    // because ReviewBook drops others from the ranking.
    for (const font::RankedSample& ranked : book.entry(m_row).ranking) {
        const font::Sample& sample = samples.at(ranked.sample);
        Card card;
        card.sample = ranked.sample;
        auto* frame = new QFrame(this);
        frame->setFrameShape(QFrame::StyledPanel);
        frame->setObjectName(QStringLiteral("sampleCard"));
        auto* row = new QHBoxLayout(frame);
        auto* image = new QLabel(frame);
        image->setFixedSize(kImageSize);
        image->setAlignment(Qt::AlignCenter);
        // Decodes at once on the calling thread, bypassing the cache.
        const QImage picture = ThumbnailCache::decode(sample.path(), kImageSize);
        if (picture.isNull())
            image->setText(QStringLiteral("无法读取"));
        else
            image->setPixmap(QPixmap::fromImage(picture));
        image->setToolTip(sample.path());
        card.outline = new GlyphOutlineView(frame);
        card.outline->setFixedSize(kImageSize);
        auto* side = new QVBoxLayout();
        card.state = new QLabel(frame);
        card.state->setTextFormat(Qt::PlainText);
        card.pick = new QPushButton(QStringLiteral("选用"), frame);
        card.pick->setObjectName(QStringLiteral("btnPick%1").arg(ranked.sample));
        // The index is copied, as ranked ends with the loop; m_row is read at the click and still
        // fits, since clear removes the buttons along with the row.
        connect(card.pick, &QPushButton::clicked, this,
                [this, s = ranked.sample] { Q_EMIT pickRequested(m_row, s); });
        side->addWidget(card.state);
        side->addWidget(card.pick);
        side->addStretch(1);
        row->addWidget(image);
        row->addWidget(card.outline);
        row->addLayout(side, 1);
        card.frame = frame;
        m_layout->insertWidget(m_layout->count() - 1, frame);
        m_cards.append(card);
    }
}

// A clipped sample can still be picked; one that is blank or already in use cannot.
void SampleDetailPanel::updateCards(const review::ReviewBook& book, bool canDecide) {
    const review::Entry& e = book.entry(m_row);
    const QList<font::Sample>& samples = book.samples(m_row);
    for (const Card& card : std::as_const(m_cards)) {
        const font::Sample& sample = samples.at(card.sample);
        const font::SampleState state = book.stateOf(m_row, card.sample);
        const int rank = book.rankOf(m_row, card.sample);
        QStringList lines;
        lines << (rank > 0 ? QStringLiteral("第 %1 名 · %2").arg(rank).arg(stateName(state))
                           : QStringLiteral("未排序 · %1").arg(stateName(state)));
        lines << QStringLiteral("第 %1 页 第 %2 遍").arg(sample.page).arg(sample.repeat);
        const bool inUse = card.sample == e.chosen;
        if (inUse)
            lines << ((e.marks & review::Overridden) ? QStringLiteral("在用（已改选）")
                                                     : QStringLiteral("在用（自动）"));
        else if (card.sample == e.automatic)
            lines << QStringLiteral("自动选择");
        card.state->setText(lines.join(u'\n'));
        // The selector names the object because QLabel is a QFrame too: a plain QFrame rule would
        // put the border round the labels as well.
        card.frame->setStyleSheet(
            inUse ? QStringLiteral("QFrame#sampleCard { border: 2px solid #1565C0; }") : QString());
        // A blank cell holds nothing to use.
        card.pick->setEnabled(canDecide && !inUse && state != font::SampleState::Blank);
        card.pick->setText(inUse ? QStringLiteral("在用") : QStringLiteral("选用"));
    }
}

void SampleDetailPanel::trace(const review::ReviewBook& book) {
    // Without a draft no watcher is made, so isTracing() stays false and outlinesTraced is not
    // emitted.
    if (!m_draft) {
        for (const Card& card : std::as_const(m_cards))
            card.outline->setNote(QStringLiteral("排序后显示轮廓"));
        return;
    }
    QList<font::Sample> samples;
    for (const Card& card : std::as_const(m_cards)) {
        samples.append(book.samples(m_row).at(card.sample));
        card.outline->setNote(QStringLiteral("描摹中…"));
    }
    auto* watcher = new QFutureWatcher<QList<font::Glyph>>(this);
    m_tracing = watcher;
    // Connected before setFuture, so a trace that ends at once is still reported.
    connect(watcher, &QFutureWatcher<QList<font::Glyph>>::finished, this, [this, watcher] {
        watcher->deleteLater();
        // Cleared before the signal below, so a slot on outlinesTraced finds isTracing() false.
        m_tracing.clear();
        const QList<font::Glyph> glyphs = watcher->result();
        for (int i = 0; i < m_cards.size() && i < glyphs.size(); ++i)
            if (m_cards.at(i).outline) m_cards.at(i).outline->setGlyph(glyphs.at(i));
        Q_EMIT outlinesTraced(m_row);
    });
    // The copies travel with the work: a panel closed meanwhile leaves nothing dangling.
    watcher->setFuture(QtConcurrent::run([samples, draft = m_draft] {
        // A blank sample adds an empty glyph rather than none, so that glyph i still belongs to
        // card i.
        QList<font::Glyph> glyphs;
        for (const font::Sample& sample : samples)
            glyphs.append(sample.blank ? font::Glyph{sample.character, {}}
                                       : font::traceSample(sample, *draft));
        return glyphs;
    }));
}
