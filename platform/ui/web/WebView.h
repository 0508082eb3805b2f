#pragma once

#include <QNetworkRequest>
#include <QUrl>
#include <QWebEngineView>

// The template page view: a web engine view that remembers the last request it was given.
class WebView : public QWebEngineView {
    Q_OBJECT
public:
    explicit WebView(QWidget* parent = nullptr);

    // Loads url; timeoutMs bounds the load (0: the engine's own).
    void loadRequest(const QUrl& url, int timeoutMs);
    QUrl lastRequestUrl() const { return m_lastUrl; }
    int lastRequestTimeoutMs() const { return m_lastTimeoutMs; }
    int requestCount() const { return m_requests; }

    // Lets window layouts name the class "WebView".
    static void registerForLayouts();

Q_SIGNALS:
    void requested(const QUrl& url);

private:
    QUrl m_lastUrl;
    int m_lastTimeoutMs = 0;
    int m_requests = 0;
};
