#pragma once

#include <QStringList>

// scribora-font build --glyphs DIR [--glyphs DIR...] --family NAME --out FONT.otf
//                     [--ufo DIR] [--choices FILE] [--force]
// scribora-font missing --glyphs DIR [--glyphs DIR...] --table TABLE.txt --out RETAKE.txt
//                       [--choices FILE] [--force]
// Progress and errors go to standard error, the summary to standard output. Returns an
// ExitCode. Ctrl-C stops the run and leaves nothing half-written.
int runFontCommand(const QStringList& arguments);
