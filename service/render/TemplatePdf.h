#pragma once

#include "TemplateSource.h"

#include <QString>

#include <functional>

// Where a PDF goes as it is made. Returns false when nobody takes it any more, which ends the
// making; it may block until there is room.
using PdfSink = std::function<bool(const char* data, qint64 size)>;

// The pages of source as one PDF written into sink page by page, so that what is held at
// once does not grow with the number of pages: each page at its paper size, lines as vectors,
// hint text and footers as text in fonts embedded in the file. hintFamily: the family to draw
// the hint text in (see pdffonts::familyOf), or empty for the record's TipFontName as the
// machine knows it. Any thread; see PdfFonts.h for the fonts it shares.
Result<void> writeTemplatePdf(const TemplateSource& source, const QString& hintFamily,
                              const PdfSink& sink);
