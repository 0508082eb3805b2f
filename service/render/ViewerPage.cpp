/*
 * Builds the HTML page that shows and prints a template's sheets, along with the content security
 * policy it is served under. templateViewer gathers a ViewerInfo from the record, the font lookup
 * and the plan of the page marks, and viewerHtml writes the document from it. The document starts
 * with one empty box per sheet; its script fetches the SVG as a box nears the view, and fetches
 * the remaining ones before printing. Links are relative, so they depend on whether the viewer is
 * the current one or a kept revision's.
 */
#include "ViewerPage.h"

#include "PageMarks.h"
#include "SvgWriter.h"
#include "TemplateSource.h"

#include <QUrl>
#include <QUuid>

namespace {

QByteArray number(double v) {
    QByteArray out;
    svg::appendNumber(out, v);
    return out;
}

// Where the template's own directory is, relative to the viewer's.
QByteArray templateRoot(const ViewerRevisions& r) {
    // A kept revision's viewer sits at r/ID/ below the template's directory, so two steps up lead
    // back to it; the current viewer is already there.
    return r.pinned ? QByteArrayLiteral("../../") : QByteArray();
}

// Which revision the pages are of, and every revision of the template, each linking to its
// own viewer; a kept revision's viewer links back to the current one.
void appendRevisions(QByteArray& html, const ViewerRevisions& r) {
    if (r.shown.isEmpty()) return;
    const QByteArray root = templateRoot(r);
    // Stays invalid when the shown revision is not in the list, and the text then leaves the date
    // out.
    QDateTime shownAt;
    for (const ViewerRevisions::Entry& e : r.all)
        if (e.id == r.shown) shownAt = e.madeAt;
    const QString made =
        shownAt.isValid() ? QStringLiteral("生成于 %1").arg(viewerDate(shownAt)) : QString();
    html.append("<div id=\"revision\">");
    if (!r.pinned) {
        svg::appendEscaped(
            html, QStringLiteral("版本 %1（当前版本%2）")
                      .arg(r.shown, made.isEmpty() ? QString() : QStringLiteral("，") + made));
    } else {
        QString text = QStringLiteral("版本 %1").arg(r.shown);
        if (!made.isEmpty()) text += QStringLiteral("（%1）").arg(made);
        // A pinned viewer may well show the current revision, so the two ids are compared rather
        // than inferred from pinned.
        text += r.shown == r.current ? QStringLiteral("，是当前版本")
                                     : QStringLiteral("，不是当前版本");
        svg::appendEscaped(html, text);
        html.append(" · <a id=\"current\" href=\"" + root + "\">查看当前版本</a>");
    }
    html.append("</div>\n");
    if (r.all.isEmpty()) return;
    html.append("<details id=\"revisions\"><summary>");
    svg::appendEscaped(html, QStringLiteral("全部版本（%1 个，新的在前）").arg(r.all.size()));
    html.append("</summary>\n<ol>\n");
    // Entries keep the order they come in. The summary above promises newest first, so whoever
    // fills r.all must sort it that way.
    for (const ViewerRevisions::Entry& e : r.all) {
        // The id is percent-encoded for the link and XML-escaped for the visible text, as the two
        // places have different special characters.
        const QByteArray id = e.id.toLatin1().toPercentEncoding();
        html.append("<li><a href=\"" + root + "r/" + id + "/\">");
        svg::appendEscaped(html, e.id);
        html.append("</a> ");
        svg::appendEscaped(html, viewerDate(e.madeAt));
        if (e.id == r.current) html.append(" <span class=\"current\">（当前）</span>");
        // One entry can carry both labels, when a pinned viewer shows the current revision.
        if (r.pinned && e.id == r.shown) html.append(" <span class=\"shown\">（正在查看）</span>");
        html.append("</li>\n");
    }
    html.append("</ol>\n</details>\n");
}

}  // namespace

// Times are converted to UTC and say so, which makes the text the same on any machine: 16:05 at
// UTC+8 reads 08:05 UTC.
QString viewerDate(const QDateTime& at) {
    return at.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral(" UTC");
}

