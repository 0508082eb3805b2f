#include "DraftGlyphs.h"

#include "CellCleaner.h"
#include "CellImage.h"
#include "GlyphPlacement.h"
#include "InkMeasure.h"
#include "SampleChooser.h"
#include "Tracer.h"

#include <QDir>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <numeric>
#include <optional>
#include <vector>

namespace font {

namespace {

// A sample: its character's place in Writing::characters and its own among its samples.
struct SampleRef {
    int character = 0;
    int sample = 0;
};

struct Measured {
    std::optional<InkMeasure> measure;
    double pxPerMm = 0;
    PackedInk ink;  // kept for tracing, so that no image is read or cleaned twice
};

Failure cancelled() {
    return Failure{QStringLiteral("已取消")};
}

bool isCancelled(const DraftOptions& options) {
    return options.cancel && options.cancel->load();
}

void report(const DraftOptions& options, const QString& stage, int done, int total) {
    if (options.progress) options.progress(Progress{stage, done, total});
}

// work(i) for i in [0, total) on the thread pool, a slice at a time, so that progress is told
// and a cancel heard from the calling thread between slices. False when cancelled.
template <typename Work>
bool inParallel(int total, const QString& stage, const DraftOptions& options, Work work) {
    const int slice = std::max(16, total / 50);
    report(options, stage, 0, total);
    std::vector<int> items;
    for (int start = 0; start < total; start += slice) {
        if (isCancelled(options)) return false;
        items.resize(size_t(std::min(slice, total - start)));
        std::iota(items.begin(), items.end(), start);
        QtConcurrent::blockingMap(items, [&work, &options](int i) {
            if (!isCancelled(options)) work(i);
        });
        report(options, stage, std::min(total, start + slice), total);
    }
    return !isCancelled(options);
}

// Which sample the designer picked, by its path; -1 when none of them is that file.
int pickedSample(const QList<Sample>& samples, const QString& pick) {
    const QString wanted = QDir::cleanPath(pick);
    for (int i = 0; i < samples.size(); ++i)
        if (QDir::cleanPath(samples[i].path()) == wanted) return i;
    return -1;
}

Measured measured(const Sample& sample) {
    Measured out;
    const Result<cv::Mat> grey = readCellImage(sample.path());
    if (!grey.ok()) return out;
    const CellPrint print = cellPrint(sample.guides, grey->size(), sample.inner);
    out.pxPerMm = print.pxPerMm;
    const CleanCell clean = cleanCell(*grey, print);
    out.measure = measureInk(clean, sample.inner, print.pxPerMm);
    out.ink = packedInk(clean.ink);
    return out;
}

bool usable(SampleState s) {
    return s == SampleState::Usable || s == SampleState::Doubtful;
}

// Per character of Writing::characters, per sample.
using Measures = std::vector<std::vector<Measured>>;

// Every sample with something written, and every one the designer picked, read, cleaned and
// measured. False when cancelled.
bool measureAll(const Writing& w, const DraftOptions& options, Measures& measures) {
    std::vector<SampleRef> refs;
    for (int c = 0; c < w.characters.size(); ++c) {
        const char32_t ch = w.characters[c];
        const QList<Sample> samples = w.samples.value(ch);
        const Override o = options.choices.overrides.value(ch);
        const int picked = o.rejected ? -1 : pickedSample(samples, o.pick);
        measures.emplace_back(size_t(samples.size()));
        for (int s = 0; s < samples.size(); ++s)
            if (!samples[s].blank || s == picked) refs.push_back({c, s});
    }
    return inParallel(int(refs.size()), QStringLiteral("清理"), options, [&](int i) {
        const SampleRef r = refs[size_t(i)];
        measures[size_t(r.character)][size_t(r.sample)] =
            measured(w.samples.value(w.characters[r.character])[r.sample]);
    });
}

// The writer's norm and scale, from every usable sample.
WriterNorm writerOf(const Writing& w, const Measures& measures, double& unitsPerMm) {
    QList<InkMeasure> usableMeasures;
    QList<double> faces;
    for (int c = 0; c < w.characters.size(); ++c) {
        const QList<Sample> samples = w.samples.value(w.characters[c]);
        for (int s = 0; s < samples.size(); ++s) {
            const std::optional<InkMeasure>& m = measures[size_t(c)][size_t(s)].measure;
            if (!usable(sampleState(samples[s], m))) continue;
            usableMeasures.append(*m);
            faces.append(m->faceMm);
        }
    }
    unitsPerMm = writerUnitsPerMm(faces);
    return writerNorm(usableMeasures);
}

// One character ranked and chosen, by the designer's choice if there is one; its place in
// the result's lists.
CharacterResult choose(char32_t ch, const QList<Sample>& samples,
                       const std::vector<Measured>& measures, const WriterNorm& norm,
                       const Choices& choices, DraftGlyphsResult& out) {
    CharacterResult r;
    r.character = ch;
    r.glyph.character = ch;
    QList<std::optional<InkMeasure>> ms;
    for (const Measured& m : measures) ms.append(m.measure);
    r.ranking = rankSamples(samples, ms, norm);
    const auto o = choices.overrides.constFind(ch);
    const bool overridden = o != choices.overrides.cend();
    const int picked = overridden && !o->rejected ? pickedSample(samples, o->pick) : -1;
    if (overridden && o->rejected) {
        r.overridden = r.rejected = true;
        out.rejected.append(ch);
    } else if (picked >= 0) {
        r.overridden = true;
        r.chosen = picked;
    } else if (!r.ranking.isEmpty() && usable(r.ranking.first().state)) {
        r.chosen = r.ranking.first().sample;
    }

    const auto stateIs = [&r](SampleState state) {
        return std::any_of(r.ranking.cbegin(), r.ranking.cend(),
                           [state](const RankedSample& s) { return s.state == state; });
    };
    if (samples.isEmpty()) {
        out.missing.append(ch);
    } else if (!r.rejected && r.chosen < 0) {
        (stateIs(SampleState::Clipped) ? out.clipped : out.blank).append(ch);
    } else if (r.chosen >= 0) {
        const auto rank =
            std::find_if(r.ranking.cbegin(), r.ranking.cend(),
                         [&r](const RankedSample& s) { return s.sample == r.chosen; });
        if (rank != r.ranking.cend() && rank->state == SampleState::Doubtful)
            out.doubtful.append(ch);
    }
    return r;
}

// How far each chosen glyph is from the writer's typical size.
void flagOutliers(const Measures& measures, DraftGlyphsResult& out) {
    const auto chosenMeasure = [&](int c) -> const InkMeasure* {
        const int pick = out.characters[c].chosen;
        if (pick < 0) return nullptr;
        const std::optional<InkMeasure>& m = measures[size_t(c)][size_t(pick)].measure;
        return m && !m->blank ? &*m : nullptr;
    };
    QList<double> sizes;
    for (int c = 0; c < out.characters.size(); ++c)
        if (const InkMeasure* m = chosenMeasure(c)) sizes.append(m->sizeMm());
    out.typicalSizeMm = typicalSizeMm(sizes);
    if (out.typicalSizeMm <= 0) return;
    for (int c = 0; c < out.characters.size(); ++c)
        if (const InkMeasure* m = chosenMeasure(c)) {
            CharacterResult& r = out.characters[c];
            r.sizeRatio = m->sizeMm() / out.typicalSizeMm;
            r.outlier = std::abs(r.sizeRatio - 1) > kOutlierRatio;
        }
}

// The chosen samples traced, each placed with the writer's one scale; the others' ink is let
// go first. False when cancelled.
bool traceChosen(Measures& measures, const DraftOptions& options, DraftGlyphsResult& out) {
    std::vector<int> chosen;
    for (int c = 0; c < out.characters.size(); ++c) {
        const int pick = out.characters[c].chosen;
        for (int s = 0; s < int(measures[size_t(c)].size()); ++s)
            if (s != pick) measures[size_t(c)][size_t(s)].ink = {};
        if (pick >= 0) chosen.push_back(c);
    }
    CharacterResult* results = out.characters.data();  // detached here, not in the workers
    const double unitsPerMm = out.unitsPerMm;
    return inParallel(int(chosen.size()), QStringLiteral("描摹"), options, [&](int i) {
        const int c = chosen[size_t(i)];
        CharacterResult& r = results[c];
        Measured& m = measures[size_t(c)][size_t(r.chosen)];
        if (m.measure && !m.measure->blank)
            r.glyph.contours = traceInk(m.ink, placeSample(*m.measure, m.pxPerMm, unitsPerMm));
        m.ink = {};
    });
}

}  // namespace

Result<DraftGlyphsResult> draftGlyphs(const QStringList& folders, const DraftOptions& options) {
    report(options, QStringLiteral("读取"), 0, 1);
    Result<Writing> writing = readCutFolders(folders);
    if (!writing.ok()) return writing.asFailure();
    DraftGlyphsResult out;
    out.writing = std::move(writing).value();
    const Writing& w = out.writing;
    report(options, QStringLiteral("读取"), 1, 1);

    // Each sample's ink is kept packed from cleaning to tracing: no image is read twice.
    Measures measures;
    if (!measureAll(w, options, measures)) return cancelled();

    const QString choosing = QStringLiteral("挑选");
    const int count = int(w.characters.size());
    report(options, choosing, 0, count);
    const WriterNorm norm = writerOf(w, measures, out.unitsPerMm);
    for (int c = 0; c < count; ++c) {
        const char32_t ch = w.characters[c];
        out.characters.append(
            choose(ch, w.samples.value(ch), measures[size_t(c)], norm, options.choices, out));
    }
    flagOutliers(measures, out);
    report(options, choosing, count, count);

    if (options.trace && !traceChosen(measures, options, out)) return cancelled();
    return out;
}

}  // namespace font
