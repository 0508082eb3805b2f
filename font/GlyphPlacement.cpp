#include "GlyphPlacement.h"

namespace font {

double writerUnitsPerMm(const QList<double>&) {
    return 0;
}

double typicalSizeMm(const QList<double>&) {
    return 0;
}

PixelToFont placeSample(const InkMeasure&, double, double) {
    return {};
}

}  // namespace font
