#pragma once

#include "WindowController.h"

// The personnel assignment window: a layout and nothing more.
class PersonnelAssignmentWindowController : public WindowController {
    Q_OBJECT
public:
    PersonnelAssignmentWindowController()
        : WindowController(QStringLiteral("PersonnelAssignmentWindowController")) {}
};
