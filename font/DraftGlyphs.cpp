/*
 * Turns cut folders into a chosen sample, and on request a traced glyph, for each character that
 * has one. A parallel pass cleans and measures samples; a serial step derives one norm and scale
 * from the usable measures, then settles each character by override or ranking; a second parallel
 * pass traces the choices. Measures are indexed like Writing::characters and each character's
 * samples, so those orders must not change on the way. The norm has to exist before ranking, and
 * the scale before tracing. A cancel noticed in either pass gives a failure, not a partial result.
 */
#include "DraftGlyphs.h"

#include "CellCleaner.h"
#include "CellImage.h"
#include "GlyphPlacement.h"
#include "InkMeasure.h"
#include "SampleChooser.h"
#include "SampleTrace.h"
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
    // 2000 items go in slices of 40, so about 50 reports; 100 items go in slices of 16, the last
    // one holding 4.
    const int slice = std::max(16, total / 50);
    report(options, stage, 0, total);
    std::vector<int> items;
    for (int start = 0; start < total; start += slice) {
        if (isCancelled(options)) return false;
        items.resize(size_t(std::min(slice, total - start)));
        std::iota(items.begin(), items.end(), start);
        // Blocks until the slice is finished, so items can be refilled for the next one. After a
        // cancel the workers skip what is left of the slice, and the check at the end keeps that
        // half-done work from counting as complete.
        QtConcurrent::blockingMap(items, [&work, &options](int i) {
            if (!isCancelled(options)) work(i);
        });
        report(options, stage, std::min(total, start + slice), total);
    }
    return !isCancelled(options);
}

// Which sample the designer picked, by its path; -1 when none of them is that file.
int pickedSample(const QList<Sample>& samples, const QString& pick) {
    // Both sides are cleaned so that different spellings of one path, such as a/./b and a/b,
    // compare equal.
    const QString wanted = QDir::cleanPath(pick);
    for (int i = 0; i < samples.size(); ++i)
        if (QDir::cleanPath(samples[i].path()) == wanted) return i;
    return -1;
}

// An unreadable image does not fail the run: it comes back without a measure, and the other
// samples still count.
Measured measured(const Sample& sample) {
    Measured out;
    const Result<cv::Mat> grey = readCellImage(sample.path());
    if (!grey.ok()) return out;
    const CellPrint print = cellPrint(sample.guides, grey->size());
    out.pxPerMm = print.pxPerMm;
    out.measure = measureInk(cleanCell(*grey, print), sample.inner, print.pxPerMm);
    return out;
}

