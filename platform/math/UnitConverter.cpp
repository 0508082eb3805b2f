/*
 * Converts px to centimetres: 72 px give 2.54, 36 give 1.27.
 */
#include "UnitConverter.h"

float UnitConverter::px2Cm(float px) {
    return px * 2.54f / 72.0f;
}
