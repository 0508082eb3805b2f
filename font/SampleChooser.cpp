#include "SampleChooser.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace font {

namespace {

using Features = std::array<double, WriterNorm::kFeatures>;

Features featuresOf(const InkMeasure& m) {
    const QPointF c = m.visualCentreMm();
    return {m.strokeWidthMm,  m.heavyShare, m.inkShare, m.boxMm.width(),
            m.boxMm.height(), c.x(),        c.y()};
}

// The least spread each feature is judged by, so that a writer who never varies in one does
// not make a hair's difference count: mm, shares, mm and mm.
constexpr Features kMinSpread = {0.05, 0.01, 0.005, 0.5, 0.5, 0.3, 0.3};
// How much each feature counts: a filled patch is the one fault that never passes for a hand.
constexpr Features kWeight = {1, 2, 1, 1, 1, 1, 1};
// What a piece more or fewer than the character's other samples costs, in spreads.
constexpr double kPartsPenalty = 1.5;
// What a dot that may be dust costs: a clean sample is preferred, all else near equal.
constexpr double kDoubtPenalty = 0.5;

double medianOf(std::vector<double> v) {
    if (v.empty()) return 0;
    const size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + qsizetype(mid), v.end());
    const double upper = v[mid];
    if (v.size() % 2) return upper;
    return (upper + *std::max_element(v.begin(), v.begin() + qsizetype(mid))) / 2;
}

bool usable(SampleState s) {
    return s == SampleState::Usable || s == SampleState::Doubtful;
}

int order(SampleState s) {
    return usable(s) ? 0 : s == SampleState::Clipped ? 1 : 2;
}

}  // namespace

WriterNorm writerNorm(const QList<InkMeasure>& measures) {
    WriterNorm norm;
    for (int f = 0; f < WriterNorm::kFeatures; ++f) {
        std::vector<double> values;
        values.reserve(size_t(measures.size()));
        for (const InkMeasure& m : measures)
            if (!m.blank) values.push_back(featuresOf(m)[size_t(f)]);
        const double median = medianOf(values);
        for (double& v : values) v = std::abs(v - median);
        // The median absolute deviation, scaled to a normal spread's standard deviation.
        norm.median[size_t(f)] = median;
        norm.spread[size_t(f)] = std::max(kMinSpread[size_t(f)], 1.4826 * medianOf(values));
    }
    return norm;
}

double distanceToNorm(const InkMeasure& m, const WriterNorm& norm) {
    const Features f = featuresOf(m);
    double sum = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        const double z = kWeight[i] * (f[i] - norm.median[i]) / std::max(1e-9, norm.spread[i]);
        sum += z * z;
    }
    return std::sqrt(sum);
}

SampleState sampleState(const Sample& sample, const std::optional<InkMeasure>& measure) {
    if (!measure || measure->blank) return SampleState::Blank;
    if (measure->clipped || sample.clipped) return SampleState::Clipped;
    if (measure->dotNearStroke || sample.doubtful) return SampleState::Doubtful;
    return SampleState::Usable;
}

QList<RankedSample> rankSamples(const QList<Sample>& samples,
                                const QList<std::optional<InkMeasure>>& measures,
                                const WriterNorm& norm) {
    QList<RankedSample> out;
    std::vector<double> parts;
    for (int i = 0; i < samples.size(); ++i) {
        const std::optional<InkMeasure> m = measures.value(i);
        out.append({i, sampleState(samples[i], m), 0});
        if (usable(out.last().state)) parts.push_back(m->parts);
    }
    const double typicalParts = medianOf(parts);
    for (RankedSample& r : out) {
        const std::optional<InkMeasure>& m = measures[r.sample];
        if (!m || m->blank) continue;
        r.score = distanceToNorm(*m, norm) + kPartsPenalty * std::abs(m->parts - typicalParts);
        if (r.state == SampleState::Doubtful) r.score += kDoubtPenalty;
    }
    std::stable_sort(out.begin(), out.end(), [](const RankedSample& a, const RankedSample& b) {
        if (order(a.state) != order(b.state)) return order(a.state) < order(b.state);
        return a.score < b.score;
    });
    return out;
}

}  // namespace font
