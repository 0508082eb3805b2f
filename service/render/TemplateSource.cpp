/*
 * Turns a stored record and its table text into a TemplateSource and renders a page or the layout
 * from it. Parameters and characters are read first because the layout is planned from both; the
 * render functions then only read the result.
 */
#include "TemplateSource.h"

#include "LayoutJson.h"
#include "PageRenderer.h"
#include "layout/CharacterTable.h"

Result<TemplateSource> templateSource(const QJsonObject& record, const QString& tableText) {
    Result<TemplateParams> params = storedParams(record);
    if (!params.ok()) return Failure{params.error()};
    TemplateSource source{std::move(*params), {}, tableCharacters(tableText)};
    // Two characters written 5 times each need 10 cells; the cast keeps a large product from
    // overflowing int.
    const Result<PageLayout> layout =
        planLayout(source.params, qint64(source.characters.size()) * source.params.WriteCount);
    if (!layout.ok()) return Failure{layout.error()};
    source.layout = *layout;
    return source;
}

QByteArray renderTemplatePage(const TemplateSource& s, int page) {
    const PageContext context{s.params.TipFontName, s.params.Title, s.params.Uid};
    return renderPageSvg(s.params, s.layout, s.characters, page, context);
}

QByteArray renderTemplateLayout(const TemplateSource& s) {
    return layoutJson(s.params, s.layout, s.characters);
}

QByteArray renderTemplateResource(const QJsonObject& record, const QString& tableText, int page) {
    const Result<TemplateSource> source = templateSource(record, tableText);
    if (!source.ok()) return QByteArray();
    if (page >= source->layout.pageCount) return QByteArray();
    // Any negative page selects the layout, which is why only the upper bound is checked above.
    return page < 0 ? renderTemplateLayout(*source) : renderTemplatePage(*source, page);
}