// info.scriptNonce must already be set, and must be the value named in the policy sent with this
// page, or the browser refuses the script.
QByteArray viewerHtml(const ViewerInfo& info) {
    const QByteArray w = number(info.pageWidth), h = number(info.pageHeight);
    QByteArray html;
    html.reserve(4096 + info.pageCount * 80);
    html.append(
        "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>");
    svg::appendEscaped(html,
                       info.revisions.pinned
                           ? QStringLiteral("%1（版本 %2）").arg(info.title, info.revisions.shown)
                           : info.title);
    html.append("</title>\n<style>\n");
    // Without both a family and a file no rule is written, and the hints fall back on the fonts
    // the reader's machine has.
    if (!info.fontFamily.isEmpty() && !info.fontFileName.isEmpty()) {
        // CSS escapes, not entities: <style> is raw text, so "&amp;" would stay five characters.
        const QByteArray family = svg::cssString(info.fontFamily);
        // Percent-encoding keeps spaces and quotes from ending the quoted url: "a b.ttf" becomes
        // "a%20b.ttf".
        const QByteArray url = QUrl::toPercentEncoding(info.fontFileName);
        html.append("@font-face { font-family: ");
        html.append(family);
        html.append("; src: local(");
        html.append(family);
        // The browser tries an installed font of that name before downloading. From a kept
        // revision's viewer the path becomes ../../../../fonts/, two levels longer than from the
        // current one.
        html.append("), url(\"" + templateRoot(info.revisions) + "../../fonts/");
        html.append(url);
        html.append("\"); }\n");
    }
    html.append("@page { size: ");
    html.append(w + "pt " + h + "pt; margin: 0; }\n");
    html.append(
        "html, body { margin: 0; padding: 0; }\n"
        "body { background: #8a8f98; font-family: 'Noto Sans CJK SC', sans-serif; }\n"
        "header { position: sticky; top: 0; z-index: 1; background: #fff; padding: 8px 16px;"
        " box-shadow: 0 1px 4px rgba(0,0,0,.3); font-size: 14px; }\n"
        "header h1 { font-size: 16px; margin: 0 0 4px 0; }\n"
        "header .note { color: #a33; }\n"
        "header details { margin-top: 4px; }\n"
        "header ol { margin: 4px 0; max-height: 12em; overflow-y: auto; }\n"
        ".page { background: #fff; margin: 16px auto; box-shadow: 0 2px 6px rgba(0,0,0,.4);"
        " overflow: hidden; }\n"
        ".page svg { display: block; }\n"
        "@media print {\n"
        "  header { display: none; }\n"
        "  body { background: none; }\n"
        "  .page { margin: 0; box-shadow: none; break-after: page; }\n"
        "  .page:last-child { break-after: auto; }\n"
        "}\n");
    // The same size as @page, so one box fills one printed sheet. It also holds the box open
    // before its SVG arrives, so sheets further down stay out of view and are not all fetched at
    // once.
    html.append(".page { width: " + w + "pt; height: " + h + "pt; }\n");
    html.append("</style>\n</head>\n<body>\n<header>\n<h1>");
    svg::appendEscaped(html, info.title);
    html.append("</h1>\n<div>共 <span id=\"page-count\">");
    html.append(QByteArray::number(info.pageCount));
    html.append("</span> 页 · 纸张 ");
    html.append(w + " × " + h);
    html.append(
        " px（72 px/英寸） · <button id=\"print\" type=\"button\">打印全部页面</button></div>\n"
        "<div class=\"note\">打印时请选择“实际大小”（100 %），不要缩放或“适合页面”，"
        "否则格子的尺寸会不准。</div>\n");
    appendRevisions(html, info.revisions);
    if (!info.marksMissing.isEmpty()) {
        // Said before anyone prints: such sheets cannot be cut back into cells by the slicer.
        html.append("<div class=\"note\" id=\"no-marks\">");
        svg::appendEscaped(html, QStringLiteral("这些页面没有定位标记和页码二维码（%1），"
                                                "扫描后不能自动切字。请加大页边距后重新生成。")
                                     .arg(info.marksMissing));
        html.append("</div>\n");
    }
    html.append("</header>\n<main id=\"pages\">\n");
    // Page addresses count from 1, whereas renderTemplatePage counts from 0.
    for (int n = 1; n <= info.pageCount; ++n) {
        html.append("<div class=\"page\" data-src=\"pages/");
        html.append(QByteArray::number(n));
        html.append(".svg\"></div>\n");
    }
    // The loading map keeps one promise per box, so scrolling and the print button never fetch a
    // sheet twice. A failed fetch is caught and its promise still resolves, so the button prints
    // the other sheets regardless. The beforeprint handler goes by dataset.state instead, and so
    // tries failed sheets again as well as those still under way. Fetching starts 1500 px before a
    // box comes into view.
    html.append(
        "</main>\n<script nonce=\"" + info.scriptNonce +
        "\">\n"
        "'use strict';\n"
        "const pages = Array.from(document.querySelectorAll('.page'));\n"
        "const loading = new Map();\n"
        "function loadPage(page) {\n"
        "  if (!loading.has(page)) {\n"
        "    loading.set(page, fetch(page.dataset.src)\n"
        "      .then(r => { if (!r.ok) throw new Error(r.status); return r.text(); })\n"
        "      .then(t => { page.innerHTML = t; page.dataset.state = 'loaded'; })\n"
        "      .catch(() => { page.textContent = '页面载入失败'; page.dataset.state = 'failed'; "
        "}));\n"
        "  }\n"
        "  return loading.get(page);\n"
        "}\n"
        "if ('IntersectionObserver' in window) {\n"
        "  const observer = new IntersectionObserver(entries => {\n"
        "    for (const e of entries) {\n"
        "      if (e.isIntersecting) { observer.unobserve(e.target); loadPage(e.target); }\n"
        "    }\n"
        "  }, { rootMargin: '1500px 0px' });\n"
        "  pages.forEach(p => observer.observe(p));\n"
        "} else {\n"
        "  pages.forEach(loadPage);\n"
        "}\n"
        "// Printing needs every sheet, not only those scrolled past.\n"
        "document.getElementById('print').addEventListener('click', () => {\n"
        "  Promise.all(pages.map(loadPage)).then(() => window.print());\n"
        "});\n"
        "// Ctrl+P, or a print made by a program, lays the pages out right after this event, so\n"
        "// whatever has not come yet is fetched now, synchronously.\n"
        "window.addEventListener('beforeprint', () => {\n"
        "  for (const page of pages) {\n"
        "    if (page.dataset.state === 'loaded') continue;\n"
        "    const xhr = new XMLHttpRequest();\n"
        "    xhr.open('GET', page.dataset.src, false);\n"
        "    try { xhr.send(); } catch (e) { continue; }\n"
        "    if (xhr.status !== 200) continue;\n"
        "    page.innerHTML = xhr.responseText;\n"
        "    page.dataset.state = 'loaded';\n"
        "    loading.set(page, Promise.resolve());\n"
        "  }\n"
        "});\n"
        "</script>\n</body>\n</html>\n");
    return html;
}

