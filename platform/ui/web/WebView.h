#pragma once

#include <QNetworkRequest>
#include <QUrl>
#include <QWebEngineView>

class QLabel;
class QMenu;
class QProgressBar;
class QWebEngineLoadingInfo;
class QWebEngineNavigationRequest;

// The template page view: a web engine view that remembers the last request it was given,
// shows a thin progress bar while a page loads, and says in plain words when a load failed or
// took too long.
//
// It shows only what it was asked for: the requested page and the addresses below it (a
// template's kept revisions). Links elsewhere and steps through the history are refused, the
// history is dropped after every load, and the right-click menu is a Chinese one with harmless
// entries only, so the view never shows another page than the one its window names.
class WebView : public QWebEngineView {
    Q_OBJECT
public:
    explicit WebView(QWidget* parent = nullptr);

    // Loads url; timeoutMs bounds the load (0: the engine's own).
    void loadRequest(const QUrl& url, int timeoutMs);
    QUrl lastRequestUrl() const { return m_lastUrl; }
    int lastRequestTimeoutMs() const { return m_lastTimeoutMs; }
    int requestCount() const { return m_requests; }

    // What the page area says instead of a page (a failed or timed-out load); empty otherwise.
    QString noticeText() const;
    bool isProgressVisible() const;
    // Whether a page is on show: the last load succeeded and nothing replaced it since.
    bool hasLoadedPage() const { return m_pageLoaded; }

    // Zooms out pages whose content is this many CSS px wide so that they fit the view's
    // width (never zooms in); 0 shows pages at their own size.
    void setFitWidth(double cssPx);
    double fitWidth() const { return m_fitWidth; }

    // Whether the view may go to url: any address while nothing was asked for; then the last
    // request and what lies below it, on the same server.
    bool isWithinRequest(const QUrl& url) const;
    // The right-click menu: 复制 (enabled over a selection). Owned by the view.
    QMenu* createContextMenu();

    // Lets window layouts name the class "WebView".
    static void registerForLayouts();

Q_SIGNALS:
    void requested(const QUrl& url);
    // A load that failed or timed out, with the text the view shows.
    void loadFailed(const QString& notice);
    // A navigation away from the requested page, refused.
    void navigationRefused(const QUrl& url);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void loadingChanged(const QWebEngineLoadingInfo& info);
    void navigationRequested(QWebEngineNavigationRequest& request);
    void showNotice(const QString& text);
    void placeOverlays();
    void applyFitWidth();

    QUrl m_lastUrl;
    int m_lastTimeoutMs = 0;
    int m_requests = 0;
    bool m_timedOut = false;
    bool m_pageLoaded = false;
    bool m_watchingPage = false;
    double m_fitWidth = 0;
    QProgressBar* m_progress = nullptr;
    QLabel* m_notice = nullptr;
};
