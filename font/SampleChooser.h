#pragma once

#include "CutFolders.h"
#include "DraftGlyphs.h"
#include "InkMeasure.h"

#include <QList>

#include <array>
#include <optional>

// Which of a character's samples looks most like the writer's usual hand: each is measured
// against the writer's medians over all usable samples, and one that breaks into more or fewer
// pieces than the character's other samples is held back.
namespace font {

struct WriterNorm {
    static constexpr int kFeatures = 7;
    std::array<double, kFeatures> median{}, spread{};
};

WriterNorm writerNorm(const QList<InkMeasure>& usable);
// How far a sample lies from the writer's norm, in robust spreads; 0 at the medians.
double distanceToNorm(const InkMeasure& m, const WriterNorm& norm);

// The samples of one character, best first, blank and clipped ones last. measures[i] belongs
// to samples[i]; nothing where the sample was not measured (blank by the slicer, unreadable).
QList<RankedSample> rankSamples(const QList<Sample>& samples,
                                const QList<std::optional<InkMeasure>>& measures,
                                const WriterNorm& norm);

// The state a sample is ranked in.
SampleState sampleState(const Sample& sample, const std::optional<InkMeasure>& measure);

}  // namespace font
