/*
 * Shows one requested page at a time, with a progress bar and a failure notice laid over it.
 * loadRequest() records the address, starts the load and arms an optional deadline; the page's
 * signals then report the outcome and ask whether each navigation stays within that address.
 * Failures and time-outs both end in showNotice(), which also emits loadFailed. The page is first
 * asked for in loadRequest(), and m_watchingPage tells the other methods whether that has
 * happened.
 */
#include "WebView.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QResizeEvent>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNavigationRequest>
#include <QWebEnginePage>

#include "WindowController.h"

namespace {

constexpr int kProgressHeight = 3;

// An explicit port wins, otherwise the scheme's default applies, so https addresses with and
// without :443 compare equal. Other schemes give -1.
int portOf(const QUrl& url) {
    return url.port(url.scheme() == QLatin1String("https")  ? 443
                    : url.scheme() == QLatin1String("http") ? 80
                                                            : -1);
}

// The error domain picks the text; for an HTTP error the status code is put into it, so a 404
// reads "HTTP 404".
QString failureNotice(const QWebEngineLoadingInfo& info) {
    switch (info.errorDomain()) {
        case QWebEngineLoadingInfo::ConnectionErrorDomain:
        case QWebEngineLoadingInfo::DnsErrorDomain:
            return QStringLiteral(
                "无法连接到模板服务器，模板页面没有载入。\n请检查网络后重新查看或生成。");
        case QWebEngineLoadingInfo::HttpStatusCodeDomain:
            return QStringLiteral("模板页面载入失败：服务器返回了错误（HTTP %1）。")
                .arg(info.errorCode());
        case QWebEngineLoadingInfo::CertificateErrorDomain:
            return QStringLiteral("模板页面载入失败：服务器的安全证书无效。");
        default:
            return QStringLiteral("模板页面载入失败，请稍后重新查看或生成。");
    }
}

}  // namespace

WebView::WebView(QWidget* parent) : QWebEngineView(parent) {
    // Both overlays are children of the view, which deletes them. They get their geometry from
    // placeOverlays().
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(kProgressHeight);
    m_progress->setStyleSheet(
        QStringLiteral("QProgressBar { border: none; background: transparent; }"
                       "QProgressBar::chunk { background: #2f7de1; }"));
    m_progress->hide();

    m_notice = new QLabel(this);
    m_notice->setAlignment(Qt::AlignCenter);
    m_notice->setWordWrap(true);
    m_notice->setAutoFillBackground(true);
    m_notice->setStyleSheet(
        QStringLiteral("QLabel { background: #f4f5f7; color: #444; font-size: 15px; }"));
    m_notice->hide();

    // Also runs for loads that the page starts itself, so an old notice never covers a new load.
    connect(this, &QWebEngineView::loadStarted, this, [this] {
        m_pageLoaded = false;
        m_notice->hide();
        m_progress->setValue(0);
        m_progress->show();
        placeOverlays();
    });
    connect(this, &QWebEngineView::loadProgress, m_progress, &QProgressBar::setValue);
    connect(this, &QWebEngineView::loadFinished, m_progress, &QWidget::hide);
    // A new document starts at the profile's zoom.
    connect(this, &QWebEngineView::loadFinished, this, &WebView::applyFitWidth);
    // Nothing to go back or forward to: the shown page is the one asked for.
    connect(this, &QWebEngineView::loadFinished, this, [this] { history()->clear(); });
}

void WebView::loadRequest(const QUrl& url, int timeoutMs) {
    // Set before load(), because navigationRequested() checks the new address against it.
    m_lastUrl = url;
    m_lastTimeoutMs = timeoutMs;
    m_timedOut = false;
    m_pageLoaded = false;
    m_notice->hide();  // the last failure no longer applies
    if (!m_watchingPage) {
        // Asking for the page starts the web engine: not before the first load.
        connect(page(), &QWebEnginePage::loadingChanged, this, &WebView::loadingChanged);
        connect(page(), &QWebEnginePage::navigationRequested, this, &WebView::navigationRequested);
        // Keeps the signals from being connected again on the next request, which would handle
        // each one twice.
        m_watchingPage = true;
    }
    // Numbers the requests so that a timer can tell whether its own is still current. If request 2
    // replaces request 1 after 4 of its 10 seconds, the first timer finds 1 != 2 and leaves the
    // new load running.
    ++m_requests;
    Q_EMIT requested(url);
    load(QWebEngineHttpRequest(url));
    // Zero or a negative value means no deadline.
    if (timeoutMs > 0) {
        const int request = m_requests;
        // A load still running at the deadline is stopped, unless a newer one replaced it.
        QTimer::singleShot(timeoutMs, this, [this, request, timeoutMs] {
            if (request != m_requests || !page()->isLoading()) return;
            // Set before stop(), so that a failure reported because of the stop does not replace
            // the time-out notice.
            m_timedOut = true;
            stop();
            showNotice(QStringLiteral("模板页面载入超时（超过 %1 秒），已停止载入。\n"
                                      "请检查网络后重新查看或生成。")
                           .arg(timeoutMs / 1000));
        });
    }
}

