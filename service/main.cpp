// scribora-service: the reference template service of Scribora.
#include "cli/Commands.h"

#include <QCoreApplication>

#include <malloc.h>

int main(int argc, char** argv) {
    // Request bodies and large answers come and go in pieces of megabytes. With a fixed
    // threshold each is mapped on its own and given back to the system when freed, where
    // the default, which rises after the first large free, would keep them in the heap.
    mallopt(M_MMAP_THRESHOLD, 512 * 1024);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("scribora-service"));
    return runServiceCommand(QCoreApplication::arguments().mid(1));
}
