#pragma once

#include "WindowController.h"

// The handwriting template generator window.
class ManuScriptGenWindowController : public WindowController {
    Q_OBJECT
public:
    ManuScriptGenWindowController();

protected:
    void windowDidLoad() override;
};
