// The draft font's goals measured whole, not projected: every GB2312 hanzi (6,763) written once
// in a Kai hand on the service's sample sheets (85 pages), scanned and cut by the slicer; then
// cleaning, choosing, tracing and the UFO within 15 s, and the whole build to an OpenType font
// (fontmake, ots-sanitize, report and specimen) within 90 s, on two cores.
//
// The cut folder takes a few minutes to make and is kept for later runs:
// SCRIBORA_BENCH_FONT_DIR, else a folder in the system's temporary folder.
#include "BuildReport.h"
#include "DraftGlyphs.h"
#include "FontBuild.h"
#include "Gb2312.h"
#include "SyntheticCutFolder.h"
#include "TableCharacters.h"
#include "UfoWriter.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QString cutFolder() {
    static const QString dir = [] {
        const QString path = qEnvironmentVariableIsSet("SCRIBORA_BENCH_FONT_DIR")
                                 ? qEnvironmentVariable("SCRIBORA_BENCH_FONT_DIR")
                                 : QDir::temp().filePath(QStringLiteral("scribora-bench-gb2312"));
        if (QFile::exists(path + QStringLiteral("/manifest.json"))) return path;
        std::fprintf(stderr, "making the cut folder %s (a few minutes, once)\n", qPrintable(path));
        QDir(path).removeRecursively();
        const synthetic::Template t =
            synthetic::sampleTemplateOf(QStringLiteral("534a5281-21fa-4954-92c8-92ca5e4ff50a"),
                                        wire::tableCharacters(wire::gb2312Hanzi(false)), 1);
        const Result<void> made =
            synthetic::cutFolder(t, path, [&t](int page) { return synthetic::kaiSheet(t, page); });
        if (!made.ok()) {
            std::fprintf(stderr, "%s\n", qPrintable(made.error()));
            return QString();
        }
        return path;
    }();
    return dir;
}

void BM_DraftGlyphsAndUfoOfGb2312(benchmark::State& state) {
    const QString folder = cutFolder();
    if (folder.isEmpty()) return state.SkipWithError("no cut folder");
    QTemporaryDir out;
    qsizetype glyphs = 0;
    for (auto _ : state) {
        const Result<font::DraftGlyphsResult> draft = font::draftGlyphs({folder}, {});
        if (!draft.ok()) return state.SkipWithError(qPrintable(draft.error()));
        const QList<font::Glyph> drawn = font::drawnGlyphs(*draft);
        glyphs = drawn.size();
        const Result<void> ufo = font::writeUfo(out.filePath(QStringLiteral("Bench.ufo")), drawn,
                                                font::FontNames{QStringLiteral("Bench Hand")});
        if (!ufo.ok()) return state.SkipWithError(qPrintable(ufo.error()));
    }
    state.counters["glyphs"] = double(glyphs);
}
BENCHMARK(BM_DraftGlyphsAndUfoOfGb2312)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void BM_BuildFontOfGb2312(benchmark::State& state) {
    const QString folder = cutFolder();
    if (folder.isEmpty()) return state.SkipWithError("no cut folder");
    QTemporaryDir out;
    for (auto _ : state) {
        font::BuildOptions options;
        options.glyphFolders = {folder};
        options.family = QStringLiteral("Bench Hand");
        options.fontPath = out.filePath(QStringLiteral("BenchHand.otf"));
        options.choicesPath = out.filePath(QStringLiteral("choices.json"));
        options.force = true;
        const Result<font::BuildSummary> built = font::buildFont(options);
        if (!built.ok()) return state.SkipWithError(qPrintable(built.error()));
        state.counters["glyphs"] = double(built->counts.glyphs);
    }
}
BENCHMARK(BM_BuildFontOfGb2312)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
