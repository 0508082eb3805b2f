/*
 * Finds the Chinese name of a code point's block by scanning a fixed table of ranges, and joins it
 * to the hexadecimal code for display.
 */
#include "UnicodeBlocks.h"

namespace {

struct Block {
    char32_t first;
    char32_t last;
    const char* name;
};

// Both ends of a range are inclusive, and the ranges do not overlap, so the first match is the
// only one. Gaps between them fall through to the default name.
constexpr Block kBlocks[] = {
    {0x0000, 0x007F, "基本拉丁字母"},
    {0x0080, 0x00FF, "拉丁字母补充"},
    {0x2E80, 0x2EFF, "CJK 部首补充"},
    {0x2F00, 0x2FDF, "康熙部首"},
    {0x2FF0, 0x2FFF, "表意文字描述符"},
    {0x3000, 0x303F, "CJK 符号和标点"},
    {0x3040, 0x309F, "平假名"},
    {0x30A0, 0x30FF, "片假名"},
    {0x3100, 0x312F, "注音符号"},
    {0x31C0, 0x31EF, "CJK 笔画"},
    {0x3200, 0x32FF, "带圈 CJK 字母及月份"},
    {0x3300, 0x33FF, "CJK 兼容字符"},
    {0x3400, 0x4DBF, "CJK 扩展 A"},
    {0x4E00, 0x9FFF, "CJK 统一汉字"},
    {0xE000, 0xF8FF, "私用区"},
    {0xF900, 0xFAFF, "CJK 兼容汉字"},
    {0xFE30, 0xFE4F, "CJK 兼容形式"},
    {0xFF00, 0xFFEF, "半角及全角字符"},
    {0xFFF0, 0xFFFF, "特殊字符"},
    {0x20000, 0x2A6DF, "CJK 扩展 B"},
    {0x2A700, 0x2B73F, "CJK 扩展 C"},
    {0x2B740, 0x2B81F, "CJK 扩展 D"},
    {0x2B820, 0x2CEAF, "CJK 扩展 E"},
    {0x2CEB0, 0x2EBEF, "CJK 扩展 F"},
    {0x2EBF0, 0x2EE5F, "CJK 扩展 I"},
    {0x2F800, 0x2FA1F, "CJK 兼容汉字补充"},
    {0x30000, 0x3134F, "CJK 扩展 G"},
    {0x31350, 0x323AF, "CJK 扩展 H"},
    {0xF0000, 0x10FFFF, "补充私用区"},
};

}  // namespace

QString unicodeBlockName(char32_t c) {
    for (const Block& b : kBlocks)
        if (c >= b.first && c <= b.last) return QString::fromUtf8(b.name);
    return QStringLiteral("其他");
}

QString describeCodePoint(char32_t c) {
    // Pads to at least four digits: 0x41 gives "U+0041 基本拉丁字母", while 0x20000 keeps its five.
    return QStringLiteral("U+%1 %2").arg(
        QString::number(uint(c), 16).toUpper().rightJustified(4, u'0'), unicodeBlockName(c));
}
