#pragma once

#include <QNetworkRequest>
#include <QUrl>
#include <QWebEngineView>

class QLabel;
class QProgressBar;
class QWebEngineLoadingInfo;

// The template page view: a web engine view that remembers the last request it was given,
// shows a thin progress bar while a page loads, and says in plain words when a load failed or
// took too long.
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

    // Lets window layouts name the class "WebView".
    static void registerForLayouts();

Q_SIGNALS:
    void requested(const QUrl& url);
    // A load that failed or timed out, with the text the view shows.
    void loadFailed(const QString& notice);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void loadingChanged(const QWebEngineLoadingInfo& info);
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
