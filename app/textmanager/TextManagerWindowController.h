#pragma once

#include "WindowController.h"

// The character-table tools window.
class TextManagerWindowController : public WindowController {
    Q_OBJECT
public:
    TextManagerWindowController();
};
