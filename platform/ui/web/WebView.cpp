#include "WebView.h"

#include <QTimer>
#include <QWebEngineHttpRequest>

#include "WindowController.h"

WebView::WebView(QWidget* parent) : QWebEngineView(parent) {}

void WebView::loadRequest(const QUrl& url, int timeoutMs) {
    m_lastUrl = url;
    m_lastTimeoutMs = timeoutMs;
    ++m_requests;
    Q_EMIT requested(url);
    load(QWebEngineHttpRequest(url));
    if (timeoutMs > 0) {
        const int request = m_requests;
        // A load still running at the deadline is stopped, unless a newer one replaced it.
        QTimer::singleShot(timeoutMs, this, [this, request] {
            if (request == m_requests) stop();
        });
    }
}

void WebView::registerForLayouts() {
    WindowController::registerWidgetClass(QStringLiteral("WebView"),
                                          [](QWidget* parent) { return new WebView(parent); });
}
