#pragma once

#include "Choices.h"
#include "CutFolders.h"
#include "Outline.h"
#include "Result.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>

// From cut folders to traced glyphs: every written cell cleaned and measured, the best sample
// of each character chosen (or the designer's pick), placed in the em with one scale for the
// writer, and traced.
namespace font {

// Why a sample was not chosen, or what to look at in it.
enum class SampleState {
    Usable,
    Blank,
    Clipped,
    Doubtful,  // usable, but worth a look (a dot that may be dust, odd ink)
};

struct RankedSample {
    int sample = -1;  // index into Writing::samples[character]
    SampleState state = SampleState::Usable;
    double score = 0;  // distance from the writer's typical sample; lower is better
};

struct CharacterResult {
    char32_t character = 0;
    QList<RankedSample> ranking;  // best first; blank and clipped ones last
    int chosen = -1;              // index into Writing::samples[character]; -1: none
    bool overridden = false;      // the choices file decided
    bool rejected = false;        // the designer rejected every sample
    bool outlier = false;         // more than 15 % off the writer's typical size
    double sizeRatio = 1;         // the chosen sample's size to the writer's typical
    Glyph glyph;                  // traced; empty contours when none is chosen
};

struct DraftGlyphsResult {
    Writing writing;
    QList<CharacterResult> characters;  // in the order of Writing::characters
    // Characters asked for without any sample, and those whose samples are all blank, or all
    // blank or clipped (at least one clipped), or chosen but doubtful.
    QList<char32_t> missing, blank, clipped, doubtful, rejected;
    // The writer's one scale, font units per mm, and typical ink size (the larger side of its
    // box, mm): what traceSample() and the outlier flags go by.
    double unitsPerMm = 0;
    double typicalSizeMm = 0;
};

struct Progress {
    QString stage;  // "读取" "清理" "挑选" "描摹", for the user
    int done = 0, total = 0;
};

struct DraftOptions {
    Choices choices;
    bool trace = true;                              // false: choose only (for reviewing)
    std::function<void(const Progress&)> progress;  // called from the calling thread only
    const std::atomic_bool* cancel = nullptr;
};

Result<DraftGlyphsResult> draftGlyphs(const QStringList& folders, const DraftOptions& options);

}  // namespace font
