/*
 * Draws a template's pages into one PDF and hands the bytes to the caller's sink as cairo produces
 * them. writeTemplatePdf renders a page to SVG, drawPage has librsvg draw it on the shared cairo
 * context, and cairo passes its output to writeOut. Output links the two ends: when the sink
 * refuses data, its flag ends the page loop and keeps the sink from being called again.
 */
#include "TemplatePdf.h"

#include "PageRenderer.h"
#include "PdfFonts.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <memory>

namespace {

struct Output {
    const PdfSink& sink;
    bool stopped = false;
};

// The refusal is remembered because cairo may call again while it finishes the surface; later
// calls fail at once without reaching the sink.
cairo_status_t writeOut(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<Output*>(closure);
    if (!out->stopped && out->sink(reinterpret_cast<const char*>(data), qint64(length)))
        return CAIRO_STATUS_SUCCESS;
    out->stopped = true;
    return CAIRO_STATUS_WRITE_ERROR;
}

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
struct HandleDeleter {
    void operator()(RsvgHandle* h) const { g_object_unref(h); }
};

// Takes over error and frees it after copying the message, so callers must not use it again. A
// null error leaves the reason empty.
Failure pageFailure(int page, GError* error) {
    const QString reason = error ? QString::fromUtf8(error->message) : QString();
    if (error) g_error_free(error);
    return Failure{QStringLiteral("第 %1 页无法转成 PDF：%2").arg(page + 1).arg(reason)};
}

// Draws one page's SVG at its size onto the PDF's current page.
Result<void> drawPage(cairo_t* cr, const QByteArray& svg, int page, double width, double height) {
    GError* error = nullptr;
    const std::unique_ptr<RsvgHandle, HandleDeleter> handle(rsvg_handle_new_from_data(
        reinterpret_cast<const guint8*>(svg.constData()), gsize(svg.size()), &error));
    if (!handle) return pageFailure(page, error);
    // librsvg scales the document to this viewport, so the page fills the sheet whatever
    // resolution it assumes for pt.
    const RsvgRectangle viewport{0, 0, width, height};
    if (!rsvg_handle_render_document(handle.get(), cr, &viewport, &error))
        return pageFailure(page, error);
    return {};
}

}  // namespace

Result<void> writeTemplatePdf(const TemplateSource& source, const QString& hintFamily,
                              const PdfSink& sink) {
    // Must run before any text is drawn: a hintFamily given by pdffonts::familyOf exists only in
    // the configuration this switches to.
    pdffonts::useOnThisThread();
    const TemplateParams& p = source.params;
    const PageLayout& l = source.layout;
    // Declared before the surface so that it outlives it. cairo keeps its address, and destroying
    // the surface on an early return can still write through it.
    Output out{sink};
    const std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        cairo_pdf_surface_create_for_stream(writeOut, &out, l.pageWidth, l.pageHeight));
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE,
                                   p.Title.toUtf8().constData());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "Scribora");
    const std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
    const PageContext context{hintFamily.isEmpty() ? p.TipFontName : hintFamily, p.Title, p.Uid};
    for (int page = 0; page < l.pageCount && !out.stopped; ++page) {
        cairo_pdf_surface_set_size(surface.get(), l.pageWidth, l.pageHeight);
        const Result<void> drawn =
            drawPage(cr.get(), renderPageSvg(p, l, source.characters, page, context), page,
                     l.pageWidth, l.pageHeight);
        if (!drawn.ok()) return drawn;
        cairo_show_page(cr.get());
    }
    // The fonts, subset to the glyphs the pages use, go out last.
    cairo_surface_finish(surface.get());
    // Asked before the surface status, which would report the same refusal only as a general write
    // error.
    if (out.stopped) return Failure{QStringLiteral("PDF 未送完：接收方已断开")};
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return Failure{QStringLiteral("PDF 无法生成：%1")
                           .arg(QString::fromUtf8(
                               cairo_status_to_string(cairo_surface_status(surface.get()))))};
    return {};
}
