/*
 * Times converting character tables to hex code lists and back, comparing two such lists, and
 * removing duplicates from one. The inputs are function-local statics, each built on first use and
 * then shared by the benchmarks, with the code lists derived from the texts. Fixed seeds in
 * BenchTables keep the input the same from run to run.
 */
#include <benchmark/benchmark.h>

#include "BenchTables.h"
#include "CharTableComparison.h"
#include "RemovingDuplicates.h"
#include "UnicodeCharacterConverter.h"

namespace {

const QString& text1() {
    static const QString t = BenchTables::table(1);
    return t;
}
const QString& text2() {
    static const QString t = BenchTables::table(2);
    return t;
}
const QStringList& codes1() {
    static const QStringList c = UnicodeCharacterConverter::characters2HexUnicodes(text1());
    return c;
}
const QStringList& codes2() {
    static const QStringList c = UnicodeCharacterConverter::characters2HexUnicodes(text2());
    return c;
}

void BM_Characters2HexUnicodes(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(UnicodeCharacterConverter::characters2HexUnicodes(text1()));
    // Counts list entries, not text1().size(): an Extension B character takes two UTF-16 units,
    // and about half of table 1's draws are such characters, so its 100,000 characters fill about
    // 150,000 QChars.
    state.SetItemsProcessed(state.iterations() * codes1().size());
}
BENCHMARK(BM_Characters2HexUnicodes)->Unit(benchmark::kMillisecond);

void BM_HexUnicodes2Characters(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(UnicodeCharacterConverter::hexUnicodes2Characters(codes1()));
    state.SetItemsProcessed(state.iterations() * codes1().size());
}
BENCHMARK(BM_HexUnicodes2Characters)->Unit(benchmark::kMillisecond);

// The six lists: the two tables as given and the four set results (the goal: 10 ms).
void BM_CompareSixLists(benchmark::State& state) {
    for (auto _ : state) {
        CharTable::Comparison r = CharTable::compare(codes1(), codes2());
        benchmark::DoNotOptimize(r);
    }
    // Compared once more outside the timed loop, because r there ends with each iteration and the
    // counters need a result.
    const CharTable::Comparison r = CharTable::compare(codes1(), codes2());
    state.counters["only1"] = r.only1.size();
    state.counters["only2"] = r.only2.size();
    state.counters["both"] = r.both.size();
}
BENCHMARK(BM_CompareSixLists)->Unit(benchmark::kMillisecond);

// From the two texts to the six lists: conversion of both tables included.
void BM_CompareFromTexts(benchmark::State& state) {
    for (auto _ : state) {
        const QStringList a = UnicodeCharacterConverter::characters2HexUnicodes(text1());
        const QStringList b = UnicodeCharacterConverter::characters2HexUnicodes(text2());
        CharTable::Comparison r = CharTable::compare(a, b);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_CompareFromTexts)->Unit(benchmark::kMillisecond);

// 100,000 draws from 55,000 characters guarantee at least 45,000 repeats to drop.
void BM_RemovingDuplicates(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(removingDuplicates(codes1()));
}
BENCHMARK(BM_RemovingDuplicates)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
