#pragma once

#include "Result.h"
#include "SyntheticScans.h"

#include <QString>

#include <functional>

namespace synthetic {

// A cut folder as scribora-slice makes it from scans of t's pages: sheetOf(page) says what is
// written on each, 1-based. The pages are scanned in memory and cut one by one; pages: how many
// of them, from the first (0: all).
Result<void> cutFolder(const Template& t, const QString& dir,
                       const std::function<SheetScan(int page)>& sheetOf, int pages = 0);

// Every cell written in the Kai font, in a flatbed scan with a little skew.
SheetScan kaiSheet(const Template& t, int page);

}  // namespace synthetic
