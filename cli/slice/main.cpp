// scribora-slice: cuts scanned handwriting sheets into one image per cell.
#include "SliceCommand.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return runSliceCommand(app.arguments().mid(1));
}
