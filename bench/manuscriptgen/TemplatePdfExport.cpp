#include "TemplatePdfExport.h"

#include <QPageSize>
#include <QSaveFile>
#include <QVariantMap>
#include <QWebEnginePage>

namespace {

// Asks the viewer to load every sheet (its own loader, as its print button does).
const char kLoadAllSheets[] =
    "(() => {"
    "  const sheets = Array.from(document.querySelectorAll('.page[data-src]'));"
    "  if (typeof loadPage === 'function') sheets.forEach(s => loadPage(s));"
    "  return sheets.length;"
    "})()";

// The engine may round the paper a fraction of a point smaller than a sheet, which would
// push a sliver of every sheet onto a page of its own: in print, a sheet is one page high.
const char kOneSheetPerPage[] =
    "(() => {"
    "  if (document.getElementById('scribora-pdf-pages')) return;"
    "  const style = document.createElement('style');"
    "  style.id = 'scribora-pdf-pages';"
    "  style.textContent = '@media print { .page { height: 100vh !important;"
    " overflow: hidden !important; } }';"
    "  document.head.appendChild(style);"
    "})()";

// How far the viewer has come, and the size of its first sheet in points (CSS px are 3/4 pt).
const char kSheetState[] =
    "(() => {"
    "  const sheets = document.querySelectorAll('.page[data-src]');"
    "  const first = document.querySelector('.page');"
    "  const box = first ? first.getBoundingClientRect() : null;"
    "  return {"
    "    total: sheets.length,"
    "    loaded: document.querySelectorAll('.page[data-src][data-state=loaded]').length,"
    "    failed: document.querySelectorAll('.page[data-src][data-state=failed]').length,"
    "    width: box ? box.width * 0.75 : 0,"
    "    height: box ? box.height * 0.75 : 0"
    "  };"
    "})()";

QPageLayout layoutFor(const QSizeF& paperPt) {
    // The page size is given upright; the orientation turns it.
    const bool landscape = paperPt.width() > paperPt.height();
    const QSizeF upright = landscape ? paperPt.transposed() : paperPt;
    const QPageSize size(upright, QPageSize::Point, QString(), QPageSize::ExactMatch);
    return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0));
}

}  // namespace

TemplatePdfExport::TemplatePdfExport(QWebEnginePage* page, std::optional<QSizeF> paperPt,
                                     QString path, QObject* parent)
    : QObject(parent), m_page(page), m_paperPt(paperPt), m_path(std::move(path)) {
    m_poll.setInterval(100);
    connect(&m_poll, &QTimer::timeout, this, &TemplatePdfExport::poll);
}

void TemplatePdfExport::start() {
    if (!m_page) {
        finish(false, QStringLiteral("没有可导出的模板页面"));
        return;
    }
    m_running = true;
    m_sinceProgress.start();
    m_page->runJavaScript(QString::fromLatin1(kLoadAllSheets));
    m_poll.start();
    poll();
}

void TemplatePdfExport::cancel(const QString& reason) {
    if (m_running) finish(false, reason);
}

void TemplatePdfExport::poll() {
    if (!m_running || m_polling || !m_page) return;
    m_polling = true;
    QPointer<TemplatePdfExport> self(this);
    m_page->runJavaScript(QString::fromLatin1(kSheetState), [self](const QVariant& result) {
        if (!self || !self->m_running) return;
        self->m_polling = false;
        const QVariantMap state = result.toMap();
        const int total = state.value(QStringLiteral("total")).toInt();
        const int loaded = state.value(QStringLiteral("loaded")).toInt();
        const int failed = state.value(QStringLiteral("failed")).toInt();
        if (loaded != self->m_lastLoaded) {
            self->m_lastLoaded = loaded;
            self->m_sinceProgress.restart();
            Q_EMIT self->pagesLoaded(loaded, total);
        }
        if (failed > 0) {
            self->finish(false,
                         QStringLiteral("有 %1 页没能载入，请重新查看模板后再导出").arg(failed));
        } else if (loaded >= total) {
            self->m_poll.stop();
            self->m_pages = total;
            const QSizeF measured(state.value(QStringLiteral("width")).toDouble(),
                                  state.value(QStringLiteral("height")).toDouble());
            const QSizeF paper = self->m_paperPt.value_or(measured);
            if (paper.isEmpty())
                self->finish(false, QStringLiteral("无法确定模板的纸张大小"));
            else
                self->print(paper);
        } else if (self->m_sinceProgress.elapsed() > kStallTimeoutMs) {
            self->finish(
                false,
                QStringLiteral("载入模板页面超时（已载入 %1/%2 页）").arg(loaded).arg(total));
        }
    });
}

void TemplatePdfExport::print(const QSizeF& paperPt) {
    Q_EMIT printing();
    QPointer<TemplatePdfExport> self(this);
    // The print rule goes in first; the print starts once the page has it.
    m_page->runJavaScript(QString::fromLatin1(kOneSheetPerPage), [self, paperPt](const QVariant&) {
        if (self && self->m_running && self->m_page) self->printPages(paperPt);
    });
}

void TemplatePdfExport::printPages(const QSizeF& paperPt) {
    QPointer<TemplatePdfExport> self(this);
    m_page->printToPdf(
        [self](const QByteArray& pdf) {
            if (!self || !self->m_running) return;
            if (pdf.isEmpty()) {
                self->finish(false, QStringLiteral("生成 PDF 失败"));
                return;
            }
            // Written whole or not at all: an old file of that name survives a failed save.
            QSaveFile file(self->m_path);
            if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() ||
                !file.commit()) {
                self->finish(false, file.errorString());
                return;
            }
            self->finish(true, self->m_path);
        },
        layoutFor(paperPt));
}

void TemplatePdfExport::finish(bool ok, const QString& message) {
    m_running = false;
    m_poll.stop();
    Q_EMIT finished(ok, message, m_pages);
}
