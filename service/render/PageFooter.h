#pragma once

#include "layout/PageLayout.h"
#include "protocol/TemplateParams.h"

// Where the footer goes: the top of its band (down to the page's bottom edge), its font size and
// its height in em. A size of 0: no footer. The page draws it; the marks keep clear of it.
struct FooterBand {
    double top = 0, size = 0, lines = 1;
};
FooterBand footerBand(const TemplateParams& p, const PageLayout& layout);
