/*
 * Reads one sample's cell image, takes the print out of it, and returns either the ink that is
 * left or its traced and placed outline. Both entry points clean the image afresh on each call.
 */
#include "SampleTrace.h"

#include "CellCleaner.h"
#include "CellImage.h"
#include "GlyphPlacement.h"
#include "InkMeasure.h"
#include "Tracer.h"

namespace font {

namespace {

struct Cleaned {
    CleanCell clean;
    // Kept with the ink because measuring and placing must both use the scale cellPrint worked out
    // for this image.
    double pxPerMm = 0;
};

std::optional<Cleaned> cleaned(const Sample& sample) {
    const Result<cv::Mat> grey = readCellImage(sample.path());
    if (!grey.ok()) return std::nullopt;
    const CellPrint print = cellPrint(sample.guides, grey->size());
    return Cleaned{cleanCell(*grey, print), print.pxPerMm};
}

}  // namespace

cv::Mat cleanedInk(const Sample& sample) {
    const std::optional<Cleaned> c = cleaned(sample);
    return c ? c->clean.ink : cv::Mat();
}

Glyph traceSample(const Sample& sample, const DraftGlyphsResult& result) {
    Glyph glyph{sample.character, {}};
    const std::optional<Cleaned> c = cleaned(sample);
    if (!c) return glyph;
    const InkMeasure m = measureInk(c->clean, sample.inner, c->pxPerMm);
    // Leaves the contours empty, which Glyph reads as nothing written.
    if (m.blank) return glyph;
    // A writer with no usable sample yet has this one's scale.
    const double unitsPerMm =
        result.unitsPerMm > 0 ? result.unitsPerMm : writerUnitsPerMm({m.faceMm});
    glyph.contours = traceInk(c->clean.ink, placeSample(m, c->pxPerMm, unitsPerMm));
    return glyph;
}

}  // namespace font
