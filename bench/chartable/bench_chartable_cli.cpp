// scribora-chartable on a table of 63 MiB: wall time and the peak resident memory of the
// command itself (its own rusage, not this process's), so that a tool that starts holding the
// whole table again shows at once. to-chars reads back what to-codes wrote.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <chrono>
#include <cstring>
#include <random>

#include "BenchTables.h"

namespace {

constexpr qint64 kTableBytes = 63 * 1024 * 1024;

const QTemporaryDir& work() {
    static const QTemporaryDir dir;
    return dir;
}

// URO, Extension A and B characters in UTF-8, a line break after every 40, to 63 MiB.
bool writeTable(const char* path) {
    const std::vector<char32_t> pool = BenchTables::pool();
    std::mt19937 random(63);
    std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
    QByteArray bytes;
    bytes.reserve(kTableBytes + 64);
    for (int i = 0; bytes.size() < kTableBytes; ++i) {
        const char32_t c = pool[pick(random)];
        bytes += QString::fromUcs4(&c, 1).toUtf8();
        if (i % 40 == 39) bytes += '\n';
    }
    QFile f(QFile::decodeName(path));
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

struct Ran {
    bool ok = false;
    double seconds = 0;
    long peakKiB = 0;
};

// A child's peak memory starts from this process's at the spawn, so this process stays small:
// the table is made by a child of its own.
Ran runCommand(const QByteArray& program, const QStringList& arguments) {
    QList<QByteArray> args{program};
    for (const QString& a : arguments) args.append(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return {};
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return {};
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0, took.count(), usage.ru_maxrss};
}

QString largeTable() {
    static const QString path = [] {
        const QString p = work().filePath(QStringLiteral("table.txt"));
        const QByteArray self =
            QFile::encodeName(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
        return runCommand(self, {QStringLiteral("--write-table"), p}).ok ? p : QString();
    }();
    return path;
}

void runCase(benchmark::State& state, const QStringList& arguments) {
    if (largeTable().isEmpty()) {
        state.SkipWithError("could not write the table");
        return;
    }
    long peak = 0;
    for (auto _ : state) {
        const Ran ran = runCommand(SCRIBORA_CHARTABLE, arguments);
        if (!ran.ok) {
            state.SkipWithError("the command failed");
            return;
        }
        state.SetIterationTime(ran.seconds);
        peak = std::max(peak, ran.peakKiB);
    }
    state.counters["peak_RSS_MiB"] = double(peak) / 1024;
    state.counters["input_MiB"] = double(QFile(arguments.at(1)).size()) / (1024 * 1024);
}

QString codes() {
    return work().filePath(QStringLiteral("table.codes"));
}

void BM_ToCodes63MiB(benchmark::State& state) {
    runCase(state, {QStringLiteral("to-codes"), largeTable(), codes()});
}
BENCHMARK(BM_ToCodes63MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ToCharsReadsItBack(benchmark::State& state) {
    if (!QFile::exists(codes()))
        runCommand(SCRIBORA_CHARTABLE, {QStringLiteral("to-codes"), largeTable(), codes()});
    runCase(state,
            {QStringLiteral("to-chars"), codes(), work().filePath(QStringLiteral("table.back"))});
}
BENCHMARK(BM_ToCharsReadsItBack)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Dedupe63MiB(benchmark::State& state) {
    runCase(state, {QStringLiteral("dedupe"), largeTable(),
                    work().filePath(QStringLiteral("table.dedupe"))});
}
BENCHMARK(BM_Dedupe63MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write-table") == 0) return writeTable(argv[2]) ? 0 : 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
