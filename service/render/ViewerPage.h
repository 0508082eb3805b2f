#pragma once

#include <QByteArray>
#include <QString>

struct ViewerInfo {
    QString title;
    QString uid;
    int pageCount = 0;
    double pageWidth = 0, pageHeight = 0;  // px = pt
    QString fontFamily;                    // the hint font, empty for none
    QString fontFileName;                  // served under /fonts/
    QByteArray scriptNonce;                // lets the viewer's own script run under the page's CSP
    QString marksMissing;  // why the pages carry no marks for cutting scans; empty when they do
};

// The HTML viewer of a template. Pages are placeholders of the exact paper size whose SVG is
// fetched and inlined when they come near the screen, so a long template opens at once and
// the inlined text can use the fonts of the page's @font-face rules (an SVG in an <img>
// could not). The viewer is served at <public url>/templates/<uid>/; every reference in it is
// relative, so it works behind any public address.
QByteArray viewerHtml(const ViewerInfo& info);
