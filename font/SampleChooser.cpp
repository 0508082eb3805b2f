#include "SampleChooser.h"

namespace font {

WriterNorm writerNorm(const QList<InkMeasure>&) {
    return {};
}

double distanceToNorm(const InkMeasure&, const WriterNorm&) {
    return 0;
}

SampleState sampleState(const Sample& sample, const std::optional<InkMeasure>&) {
    return sample.blank ? SampleState::Blank : SampleState::Usable;
}

QList<RankedSample> rankSamples(const QList<Sample>& samples,
                                const QList<std::optional<InkMeasure>>& measures,
                                const WriterNorm&) {
    QList<RankedSample> out;
    for (int i = 0; i < samples.size(); ++i)
        out.append({i, sampleState(samples[i], measures.value(i)), 0});
    return out;
}

}  // namespace font
