#pragma once

#include "Choices.h"
#include "CutFolders.h"
#include "DraftGlyphs.h"

#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <optional>

// What the review window knows of every character, without widgets: its samples in ranking
// order, the chooser's sample, the designer's decision and what the tile says about it.
//
// The window shows the cut folders at once, before anything is ranked: each character's first
// sample that is neither blank nor clipped stands in for the chooser's. The ranking replaces
// it when it arrives. The designer's decisions are the choices file's and win over both.
namespace review {

// What a tile says about its character; one character may carry several.
enum Mark : int {
    Missing = 1 << 0,     // no sample at all
    Blank = 1 << 1,       // every sample blank
    Clipped = 1 << 2,     // every sample blank or clipped, at least one clipped
    Doubtful = 1 << 3,    // the sample in use is worth a look
    Overridden = 1 << 4,  // the designer decided: a pick of their own, or none at all
    Rejected = 1 << 5,    // the designer wants none of the samples
};

enum class Filter { All, Missing, Blank, Clipped, Doubtful, Overridden };
constexpr std::array<Filter, 6> kFilters{Filter::All,     Filter::Missing,  Filter::Blank,
                                         Filter::Clipped, Filter::Doubtful, Filter::Overridden};
QString filterName(Filter filter);  // 全部, 缺字, …
// The tile's word for its marks, the weightiest first: "不用", "已改选", "缺字"…; empty when
// nothing is to be said.
QString badgeText(int marks);

struct Entry {
    char32_t character = 0;
    // Indexes into the character's samples with their states, best first; blank and clipped
    // ones last. Before the ranking: in the folders' order, with the slicer's findings.
    QList<font::RankedSample> ranking;
    int automatic = -1;  // the chooser's sample; -1: none is usable
    int chosen = -1;     // the sample in use: the designer's pick, else the chooser's
    bool outlier = false;
    int marks = 0;
};

class ReviewBook {
public:
    ReviewBook() = default;
    ReviewBook(font::Writing writing, font::Choices choices);

    // The chooser's ranking (made without the designer's choices) replaces the stand-ins.
    void applyDraft(const font::DraftGlyphsResult& draft);
    bool isRanked() const { return m_ranked; }

    const font::Writing& writing() const { return m_writing; }
    const font::Choices& choices() const { return m_choices; }
    int size() const { return int(m_entries.size()); }
    const Entry& entry(int row) const { return m_entries.at(row); }
    int rowOf(char32_t character) const { return m_rows.value(character, -1); }
    const QList<font::Sample>& samples(int row) const;
    // The sample in use, or nullptr.
    const font::Sample* chosenSample(int row) const;
    // Where a sample stands in the ranking, from 1; 0 when the ranking has not come.
    int rankOf(int row, int sample) const;
    font::SampleState stateOf(int row, int sample) const;

    // The designer's decisions; false when nothing changed. The caller saves choices().
    bool pick(int row, int sample);
    bool rejectAll(int row);
    bool restoreAutomatic(int row);
    // A character's decision as it was (after a save failed): an override, or none.
    void putBack(int row, const std::optional<font::Override>& decision);

    bool matches(int row, Filter filter) const;
    int count(Filter filter) const;
    // Characters without a usable sample (missing, blank, clipped, rejected), in table order.
    QList<char32_t> retakeCharacters() const;

private:
    void settle(int row);

    font::Writing m_writing;
    font::Choices m_choices;
    QList<Entry> m_entries;
    QHash<char32_t, int> m_rows;
    // Of each row: the marks of its samples alone (missing, blank, clipped), and whether the
    // chooser found its own choice doubtful.
    QList<int> m_sampleMarks;
    QList<bool> m_automaticDoubtful;
    bool m_ranked = false;
};

}  // namespace review
