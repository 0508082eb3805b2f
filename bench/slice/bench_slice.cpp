// The slicer against its goals: one A4 page at 300 dpi, scanned or photographed, cut within 1 s;
// and what a run by page code (scribora-slice --service, the window) adds: a first pass that
// reads every page's code before anything is cut. With --make-pages it writes synthetic scans
// of the sample template for the streaming run of stream_rss.sh, with --make-pdf one PDF of
// them as an office scanner files it.
#include "LayoutBook.h"
#include "PageFinder.h"
#include "ScanSource.h"
#include "SliceLayout.h"
#include "SliceRun.h"
#include "Slicer.h"
#include "SyntheticScans.h"
#include "layout/PageLayout.h"
#include "render/LayoutJson.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <opencv2/imgcodecs.hpp>

#include <cstring>

namespace {

const QString kUid = QStringLiteral("534a5281-21fa-4954-92c8-92ca5e4ff50a");

// Ink in every third cell, as on a sheet half written.
synthetic::SheetScan pageScan(int page, const synthetic::Template& t) {
    synthetic::SheetScan sheet;
    sheet.page = page;
    sheet.dpi = 300;
    sheet.angleDegrees = page % 2 ? 1.5 : -2;
    sheet.turned = page % 5 == 0;
    // A third of the cells written in a Kai font, as a calligrapher would fill them.
    for (int i = 0; i < t.layout.cellsOnPage(page - 1); i += 3)
        sheet.written.insert(i, synthetic::Writing::Kai);
    return sheet;
}

bool writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Each round cuts the page again into the same folder: read, find, decode, place, cut, write.
void sliceRepeatedly(benchmark::State& state, const synthetic::Template& t,
                     const synthetic::SheetScan& sheet) {
    QTemporaryDir dir;
    const QString scan = dir.filePath(QStringLiteral("page.jpg"));
    cv::imwrite(scan.toStdString(), synthetic::makeScan(t, sheet).grey,
                {cv::IMWRITE_JPEG_QUALITY, 90});
    Result<SliceLayout> layout = parseSliceLayout(t.layoutJson);
    if (!layout.ok()) {
        state.SkipWithError(qPrintable(layout.error()));
        return;
    }
    Slicer slicer(std::move(layout).value(), dir.filePath(QStringLiteral("out")), true);
    if (const Result<void> opened = slicer.open(); !opened.ok())
        state.SkipWithError(qPrintable(opened.error()));
    for (auto _ : state) {
        const Result<Slicer::PageCut> cut = slicer.sliceScan(scan);
        if (!cut.ok()) state.SkipWithError(qPrintable(cut.error()));
        benchmark::DoNotOptimize(cut.ok());
    }
    state.counters["cells"] = t.layout.cellsPerPage();
}

void BM_SliceOneA4PageAt300Dpi(benchmark::State& state) {
    const synthetic::Template t = synthetic::sampleTemplate(kUid);
    sliceRepeatedly(state, t, pageScan(1, t));
}
BENCHMARK(BM_SliceOneA4PageAt300Dpi)->Unit(benchmark::kMillisecond)->UseRealTime();

// A phone's photo of the same page: on a dark table, tilted, bent by the lens, lit from one
// side; every cell is then placed by its own frame.
void BM_SliceOneA4PhonePhotoAt300Dpi(benchmark::State& state) {
    const synthetic::Template t = synthetic::sampleTemplate(kUid);
    synthetic::SheetScan sheet = pageScan(1, t);
    sheet.angleDegrees = 4;
    sheet.canvasScale = 1.15;
    sheet.perspective = 0.04;
    sheet.lensBend = 0.03;
    sheet.lightGradient = 0.35;
    sheet.background = 90;
    sliceRepeatedly(state, t, sheet);
}
BENCHMARK(BM_SliceOneA4PhonePhotoAt300Dpi)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first pass over one page: the scan read and its code found, where the page's layout puts
// it when that is at hand (atHand 1: every page after a template's first), else anywhere in it.
void readCodeRepeatedly(benchmark::State& state, const synthetic::Template& t,
                        const synthetic::SheetScan& sheet) {
    QTemporaryDir dir;
    const QString scan = dir.filePath(QStringLiteral("page.jpg"));
    cv::imwrite(scan.toStdString(), synthetic::makeScan(t, sheet).grey,
                {cv::IMWRITE_JPEG_QUALITY, 90});
    QList<std::shared_ptr<const SliceLayout>> atHand;
    if (state.range(0))
        atHand.append(std::make_shared<const SliceLayout>(*parseSliceLayout(t.layoutJson)));
    for (auto _ : state) {
        Result<std::unique_ptr<ScanSource>> source = ScanSource::open(scan);
        const Result<cv::Mat> grey = source.ok() ? (*source)->page(0) : source.asFailure();
        const Result<LocatedPage> page =
            grey.ok() ? locatePage(*grey, atHand) : Result<LocatedPage>(grey.asFailure());
        if (!page.ok()) state.SkipWithError(qPrintable(page.error()));
        benchmark::DoNotOptimize(page.ok());
    }
}

void BM_FirstPassOneA4PageAt300Dpi(benchmark::State& state) {
    const synthetic::Template t = synthetic::sampleTemplate(kUid);
    readCodeRepeatedly(state, t, pageScan(1, t));
}
BENCHMARK(BM_FirstPassOneA4PageAt300Dpi)
    ->ArgName("atHand")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_FirstPassOneA4PhonePhotoAt300Dpi(benchmark::State& state) {
    const synthetic::Template t = synthetic::sampleTemplate(kUid);
    synthetic::SheetScan sheet = pageScan(1, t);
    sheet.angleDegrees = 4;
    sheet.canvasScale = 1.15;
    sheet.perspective = 0.04;
    sheet.lensBend = 0.03;
    sheet.lightGradient = 0.35;
    sheet.background = 90;
    readCodeRepeatedly(state, t, sheet);
}
BENCHMARK(BM_FirstPassOneA4PhonePhotoAt300Dpi)
    ->ArgName("atHand")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The service's kept layouts without a network: a run by page code, as with --service.
class KeptLayouts final : public LayoutBook {
public:
    explicit KeptLayouts(SliceLayout layout)
        : m_layout(std::make_shared<const SliceLayout>(std::move(layout))) {}
    Result<Layout> layout(const QString& uid, const QString& revision) override {
        if (uid != m_layout->uid || revision != m_layout->revision)
            return Failure{QStringLiteral("没有这个版本"), 404};
        m_asked = true;
        return m_layout;
    }
    QList<Layout> known() const override {
        return m_asked ? QList<Layout>{m_layout} : QList<Layout>{};
    }
    bool isFixed() const override { return false; }

private:
    Layout m_layout;
    bool m_asked = false;
};

// Five pages cut into a fresh folder by one run: by a layout given (one pass), or by page code
// (both passes, the second using where the first found each page); the difference is what the
// first pass costs a run.
void runRepeatedly(benchmark::State& state, bool byCode) {
    const synthetic::Template t = synthetic::sampleTemplate(kUid);
    QTemporaryDir dir;
    QStringList scans;
    for (int page = 1; page <= 5; ++page) {
        scans << dir.filePath(QStringLiteral("page-%1.jpg").arg(page));
        cv::imwrite(scans.last().toStdString(), synthetic::makeScan(t, pageScan(page, t)).grey,
                    {cv::IMWRITE_JPEG_QUALITY, 90});
    }
    Result<SliceLayout> layout = parseSliceLayout(t.layoutJson);
    if (!layout.ok()) {
        state.SkipWithError(qPrintable(layout.error()));
        return;
    }
    int round = 0;
    for (auto _ : state) {
        std::shared_ptr<LayoutBook> book;
        if (byCode)
            book = std::make_shared<KeptLayouts>(*layout);
        else
            book = std::make_shared<FixedLayoutBook>(*layout);
        SliceRun run(book, dir.filePath(QStringLiteral("out-%1").arg(round++)), false);
        const Result<void> ran = run.run(scans, [](const SliceRun::Step&) { return true; });
        if (!ran.ok() || run.failedScans()) state.SkipWithError("a page was not cut");
    }
    state.counters["pages"] = 5;
}

void BM_RunOfFivePagesByTheLayoutGiven(benchmark::State& state) {
    runRepeatedly(state, false);
}
BENCHMARK(BM_RunOfFivePagesByTheLayoutGiven)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RunOfFivePagesByPageCode(benchmark::State& state) {
    runRepeatedly(state, true);
}
BENCHMARK(BM_RunOfFivePagesByPageCode)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sample written three times: 141 pages, enough for a 100-page PDF of different pages.
synthetic::Template tallTemplate() {
    synthetic::Template t = synthetic::sampleTemplate(kUid);
    t.params.WriteCount = 3;
    t.layout = *planLayout(t.params, t.characters.size() * t.params.WriteCount);
    t.layoutJson = layoutJson(t.params, t.layout, t.characters);
    return t;
}

// DIR/scans-N.pdf, its pages at 300 dpi, and DIR/layout-tall.json.
int makePdf(const QString& dir, int count) {
    const synthetic::Template t = tallTemplate();
    QDir().mkpath(dir);
    if (!writeFile(dir + QStringLiteral("/layout-tall.json"), t.layoutJson)) return 1;
    const QString path = dir + QStringLiteral("/scans-%1.pdf").arg(count);
    if (QFile::exists(path)) return 0;
    synthetic::ScanPdf pdf(path + QStringLiteral(".part"), 300);
    for (int page = 1; page <= count && page <= t.layout.pageCount; ++page)
        if (!pdf.addPage(synthetic::makeScan(t, pageScan(page, t)).grey)) return 1;
    if (!pdf.finish()) return 1;
    return QFile::rename(path + QStringLiteral(".part"), path) ? 0 : 1;
}

int makePages(const QString& dir, int count) {
    const synthetic::Template t = synthetic::sampleTemplate(kUid);
    QDir().mkpath(dir);
    if (!writeFile(dir + QStringLiteral("/layout.json"), t.layoutJson)) return 1;
    for (int page = 1; page <= count && page <= t.layout.pageCount; ++page) {
        const QString path =
            dir + QStringLiteral("/scan-%1.jpg").arg(page, 3, 10, QLatin1Char('0'));
        if (QFile::exists(path)) continue;
        if (!cv::imwrite(path.toStdString(), synthetic::makeScan(t, pageScan(page, t)).grey,
                         {cv::IMWRITE_JPEG_QUALITY, 90}))
            return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);  // the pages' text needs fonts
    if (argc == 4 && std::strcmp(argv[1], "--make-pages") == 0)
        return makePages(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    if (argc == 4 && std::strcmp(argv[1], "--make-pdf") == 0)
        return makePdf(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
