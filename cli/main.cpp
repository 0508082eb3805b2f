#include <QCoreApplication>
#include <QStringList>

#include "ChartableCommand.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return runChartableCommand(arguments);
}
