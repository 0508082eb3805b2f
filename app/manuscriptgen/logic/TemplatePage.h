#pragma once

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <optional>

// The page of a template: its address as the service gives it, and its paper.
namespace TemplateForm {

// Percent-encodes for a URL query: RFC 3986's unreserved characters, its sub-delimiters, ":",
// "@", "/" and "?" stay; every other byte of the UTF-8 form, "%" included, becomes "%XX".
QByteArray encodeForQuery(const QString& text);

// The URL to load for a page address; an invalid URL when the encoded text makes none (the
// empty text, for one).
QUrl templatePageUrl(const QString& address);

// Where the service serves the template's PDF: the file kPdfFile in the page's folder (the
// address with a "/" added when it ends without one); invalid as templatePageUrl is.
QUrl templatePdfUrl(const QString& address);

// How long a page may take to load.
constexpr int kPageLoadTimeoutMs = 60 * 1000;

// The paper of a template in points (1 px = 1 pt), width by height, landscape swapped;
// nothing for codes the form does not offer.
std::optional<QSizeF> paperSizePt(qint64 paperSizeTag, qint64 paperDirectionTag);

}  // namespace TemplateForm
