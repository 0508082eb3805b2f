/*
 * Streams a PDF over HTTP into a QSaveFile and decides at the end whether to keep it. start()
 * opens the file and sends the request, readArrived() checks and writes each chunk, and
 * replyFinished() judges the whole. Every ending, cancel() included, goes through finish(), which
 * lets go of the reply, discards a file still open and emits finished. m_refusal carries a reason
 * found in mid-stream over to replyFinished().
 */
#include "TemplatePdfDownload.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "BaseClient.h"

namespace {

// Gives 0 when no HTTP response came, which is below 400, so the reply's network error then
// decides the outcome.
int httpStatus(const QNetworkReply* reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QString notPdfText() {
    return QStringLiteral("模板服务器送来的不是 PDF 文件。请稍后重试；若一直如此，请联系管理员。");
}

}  // namespace

TemplatePdfDownload::TemplatePdfDownload(QUrl url, const QString& path, QObject* parent)
    : QObject(parent), m_url(std::move(url)), m_file(path) {}

TemplatePdfDownload::~TemplatePdfDownload() {
    // The file discards what it holds unless committed.
    dropReply();
}

void TemplatePdfDownload::start() {
    if (m_running) return;
    if (!m_file.open(QIODevice::WriteOnly)) {
        // finished is emitted inside start() here, so receivers must be connected before the call.
        finish(false, QStringLiteral("无法写入文件：%1").arg(m_file.errorString()));
        return;
    }
    m_running = true;
    QNetworkRequest request(m_url);
    request.setRawHeader("Accept", "application/pdf");
    request.setTransferTimeout(kStallTimeoutMs);
    m_reply = BaseClient::networkManager()->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &TemplatePdfDownload::readArrived);
    connect(m_reply, &QNetworkReply::finished, this, &TemplatePdfDownload::replyFinished);
}

void TemplatePdfDownload::cancel(const QString& reason) {
    if (m_running) finish(false, reason);
}

void TemplatePdfDownload::readArrived() {
    if (!m_reply || !m_refusal.isEmpty()) return;
    const QByteArray bytes = m_reply->readAll();
    // An error page is no part of the file; finished says what went wrong.
    if (httpStatus(m_reply) >= 400) return;
    m_watch.feed(bytes);
    // Only a definite false refuses. While too little has come to tell, the answer is empty and
    // the bytes are written; replyFinished() treats an answer still empty at the end as not a PDF.
    if (m_watch.startsAsPdf() == false) {
        m_refusal = notPdfText();
    } else if (m_file.write(bytes) != bytes.size()) {
        m_refusal = QStringLiteral("无法写入文件：%1").arg(m_file.errorString());
    }
    if (!m_refusal.isEmpty()) {
        m_reply->abort();  // finished follows, and says m_refusal
        return;
    }
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    const qint64 total = length.isValid() ? length.toLongLong() : -1;
    // A stated length smaller than what has come is passed on as unknown: 1500 bytes received of a
    // stated 1000 gives -1.
    Q_EMIT progress(m_watch.received(), total >= m_watch.received() ? total : -1, m_watch.pages());
}

void TemplatePdfDownload::replyFinished() {
    if (!m_reply || !m_running) return;
    // Takes in what is still buffered in the reply, so that the checks below see the last bytes.
    readArrived();
    // Must come before the error check: aborting the reply leaves OperationCanceledError on it,
    // which failureText() would describe as a stalled server.
    if (!m_refusal.isEmpty()) {
        finish(false, m_refusal);
    } else if (m_reply->error() != QNetworkReply::NoError || httpStatus(m_reply) >= 400) {
        finish(false, failureText());
    } else if (!m_watch.startsAsPdf().value_or(false)) {
        finish(false, notPdfText());
    } else if (!m_watch.endsAsPdf()) {
        // A stream without a length ends when the connection does, whole or not.
        finish(false, QStringLiteral("PDF 没有下载完整：与模板服务器的连接中途断开了。请重试。"));
    } else if (!m_file.commit()) {
        finish(false, QStringLiteral("无法写入文件：%1").arg(m_file.errorString()));
    } else {
        finish(true, m_file.fileName());
    }
}

// Reads m_reply, so it has to run before finish() drops it. The status is looked at first because
// Qt sets a network error for HTTP failures too.
QString TemplatePdfDownload::failureText() const {
    const int status = httpStatus(m_reply);
    if (status == 404)
        return QStringLiteral(
            "模板服务器上没有这个模板的 PDF（HTTP 404）：模板可能已被删除，或服务器还不能提供 "
            "PDF。请重新查看或生成模板后再试。");
    if (status >= 400)
        return QStringLiteral("模板服务器出错了（HTTP %1），PDF 没有下载。请稍后重试。")
            .arg(status);
    switch (m_reply->error()) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::NetworkSessionFailedError:
            return QStringLiteral("无法连接到模板服务器，PDF 没有下载。请检查网络后重试。");
        case QNetworkReply::OperationCanceledError:
        case QNetworkReply::TimeoutError:
            return QStringLiteral("模板服务器 %1 秒没有送来数据，下载已停止。请稍后重试。")
                .arg(kStallTimeoutMs / 1000);
        default:
            return QStringLiteral("与模板服务器的连接出错了（%1），PDF 没有下载完整。请重试。")
                .arg(m_reply->errorString());
    }
}

void TemplatePdfDownload::finish(bool ok, const QString& message) {
    // Cleared first, so that a cancel() or a late reply signal cannot end the download twice. The
    // signal goes out last, when the object's state is settled.
    m_running = false;
    dropReply();
    if (!ok && m_file.isOpen()) {
        // Nothing of it stays: the half-written file goes now, not when this object does.
        m_file.cancelWriting();
        m_file.commit();
    }
    Q_EMIT finished(ok, message, m_watch.pages());
}

void TemplatePdfDownload::dropReply() {
    if (!m_reply) return;
    QNetworkReply* reply = m_reply;
    // Forgotten and disconnected before the abort, which emits finished and would otherwise lead
    // back into replyFinished(). Deletion is deferred because this can run inside a slot called by
    // the reply itself.
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}
