// The draft-font build against its goals, on a GB2312 font of 6,763 made-up glyphs of eight
// bars, each a ring of 16 curves (about what tracing a written hanzi gives): the UFO written in
// about a second, fontmake within about 70 s with the flags compileUfo passes, the specimen in
// a few seconds. fontmake runs once: a run is a minute.
//
// bench_font_build --make-cut-folder DIR [N] writes a cut folder of the first N GB2312 hanzi
// (all by default) in a Kai font, two repeats each, for a whole scribora-font build by hand.
#include "FakeGlyphs.h"
#include "FontTools.h"
#include "Gb2312.h"
#include "ProofSheets.h"
#include "SyntheticCells.h"
#include "UfoWriter.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstring>

namespace {

QList<font::Glyph> gb2312Glyphs() {
    QList<font::Glyph> glyphs;
    for (uint c : wire::gb2312Hanzi(false).toUcs4()) glyphs.append(fakeglyphs::glyph(c, 8, 16));
    return glyphs;
}

const font::FontNames kNames{QStringLiteral("测试手写体")};

void BM_WriteUfoGb2312(benchmark::State& state) {
    const QList<font::Glyph> glyphs = gb2312Glyphs();
    QTemporaryDir dir;
    int round = 0;
    for (auto _ : state) {
        const QString ufo = dir.filePath(QStringLiteral("%1.ufo").arg(round++));
        const Result<void> written = font::writeUfo(ufo, glyphs, kNames);
        if (!written.ok()) state.SkipWithError(qPrintable(written.error()));
        state.PauseTiming();
        QDir(ufo).removeRecursively();
        state.ResumeTiming();
    }
    state.counters["glyphs"] = double(glyphs.size());
}
BENCHMARK(BM_WriteUfoGb2312)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FontmakeAndSpecimenGb2312(benchmark::State& state) {
    QTemporaryDir dir;
    const QString ufo = dir.filePath(QStringLiteral("font.ufo"));
    const QString otf = dir.filePath(QStringLiteral("font.otf"));
    const QList<font::Glyph> glyphs = gb2312Glyphs();
    const Result<font::FontTools> tools = font::findFontTools();
    if (!tools.ok() || !font::writeUfo(ufo, glyphs, kNames).ok()) {
        state.SkipWithError("no fontmake, or the UFO could not be written");
        return;
    }
    QList<char32_t> characters;
    for (const font::Glyph& g : glyphs) characters.append(g.character);
    for (auto _ : state) {
        const Result<void> compiled = font::compileUfo(*tools, ufo, otf, nullptr);
        if (!compiled.ok()) state.SkipWithError(qPrintable(compiled.error()));
    }
    QElapsedTimer clock;
    clock.start();
    const Result<void> pdf = font::writeSpecimen(otf, dir.filePath(QStringLiteral("s.pdf")),
                                                 kNames.family, characters, nullptr);
    if (!pdf.ok()) state.SkipWithError(qPrintable(pdf.error()));
    state.counters["specimen_ms"] = double(clock.elapsed());
    state.counters["otf_MB"] = double(QFileInfo(otf).size()) / 1e6;
}
BENCHMARK(BM_FontmakeAndSpecimenGb2312)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

int makeCutFolder(const QString& dir, int count) {
    QList<cells::WrittenCell> written;
    const QList<uint> hanzi = wire::gb2312Hanzi(false).toUcs4().mid(0, count);
    for (uint c : hanzi)
        for (int repeat = 1; repeat <= 2; ++repeat)
            written.append(
                {c, repeat, cells::Canvas().kai(c, 0.78 + 0.04 * repeat).scan(0, 4, c + repeat)});
    if (!cells::writeCutFolder(dir, written)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(dir));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "--make-cut-folder") == 0)
        return makeCutFolder(QString::fromLocal8Bit(argv[2]),
                             argc >= 4 ? std::atoi(argv[3]) : 6763);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