// Doubtful samples count too: they feed the norm and may be chosen, and a chosen one is listed for
// a look afterwards.
bool usable(SampleState s) {
    return s == SampleState::Usable || s == SampleState::Doubtful;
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

    // Every sample with something written, and every one the designer picked, cleaned and
    // measured; the cleaned ink is not kept, for a writer's thousands of cells.
    std::vector<SampleRef> refs;
    QList<QList<Measured>> measures;
    for (int c = 0; c < w.characters.size(); ++c) {
        const char32_t ch = w.characters[c];
        const QList<Sample> samples = w.samples.value(ch);
        const Override o = options.choices.overrides.value(ch);
        const int picked = o.rejected ? -1 : pickedSample(samples, o.pick);
        // Every slot exists before the workers start; those of unpicked blank samples stay without
        // a measure.
        measures.append(QList<Measured>(samples.size()));
        for (int s = 0; s < samples.size(); ++s)
            if (!samples[s].blank || s == picked) refs.push_back({c, s});
    }
    const bool done = inParallel(int(refs.size()), QStringLiteral("清理"), options, [&](int i) {
        const SampleRef r = refs[size_t(i)];
        // Each ref occurs once, so no two workers write the same slot. The lists must stay
        // unshared here, or operator[] would detach them inside the workers.
        measures[r.character][r.sample] =
            measured(w.samples.value(w.characters[r.character])[r.sample]);
    });
    if (!done) return cancelled();

    // The writer's norm and scale from every usable sample, then each character's ranking.
    const QString choosing = QStringLiteral("挑选");
    report(options, choosing, 0, int(w.characters.size()));
    QList<InkMeasure> usableMeasures;
    QList<double> faces;
    for (int c = 0; c < w.characters.size(); ++c) {
        const QList<Sample> samples = w.samples.value(w.characters[c]);
        for (int s = 0; s < samples.size(); ++s) {
            const std::optional<InkMeasure>& m = measures[c][s].measure;
            // The dereference below relies on sampleState() not calling a sample without a measure
            // usable.
            if (!usable(sampleState(samples[s], m))) continue;
            usableMeasures.append(*m);
            faces.append(m->faceMm);
        }
    }
    const WriterNorm norm = writerNorm(usableMeasures);
    out.unitsPerMm = writerUnitsPerMm(faces);

    QList<double> chosenSizes;
    for (int c = 0; c < w.characters.size(); ++c) {
        const char32_t ch = w.characters[c];
        const QList<Sample> samples = w.samples.value(ch);
        CharacterResult r;
        r.character = ch;
        r.glyph.character = ch;
        QList<std::optional<InkMeasure>> ms;
        for (const Measured& m : measures[c]) ms.append(m.measure);
        r.ranking = rankSamples(samples, ms, norm);
        const auto o = options.choices.overrides.constFind(ch);
        const int picked = o != options.choices.overrides.cend() && !o->rejected
                               ? pickedSample(samples, o->pick)
                               : -1;
        // Rejection wins over a pick. A pick that matches no sample falls through to the ranking,
        // with overridden left false.
        if (o != options.choices.overrides.cend() && o->rejected) {
            r.overridden = r.rejected = true;
            out.rejected.append(ch);
        } else if (picked >= 0) {
            r.overridden = true;
            r.chosen = picked;
        } else if (!r.ranking.isEmpty() && usable(r.ranking.first().state)) {
            // Blank and clipped samples rank last, so an unusable first entry means there is no
            // usable one.
            r.chosen = r.ranking.first().sample;
        }

        // A rejected character without samples lands in both rejected and missing.
        if (samples.isEmpty()) {
            out.missing.append(ch);
        } else if (!r.rejected && r.chosen < 0) {
            // One clipped sample is enough: blank, blank, clipped is listed as clipped.
            const bool anyClipped =
                std::any_of(r.ranking.cbegin(), r.ranking.cend(),
                            [](const RankedSample& s) { return s.state == SampleState::Clipped; });
            (anyClipped ? out.clipped : out.blank).append(ch);
        } else if (r.chosen >= 0) {
            // A picked sample can stand anywhere in the ranking, so its state is looked up by
            // sample number.
            const auto rank =
                std::find_if(r.ranking.cbegin(), r.ranking.cend(),
                             [&r](const RankedSample& s) { return s.sample == r.chosen; });
            if (rank != r.ranking.cend() && rank->state == SampleState::Doubtful)
                out.doubtful.append(ch);
            const std::optional<InkMeasure>& m = ms[r.chosen];
            if (m && !m->blank) chosenSizes.append(m->sizeMm());
        }
        out.characters.append(r);
    }
    out.typicalSizeMm = typicalSizeMm(chosenSizes);
    for (int c = 0; c < out.characters.size(); ++c) {
        CharacterResult& r = out.characters[c];
        if (r.chosen < 0 || out.typicalSizeMm <= 0) continue;
        const std::optional<InkMeasure>& m = measures[c][r.chosen].measure;
        if (!m || m->blank) continue;
        r.sizeRatio = m->sizeMm() / out.typicalSizeMm;
        // With a typical size of 10 mm, a sample of 11.6 mm gives 1.16 and is flagged; one of 11.4
        // mm is not.
        r.outlier = std::abs(r.sizeRatio - 1) > kOutlierRatio;
    }
    report(options, choosing, int(w.characters.size()), int(w.characters.size()));
    if (!options.trace) return out;

    // The chosen samples cleaned again and traced, each placed with the writer's one scale.
    std::vector<int> chosen;
    for (int c = 0; c < out.characters.size(); ++c)
        if (out.characters[c].chosen >= 0) chosen.push_back(c);
    // The scale and typical size in out are final by now; each worker fills only the glyph of its
    // own character.
    const bool traced = inParallel(int(chosen.size()), QStringLiteral("描摹"), options, [&](int i) {
        CharacterResult& r = out.characters[chosen[size_t(i)]];
        r.glyph = traceSample(w.samples.value(r.character)[r.chosen], out);
    });
    if (!traced) return cancelled();
    return out;
}

}  // namespace font
