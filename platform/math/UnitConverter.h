#pragma once

// Lengths of the template generator: px at 72 to the inch.
class UnitConverter {
public:
    UnitConverter() = delete;
    static float px2Cm(float px);
};
