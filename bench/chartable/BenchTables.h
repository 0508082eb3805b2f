#pragma once

#include <QString>
#include <random>
#include <vector>

// Two overlapping character tables of 100,000 characters drawn from the CJK blocks that the
// studio works with: the URO, Extension A and Extension B (about 60 % of the draws).
namespace BenchTables {

inline std::vector<char32_t> pool() {
    std::vector<char32_t> p;
    for (char32_t c = 0x4E00; c <= 0x9FFF; ++c) p.push_back(c);
    for (char32_t c = 0x3400; c <= 0x4DBF; ++c) p.push_back(c);
    for (char32_t c = 0x20000; c <= 0x2A6DF; ++c) p.push_back(c);
    return p;
}

// Table 1 draws from the first 55,000 pool entries, table 2 from the last 55,000: about
// 40,000 characters can be in both. Draws repeat, as real tables do.
inline QString table(int which, int size = 100000) {
    const std::vector<char32_t> p = pool();
    const size_t span = 55000, first = which == 1 ? 0 : p.size() - span;
    std::mt19937 random(which);
    std::uniform_int_distribution<size_t> pick(0, span - 1);
    std::u32string text;
    text.reserve(size);
    for (int i = 0; i < size; ++i) text.push_back(p[first + pick(random)]);
    return QString::fromStdU32String(text);
}

}  // namespace BenchTables
