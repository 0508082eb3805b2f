#include "TextManagerWindowController.h"

TextManagerWindowController::TextManagerWindowController()
    : WindowController(QStringLiteral("TextManagerWindowController"))
{
}
