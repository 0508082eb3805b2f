#pragma once

#include <QString>

class Machine {
public:
    Machine() = delete;
    // The machine's unique id as an upper-case 8-4-4-4-12 UUID.
    static QString getHardwareUUID();
};
