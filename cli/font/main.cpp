// scribora-font: the draft font made from cut folders, and the table of what is left to write.
#include "FontCommand.h"

#include <QGuiApplication>

int main(int argc, char** argv) {
    // The specimen is drawn with Qt Gui; it needs no display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return runFontCommand(app.arguments().mid(1));
}
