// The draft-font core against its goal: GB2312's 6,763 characters, each written twice (13,526
// cells), cleaned, measured, chosen and traced within 15 s on two cores. A few pages of the
// sample template (2 cm cells, 300 dpi) written in Kai are cut by the slicer once; each round
// drafts the glyphs of that folder, and the counters project the rate to GB2312.
#include "CellCleaner.h"
#include "CellImage.h"
#include "CutFolders.h"
#include "DraftGlyphs.h"
#include "InkMeasure.h"
#include "SliceLayout.h"
#include "Slicer.h"
#include "SyntheticScans.h"
#include "Tracer.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include <opencv2/imgcodecs.hpp>

#include <optional>

namespace {

const QString kUid = QStringLiteral("534a5281-21fa-4954-92c8-92ca5e4ff50a");
constexpr int kPages = 4;  // 80 cells each
constexpr double kGb2312Cells = 6763 * 2;

// Every cell of the first pages written in Kai and cut: made once for every benchmark.
const QString& cutFolder() {
    static QTemporaryDir dir;
    static const QString folder = [] {
        const synthetic::Template t = synthetic::sampleTemplate(kUid);
        Result<SliceLayout> layout = parseSliceLayout(t.layoutJson);
        if (!layout.ok()) return QString();
        const QString out = dir.filePath(QStringLiteral("cut"));
        Slicer slicer(std::move(layout).value(), out, false);
        if (!slicer.open().ok()) return QString();
        for (int page = 1; page <= kPages; ++page) {
            synthetic::SheetScan sheet;
            sheet.page = page;
            sheet.angleDegrees = page % 2 ? 1 : -1.5;
            for (int i = 0; i < t.layout.cellsOnPage(page - 1); ++i)
                sheet.written.insert(i, synthetic::Writing::Kai);
            const QString scan = dir.filePath(QStringLiteral("p%1.png").arg(page));
            cv::imwrite(scan.toStdString(), synthetic::makeScan(t, sheet).grey);
            if (!slicer.sliceScan(scan).ok()) return QString();
        }
        return out;
    }();
    return folder;
}

void setCounters(benchmark::State& state, int cells) {
    state.counters["cells"] = cells;
    state.counters["cells_per_s"] =
        benchmark::Counter(double(cells), benchmark::Counter::kIsIterationInvariantRate);
    // Seconds for GB2312 at this rate: cells per second inverted and scaled.
    state.counters["gb2312_s"] =
        benchmark::Counter(cells / kGb2312Cells, benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

// The whole step, on the thread pool: read, clean and measure every sample, choose, trace.
void BM_DraftGlyphs(benchmark::State& state) {
    if (cutFolder().isEmpty()) return state.SkipWithError("the cut folder could not be made");
    int cells = 0;
    for (auto _ : state) {
        const Result<font::DraftGlyphsResult> r = font::draftGlyphs({cutFolder()}, {});
        if (!r.ok()) return state.SkipWithError(qPrintable(r.error()));
        cells = 0;
        for (const QList<font::Sample>& s : r->writing.samples) cells += int(s.size());
        benchmark::DoNotOptimize(r->characters.size());
    }
    setCounters(state, cells);
}
BENCHMARK(BM_DraftGlyphs)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->MinTime(2);

// One thread, each cell once: what cleaning alone costs, its image already read.
void BM_CleanAndMeasureCells(benchmark::State& state) {
    if (cutFolder().isEmpty()) return state.SkipWithError("the cut folder could not be made");
    const Result<font::Writing> w = font::readCutFolders({cutFolder()});
    if (!w.ok()) return state.SkipWithError(qPrintable(w.error()));
    struct Cell {
        cv::Mat grey;
        font::Sample sample;
    };
    std::vector<Cell> cells;
    for (const QList<font::Sample>& samples : w->samples)
        for (const font::Sample& s : samples)
            if (const Result<cv::Mat> grey = font::readCellImage(s.path()); grey.ok())
                cells.push_back({*grey, s});
    for (auto _ : state)
        for (const Cell& c : cells) {
            const font::CellPrint print =
                font::cellPrint(c.sample.guides, c.grey.size(), c.sample.inner);
            const font::CleanCell clean = font::cleanCell(c.grey, print);
            benchmark::DoNotOptimize(font::measureInk(clean, c.sample.inner, print.pxPerMm));
        }
    setCounters(state, int(cells.size()));
}
BENCHMARK(BM_CleanAndMeasureCells)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);  // the Kai writing needs fonts
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
