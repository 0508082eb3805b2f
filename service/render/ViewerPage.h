#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The revisions a viewer lists, and the one it shows.
struct ViewerRevisions {
    struct Entry {
        QString id;
        QDateTime madeAt;  // UTC
    };
    QList<Entry> all;  // newest first; empty for a template whose pages are files
    QString current;   // the template's current revision
    QString shown;     // the revision this viewer's pages are of
    // Served under r/<shown>/ rather than at the template's own address: its references go
    // two levels further up.
    bool pinned = false;
};

struct ViewerInfo {
    QString title;
    QString uid;
    int pageCount = 0;
    double pageWidth = 0, pageHeight = 0;  // px = pt
    QString fontFamily;                    // the hint font, empty for none
    QString fontFileName;                  // served under /fonts/
    QByteArray scriptNonce;                // lets the viewer's own script run under the page's CSP
    QString marksMissing;  // why the pages carry no marks for cutting scans; empty when they do
    ViewerRevisions revisions;
};

// The HTML viewer of a template. Pages are placeholders of the exact paper size whose SVG is
// fetched and inlined when they come near the screen, so a long template opens at once and
// the inlined text can use the fonts of the page's @font-face rules (an SVG in an <img>
// could not). The viewer is served at <public url>/templates/<uid>/, and a kept revision's at
// templates/<uid>/r/<revision>/ (wire/TemplatePaths.h); every reference in it is relative, so
// it works behind any public address and through a template's link.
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
    const std::function<std::optional<ViewerFont>(const QString&)>& fontNamed,
    const ViewerRevisions& revisions = {});

// A revision's date as the viewer shows it: "2026-12-17 09:30 UTC".
QString viewerDate(const QDateTime& at);
