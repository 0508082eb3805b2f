#include <QString>
#include <QStringList>

#include "ChartableCommand.h"

int main(int argc, char* argv[]) {
    // A one-shot command with no event loop: it needs no application object, and starts
    // faster without one.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return runChartableCommand(arguments);
}
