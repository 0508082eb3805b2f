#pragma once

#include <QStringList>

// scribora-slice --service URL --user NAME --out DIR [--force] SCAN...
// scribora-slice --layout layout.json|URL --out DIR [--force] SCAN...
// Progress and errors go to standard error, the summary to standard output. Returns an
// ExitCode: a bad scan is reported and the others are still cut, but the run then fails.
int runSliceCommand(const QStringList& arguments);
