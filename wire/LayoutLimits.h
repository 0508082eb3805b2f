#pragma once

#include <QtGlobal>

// The largest template the service lays out, and so the most a layout.json can hold: the
// service refuses parameters beyond these, and the slicer refuses layout files beyond them.
namespace wire {

inline constexpr int kMaxTemplatePages = 5000;
// Characters × WriteCount: GB2312 written 100 times still fits.
inline constexpr qint64 kMaxTemplateCells = 1000000;
// 100 × 100 blocks fill A4 with cells of about 6 × 8 px: smaller ones cannot be written in,
// and more of them only make huge pages.
inline constexpr int kMaxCellsPerPage = 10000;
inline constexpr qint64 kMaxWriteCount = 100;

}  // namespace wire
