// scribora-service: the reference template service of Scribora.
#include "cli/Commands.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("scribora-service"));
    return runServiceCommand(QCoreApplication::arguments().mid(1));
}