TemplateViewer templateViewer(
    const QString& uid, const QJsonObject& record, int pageCount, const QString& tableText,
    const std::function<std::optional<ViewerFont>(const QString&)>& fontNamed,
    const ViewerRevisions& revisions) {
    // The record was written by the service itself; should it not read, the page still opens.
    const Result<TemplateParams> read = TemplateParams::fromJson(record);
    // A record that does not read gives default parameters for the title, paper and font name; the
    // page count comes from the caller and is not affected.
    const TemplateParams p = read.ok() ? *read : TemplateParams{};
    ViewerInfo info;
    info.title = p.Title;
    info.uid = uid;
    info.pageCount = pageCount;
    info.revisions = revisions;
    paperSize(p.PaperSizeTag, p.PaperDirectionTag, &info.pageWidth, &info.pageHeight);
    // When the lookup finds no font, both fields stay empty and viewerHtml leaves out the
    // @font-face rule.
    if (const std::optional<ViewerFont> font = fontNamed(p.TipFontName)) {
        info.fontFamily = font->family;
        info.fontFileName = font->fileName;
    }
    // Templates whose pages are made when asked for: say when they carry no marks.
    if (!tableText.isEmpty()) {
        // The layout is planned again here just to learn whether the marks fit. Should that fail,
        // marksMissing stays empty and the page shows no warning.
        const Result<TemplateSource> source = templateSource(record, tableText);
        if (source.ok()) {
            const pagemarks::PageMarks marks =
                pagemarks::planPageMarks(source->params, source->layout);
            if (!marks.present) info.marksMissing = marks.missingReason;
        }
    }
    // Nothing but the viewer's own script runs, and it reaches nothing but this service.
    info.scriptNonce = QUuid::createUuid().toRfc4122().toBase64();
    // The policy starts from nothing and opens what the page uses: 'unsafe-inline' for its style
    // element, connect-src for fetching the sheets and font-src for the hint font. A new kind of
    // resource in viewerHtml needs its own entry here.
    return {viewerHtml(info),
            "default-src 'none'; script-src 'nonce-" + info.scriptNonce +
                "'; style-src 'self' 'unsafe-inline'; font-src 'self'; connect-src "
                "'self'; img-src 'self' data:; base-uri 'none'; form-action 'none'; "
                "frame-ancestors 'none'"};
}
