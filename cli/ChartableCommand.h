#pragma once

#include <QStringList>

#include "ExitCode.h"

// Runs one command line (without the program name) and returns its exit code. Results go to
// standard output, failures to standard error.
int runChartableCommand(const QStringList& arguments);
