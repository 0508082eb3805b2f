#pragma once

#include <QStringList>

// The scribora-service command line (arguments without the program name). Needs a
// QCoreApplication. Errors are one line on standard error; returns the exit code.
int runServiceCommand(const QStringList& arguments);
