/*
 * Merges what the slicer, the chooser and the designer say of a character into one Entry per row.
 * The constructor fills the rows from the slicer's findings, applyDraft overwrites them with the
 * ranking, and a decision changes m_choices; after such a change settle works out the sample in
 * use and the marks. m_entries, m_sampleMarks and m_automaticDoubtful run in parallel by row, and
 * m_rows maps a character to that row. Samples are named by their index in m_writing, while picks
 * are kept by path, so they hold when the ranking changes.
 */
#include "ReviewBook.h"

#include <QDir>
#include <QSet>

#include <algorithm>

namespace review {

namespace {

// Makes two spellings of a path comparable as text, without touching the disk: cut/./a.png and
// cut//a.png both become cut/a.png.
QString samePath(const QString& path) {
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

// The slicer's finding about one sample, as the chooser would put it.
font::SampleState slicerState(const font::Sample& sample) {
    // Blank outweighs clipped, and clipped outweighs doubtful, when several flags are set.
    if (sample.blank) return font::SampleState::Blank;
    if (sample.clipped) return font::SampleState::Clipped;
    if (sample.doubtful) return font::SampleState::Doubtful;
    return font::SampleState::Usable;
}

bool isUsable(font::SampleState state) {
    return state == font::SampleState::Usable || state == font::SampleState::Doubtful;
}

// A doubtful sample counts as usable, so one is enough for 0; settle adds the doubt later, for the
// sample in use. One clipped among blanks gives Clipped, not Blank.
int categoryMarks(const QList<font::RankedSample>& ranking) {
    if (ranking.isEmpty()) return Missing;
    bool clipped = false;
    for (const font::RankedSample& r : ranking) {
        if (isUsable(r.state)) return 0;
        clipped = clipped || r.state == font::SampleState::Clipped;
    }
    return clipped ? Clipped : Blank;
}

}  // namespace

QString filterName(Filter filter) {
    switch (filter) {
        case Filter::All:
            return QStringLiteral("全部");
        case Filter::Missing:
            return QStringLiteral("缺字");
        case Filter::Blank:
            return QStringLiteral("空白");
        case Filter::Clipped:
            return QStringLiteral("出框");
        case Filter::Doubtful:
            return QStringLiteral("存疑");
        case Filter::Overridden:
            return QStringLiteral("已改选");
    }
    return {};
}

QString badgeText(int marks) {
    if (marks & Rejected) return QStringLiteral("不用");
    if (marks & Overridden) return QStringLiteral("已改选");
    if (marks & Missing) return QStringLiteral("缺字");
    if (marks & Blank) return QStringLiteral("空白");
    if (marks & Clipped) return QStringLiteral("出框");
    if (marks & Doubtful) return QStringLiteral("存疑");
    return {};
}

ReviewBook::ReviewBook(font::Writing writing, font::Choices choices)
    : m_writing(std::move(writing)), m_choices(std::move(choices)) {
    m_entries.reserve(m_writing.characters.size());
    for (char32_t c : m_writing.characters) {
        // A character repeated in the table keeps its first row, so there can be fewer rows than
        // characters.
        if (m_rows.contains(c)) continue;
        Entry e;
        e.character = c;
        const QList<font::Sample> all = m_writing.samples.value(c);
        QList<font::RankedSample> usable, unusable;
        for (int i = 0; i < all.size(); ++i) {
            const font::SampleState state = slicerState(all.at(i));
            (isUsable(state) ? usable : unusable).append({i, state, 0});
        }
        // Folder order is kept within both groups: samples blank, usable, doubtful give the
        // ranking 1, 2, 0 and automatic 1.
        e.ranking = usable + unusable;
        if (!usable.isEmpty()) e.automatic = usable.constFirst().sample;
        m_rows.insert(c, int(m_entries.size()));
        m_entries.append(e);
        m_sampleMarks.append(categoryMarks(e.ranking));
        m_automaticDoubtful.append(false);
    }
    for (int row = 0; row < size(); ++row) settle(row);
}

void ReviewBook::applyDraft(const font::DraftGlyphsResult& draft) {
    const QSet<char32_t> missing(draft.missing.begin(), draft.missing.end());
    const QSet<char32_t> blank(draft.blank.begin(), draft.blank.end());
    const QSet<char32_t> clipped(draft.clipped.begin(), draft.clipped.end());
    const QSet<char32_t> doubtful(draft.doubtful.begin(), draft.doubtful.end());
    for (const font::CharacterResult& result : draft.characters) {
        const int row = rowOf(result.character);
        if (row < 0) continue;
        Entry& e = m_entries[row];
        const int sampleCount = int(samples(row).size());
        QList<font::RankedSample> ranking;
        for (const font::RankedSample& r : result.ranking)
            if (r.sample >= 0 && r.sample < sampleCount) ranking.append(r);
        e.ranking = ranking;
        e.automatic = result.chosen >= 0 && result.chosen < sampleCount ? result.chosen : -1;
        e.outlier = result.outlier;
        int marks = 0;
        if (missing.contains(result.character)) marks |= Missing;
        if (blank.contains(result.character)) marks |= Blank;
        if (clipped.contains(result.character)) marks |= Clipped;
        m_sampleMarks[row] = marks;
        m_automaticDoubtful[row] = doubtful.contains(result.character) || result.outlier;
    }
    m_ranked = true;
    for (int row = 0; row < size(); ++row) settle(row);
}

const QList<font::Sample>& ReviewBook::samples(int row) const {
    static const QList<font::Sample> none;
    const auto it = m_writing.samples.constFind(m_entries.at(row).character);
    return it == m_writing.samples.constEnd() ? none : *it;
}

const font::Sample* ReviewBook::chosenSample(int row) const {
    const int chosen = m_entries.at(row).chosen;
    return chosen >= 0 ? &samples(row).at(chosen) : nullptr;
}

int ReviewBook::rankOf(int row, int sample) const {
    if (!m_ranked) return 0;
    const QList<font::RankedSample>& ranking = m_entries.at(row).ranking;
    for (int i = 0; i < ranking.size(); ++i)
        if (ranking.at(i).sample == sample) return i + 1;
    return 0;
}

// A sample the ranking left out gets the slicer's state; sample must be a valid index.
font::SampleState ReviewBook::stateOf(int row, int sample) const {
    for (const font::RankedSample& r : m_entries.at(row).ranking)
        if (r.sample == sample) return r.state;
    return slicerState(samples(row).at(sample));
}

// The entry's choice and marks from the chooser's and the designer's say.
void ReviewBook::settle(int row) {
    Entry& e = m_entries[row];
    // Starts again from the chooser's sample and the samples' own marks, so settle can be run
    // repeatedly and a removed decision leaves no trace.
    e.chosen = e.automatic;
    e.marks = m_sampleMarks.at(row);
    const auto decision = m_choices.overrides.constFind(e.character);
    if (decision != m_choices.overrides.constEnd()) {
        if (decision->rejected) {
            e.chosen = -1;
            e.marks |= Overridden | Rejected;
        } else {
            // A pick that names none of the samples (a folder moved without the file) is
            // left in the file, but the chooser's sample stays in use.
            const QList<font::Sample>& all = samples(row);
            const QString wanted = samePath(decision->pick);
            const auto it = std::find_if(all.begin(), all.end(), [&](const font::Sample& s) {
                return samePath(s.path()) == wanted;
            });
            if (it != all.end()) {
                e.chosen = int(it - all.begin());
                e.marks |= Overridden;
            }
        }
    }
    // Doubt found by the chooser counts while its own sample is in use: picking another, usable
    // sample drops the mark, picking the same one keeps it. With nothing chosen there is no doubt
    // to show.
    const bool doubtful = e.chosen >= 0 && (stateOf(row, e.chosen) == font::SampleState::Doubtful ||
                                            (e.chosen == e.automatic && m_automaticDoubtful[row]));
    if (doubtful) e.marks |= Doubtful;
}

// Picking the chooser's own sample is still a decision: it is stored, and the row is marked
// Overridden until the decision is removed or replaced.
bool ReviewBook::pick(int row, int sample) {
    if (row < 0 || row >= size() || sample < 0 || sample >= samples(row).size()) return false;
    const font::Override wanted{samples(row).at(sample).path(), false};
    font::Override& current = m_choices.overrides[m_entries.at(row).character];
    if (current == wanted) return false;
    current = wanted;
    settle(row);
    return true;
}

bool ReviewBook::rejectAll(int row) {
    if (row < 0 || row >= size()) return false;
    const font::Override wanted{QString(), true};
    font::Override& current = m_choices.overrides[m_entries.at(row).character];
    if (current == wanted) return false;
    current = wanted;
    settle(row);
    return true;
}

// True whenever a decision was removed, even if its pick named no sample and the tile looks the
// same.
bool ReviewBook::restoreAutomatic(int row) {
    if (row < 0 || row >= size() || !m_choices.overrides.remove(m_entries.at(row).character))
        return false;
    settle(row);
    return true;
}

// Undoes a decision: take the old one from choices() before the change, and pass nullopt if there
// was none.
void ReviewBook::putBack(int row, const std::optional<font::Override>& decision) {
    if (row < 0 || row >= size()) return;
    const char32_t c = m_entries.at(row).character;
    if (decision)
        m_choices.overrides.insert(c, *decision);
    else
        m_choices.overrides.remove(c);
    settle(row);
}

bool ReviewBook::matches(int row, Filter filter) const {
    const int marks = m_entries.at(row).marks;
    switch (filter) {
        case Filter::All:
            return true;
        case Filter::Missing:
            return marks & Missing;
        case Filter::Blank:
            return marks & Blank;
        case Filter::Clipped:
            return marks & Clipped;
        case Filter::Doubtful:
            return marks & Doubtful;
        case Filter::Overridden:
            return marks & Overridden;
    }
    return false;
}

// The filters overlap, so their counts need not add up to the rows: a missing character that was
// rejected is counted under both Missing and Overridden.
int ReviewBook::count(Filter filter) const {
    int n = 0;
    for (int row = 0; row < size(); ++row)
        if (matches(row, filter)) ++n;
    return n;
}

// Goes by the sample in use, not by the marks: a character with nothing but clipped samples is
// left out once the designer picks one of them.
QList<char32_t> ReviewBook::retakeCharacters() const {
    QList<char32_t> out;
    for (const Entry& e : m_entries)
        if (e.chosen < 0) out.append(e.character);
    return out;
}

}  // namespace review
