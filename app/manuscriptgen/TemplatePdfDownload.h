#pragma once

#include <QObject>
#include <QPointer>
#include <QSaveFile>
#include <QString>
#include <QUrl>

#include "PdfStreamWatch.h"

class QNetworkReply;

// Fetches a template's PDF from the service into a file, through the process's network
// manager (so the session cookie goes along). The bytes go to the file as they come, and the
// file is kept only when they make a whole PDF: a failed or cancelled download leaves no file,
// and an older file of that name stays as it was. Progress and the end come as signals.
class TemplatePdfDownload : public QObject {
    Q_OBJECT
public:
    TemplatePdfDownload(QUrl url, const QString& path, QObject* parent = nullptr);
    ~TemplatePdfDownload() override;

    void start();
    // Stops at once; finished follows with ok false and the reason given.
    void cancel(const QString& reason);
    bool isRunning() const { return m_running; }
    QString path() const { return m_file.fileName(); }

    // No byte for this long ends the download.
    static constexpr int kStallTimeoutMs = 60 * 1000;

Q_SIGNALS:
    // received bytes of total (-1 when the server did not say), page objects seen so far.
    void progress(qint64 received, qint64 total, int pages);
    // ok: the file is saved at path(); otherwise message says why. pages as counted.
    void finished(bool ok, const QString& message, int pages);

private:
    void readArrived();
    void replyFinished();
    void finish(bool ok, const QString& message);
    void dropReply();
    QString failureText() const;

    QUrl m_url;
    QSaveFile m_file;
    QPointer<QNetworkReply> m_reply;
    PdfStreamWatch m_watch;
    // Why the download was stopped from this side (not a PDF, the file would not take the
    // bytes); empty while nothing stopped it.
    QString m_refusal;
    bool m_running = false;
};
