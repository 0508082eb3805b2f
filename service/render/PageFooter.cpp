#include "PageFooter.h"

#include <algorithm>

// The footer: title, page number and the template's id, so a scanned sheet can always be
// matched with its template by eye. It sits in the bottom margin; when the margin is too
// shallow, in the strip below the lowest row; when that is too shallow as well, it is left out
// rather than drawn over the cells.
FooterBand footerBand(const TemplateParams& p, const PageLayout& l) {
    FooterBand band;
    band.lines = p.CopyRightLogoImageHidden ? 1.0 : 2.4;  // in em: one line, or two 1.4 em apart
    constexpr double minSize = 5, maxSize = 9, air = 2;
    const auto fits = [&](double depth) { return depth >= minSize * band.lines + air; };
    double top = l.content.bottom();
    if (!fits(l.pageHeight - top)) top = std::min(top, l.gridBottom());
    const double depth = l.pageHeight - top;
    if (!fits(depth)) return band;
    band.top = top;
    band.size = std::min(std::clamp(depth * 0.3, minSize, maxSize), (depth - air) / band.lines);
    return band;
}
