#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPageLayout>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <optional>

class QWebEnginePage;

// The generator window's PDF export before it downloaded the service's: the benchmark's
// baseline.
//
// Saves the template page shown in a web view as a vector PDF, one sheet per page at the
// paper's exact size. The viewer loads its sheets lazily, so every sheet is loaded first;
// then the engine prints in the background. Nothing blocks: progress and the end come as
// signals.
class TemplatePdfExport : public QObject {
    Q_OBJECT
public:
    // paperPt: the paper in points (width by height, as the sheet lies); without it, the size
    // of the viewer's first sheet.
    TemplatePdfExport(QWebEnginePage* page, std::optional<QSizeF> paperPt, QString path,
                      QObject* parent = nullptr);

    void start();
    // Stops waiting; a print already under way is discarded when it arrives.
    void cancel(const QString& reason);
    bool isRunning() const { return m_running; }

    // A sheet that makes no progress for this long ends the export.
    static constexpr int kStallTimeoutMs = 60 * 1000;

Q_SIGNALS:
    void pagesLoaded(int loaded, int total);
    void printing();
    void finished(bool ok, const QString& message, int pages);

private:
    void poll();
    void print(const QSizeF& paperPt);
    void printPages(const QSizeF& paperPt);
    void finish(bool ok, const QString& message);

    QPointer<QWebEnginePage> m_page;
    std::optional<QSizeF> m_paperPt;
    QString m_path;
    QTimer m_poll;
    QElapsedTimer m_sinceProgress;
    int m_lastLoaded = -1;
    int m_pages = 0;
    bool m_running = false;
    bool m_polling = false;
};
