#pragma once

#include <QStringList>

// Exit codes of scribora-chartable.
enum ChartableExit : int { ExitOk = 0, ExitFileFailure = 1, ExitUsage = 2 };

// Runs one command line (without the program name) and returns its exit code. Results go to
// standard output, failures to standard error.
int runChartableCommand(const QStringList& arguments);
