#include "InkMeasure.h"

namespace font {

InkMeasure measureInk(const CleanCell&, const QRectF&, double) {
    return {};
}

}  // namespace font