void WebView::loadingChanged(const QWebEngineLoadingInfo& info) {
    switch (info.status()) {
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            m_pageLoaded = true;
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            m_pageLoaded = false;
            if (!m_timedOut) showNotice(failureNotice(info));
            break;
        default:
            // Started, or stopped: by the time-out (which says so itself) or by a newer load.
            break;
    }
}

// The path must begin with the requested one; query and fragment are not compared. After a request
// for /sheets/, /sheets/a passes and /other does not. Before the first request everything passes.
bool WebView::isWithinRequest(const QUrl& url) const {
    if (m_lastUrl.isEmpty()) return true;
    // Compared decoded: the engine may spell a character otherwise than the request did.
    return url.scheme() == m_lastUrl.scheme() &&
           url.host().compare(m_lastUrl.host(), Qt::CaseInsensitive) == 0 &&
           portOf(url) == portOf(m_lastUrl) &&
           url.path(QUrl::FullyDecoded).startsWith(m_lastUrl.path(QUrl::FullyDecoded));
}

void WebView::navigationRequested(QWebEngineNavigationRequest& request) {
    if (isWithinRequest(request.url())) return;
    // A request that is not rejected goes ahead, so the early return above is what lets it
    // through.
    request.reject();
    Q_EMIT navigationRefused(request.url());
}

QMenu* WebView::createContextMenu() {
    auto* menu = new QMenu(this);
    QAction* copy = menu->addAction(QStringLiteral("复制"));
    // m_watchingPage is tested first because hasSelection() asks for the page, which would start
    // the engine.
    copy->setEnabled(m_watchingPage && hasSelection());
    connect(copy, &QAction::triggered, this, [this] { triggerPageAction(QWebEnginePage::Copy); });
    return menu;
}

void WebView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createContextMenu();
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// Shared by failed and timed-out loads. The signal comes last, when noticeText() already returns
// the new text.
void WebView::showNotice(const QString& text) {
    m_progress->hide();
    m_notice->setText(text);
    m_notice->show();
    placeOverlays();
    Q_EMIT loadFailed(text);
}

QString WebView::noticeText() const {
    // isHidden() reflects the explicit hide() and show() calls, so the answer also holds while the
    // view's window is not on screen.
    return m_notice->isHidden() ? QString() : m_notice->text();
}

bool WebView::isProgressVisible() const {
    return !m_progress->isHidden();
}

void WebView::resizeEvent(QResizeEvent* event) {
    QWebEngineView::resizeEvent(event);
    placeOverlays();
    // The zoom depends on the view's width.
    applyFitWidth();
}

void WebView::setFitWidth(double cssPx) {
    m_fitWidth = cssPx;
    applyFitWidth();
}

void WebView::applyFitWidth() {
    // Without a page there is nothing to zoom, and asking for one would start the engine.
    if (!m_watchingPage) return;
    // Shrinks a page laid out for m_fitWidth, never enlarges it. For a fit width of 1000, a view
    // 800 wide gives 0.8, one 2000 wide gives 1.0, and one 100 wide is held at 0.25. Zero or less
    // turns fitting off.
    const double zoom = m_fitWidth > 0 ? qBound(0.25, width() / m_fitWidth, 1.0) : 1.0;
    if (!qFuzzyCompare(zoomFactor(), zoom)) setZoomFactor(zoom);
}

void WebView::placeOverlays() {
    // The engine adds its own child for the page after construction: stay above it.
    m_progress->setGeometry(0, 0, width(), kProgressHeight);
    m_notice->setGeometry(rect());
    m_notice->raise();
    // Raised last, so the bar stays visible above the notice.
    m_progress->raise();
}

// Call before loading a layout that names WebView, as the loader looks the class up while it
// builds the widgets.
void WebView::registerForLayouts() {
    WindowController::registerWidgetClass(QStringLiteral("WebView"),
                                          [](QWidget* parent) { return new WebView(parent); });
}
