#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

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

// A hint font as the viewer offers it to its pages.
struct ViewerFont {
    QString family;
    QString fileName;  // served under /fonts/
};

// The viewer of a stored template and the Content-Security-Policy it must be sent with.
struct TemplateViewer {
    QByteArray html;
    QByteArray contentSecurityPolicy;
};

// The viewer of the template uid from its stored record and the table text its pages are made
// from (empty for a template whose pages are files). fontNamed finds the hint font the record
// names. A record that does not read still gives a viewer, with the default paper and no title.
TemplateViewer templateViewer(
    const QString& uid, const QJsonObject& record, int pageCount, const QString& tableText,
    const std::function<std::optional<ViewerFont>(const QString&)>& fontNamed);
