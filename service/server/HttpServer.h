#pragma once

#include "FileSender.h"
#include "ServiceApi.h"

#include <QAbstractHttpServer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QHttpServerResponse>
#include <QPointer>

#include <optional>

class GuardedTcpServer;
class PdfExports;
class RenderedAnswers;
class WorkerPool;
class ServiceContext;

// The service's HTTP front: the two protocol endpoints, the template pages, the fonts and a
// health check. Status codes other than 200 only for transport-level faults: a body that is
// not JSON (400), a call from another origin (403), an unknown path (404), a wrong HTTP method
// (405), a body over 16 MiB (413), a body that is not application/json (415).
class HttpServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit HttpServer(ServiceContext& context, QObject* parent = nullptr);
    ~HttpServer() override;

    static constexpr const char* kLoginPath = "/userauthmanagement/userloginmanagerhandler.ashx";
    static constexpr const char* kTemplatePath = "/templatemanagement/templatemanagerhandler.ashx";

    // Routes one request to its response, or to a page to render (m_render).
    QHttpServerResponse respond(const QHttpServerRequest& request);

    // Serves on listener, which keeps the connections within its limits.
    void listen(GuardedTcpServer* listener);

    ServiceApi& api() { return m_api; }
    // Runs on a worker before each password check, page rendering and PDF: lets a test hold
    // them.
    void setWorkerGate(const std::function<void()>& gate);

    // Pages rendered at a time, and how many more may wait; beyond that a page is answered
    // 503. What is rendered is shared by the clients that ask for it (RenderedAnswers). Template
    // PDFs are made on as many workers of their own (see PdfExports), at most kRenderThreads at
    // once; beyond, 503 too.
    static constexpr int kRenderThreads = 2;
    static constexpr int kRendersWaiting = 32;
    // A connection whose request had a larger body is closed once answered.
    static constexpr qsizetype kKeptBodyBytes = 1024 * 1024;
    // Rendered answers larger than this go out as the client takes them.
    static constexpr int kStreamedAnswerBytes = 256 * 1024;

    // Proxies in front of the service (nginx): from these, and only these, the client's
    // address is taken from X-Real-IP, so that the login throttle and the access log see the
    // client rather than the proxy.
    void setTrustedProxies(const QList<QHostAddress>& proxies) { m_trustedProxies = proxies; }
    QString clientAddress(const QHttpServerRequest& request) const;

    // Whether a call is still being worked on.
    bool hasCallsInFlight() const;

    // One line a request on standard error: time, client address, user (of the call, or of the
    // session a page or font was asked with), method, path, status and milliseconds taken.
    // Never a body, a query, a cookie, a password or more of a link's key than four digits.
    void setAccessLogEnabled(bool enabled) { m_accessLog = enabled; }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    // The answer to a protocol call that is refused before any method runs, if it is.
    std::optional<QHttpServerResponse> refuseCall(const QHttpServerRequest& request,
                                                  std::optional<ParsedCall>* parsed);
    // Whether origin (an Origin header) is the service's own public address.
    bool isOwnOrigin(const QByteArray& origin) const;
    QHttpServerResponse apiResponse(const ServiceApi::Reply& reply) const;
    // /healthz: the database's state as its prober last saw it, never asking the database.
    QHttpServerResponse health();
    // Any other GET; respond() answers 503 instead while the database is away.
    QHttpServerResponse resource(const QHttpServerRequest& request, const QString& path);
    // A protocol call answered once its method is done, maybe on a worker: socket serves
    // other calls meanwhile only when it is another connection.
    void answerCallLater(const QHttpServerRequest& request, QTcpSocket* socket, bool loginEndpoint);
    // Sends source (owned, open) as a 200 answer, as the client takes it, and logs it.
    void sendStream(const QHttpServerRequest& request, QTcpSocket* socket, QIODevice* source,
                    const QByteArray& mimeType, const QByteArray& cacheControl, qint64 startedMs,
                    const QString& user, const FileSender::Headers& extraHeaders = {});
    void logAccess(const QHttpServerRequest& request, int status, qint64 startedMs,
                   const QString& user);
    // Sends response on socket and logs it.
    void send(const QHttpServerRequest& request, QTcpSocket* socket, QHttpServerResponse response,
              qint64 startedMs, const QString& user);
    // The template's resources: segments start at its uid. Decides which version the path
    // names, then serves the rest of it from that version.
    QHttpServerResponse templateResource(const QStringList& segments);
    // One version of a template as a path names it: the current one, or a kept revision
    // (pinned, under r/<revision>/), with its parameters, page count, text and revision.
    struct TemplateVersion {
        StoredTemplate at;
        bool pinned = false;
    };
    // rest: the path inside the version's directory ("" for its viewer).
    QHttpServerResponse versionResource(const TemplateVersion& version, const QStringList& rest);
    QHttpServerResponse fontFile(const QString& fileName);
    // A file answer: the response carries the headers; the file itself is streamed.
    QHttpServerResponse streamFile(const QString& path, const QByteArray& mimeType,
                                   const QByteArray& cacheControl);
    // An answer made from a version's record and text when asked for: page is 0-based, -1 for
    // layout.json.
    QHttpServerResponse renderLater(const StoredTemplate& version, int page);
    // The PDF of the version made from record and tableText, sent as a renderer makes it;
    // fontFile gives the local file of a font named in the record.
    using FontFileResolver = std::function<std::optional<QString>(const QString& fontName)>;
    QHttpServerResponse pdfLater(const QJsonObject& record, const QString& tableText, int pageCount,
                                 const FontFileResolver& fontFile);
    // Answers m_render from what is rendered already, or once a worker has rendered it.
    void sendRendered(const QHttpServerRequest& request, QTcpSocket* socket, qint64 startedMs,
                      const QString& user);
    // Sends bytes, the rendered answer of key (empty: it does not render).
    void sendRenderedBytes(const QHttpServerRequest& request, QTcpSocket* socket,
                           const QString& key, const QByteArray& mimeType, const QByteArray& bytes,
                           qint64 startedMs, const QString& user);

    ServiceContext& m_context;
    ServiceApi m_api;
    bool m_accessLog = false;
    QPointer<GuardedTcpServer> m_listener;
    struct FileStream {
        std::function<QIODevice*()> open;  // the opened source, or null when it cannot open
        QByteArray mimeType, cacheControl;
        FileSender::Headers extraHeaders = {};
    };
    std::optional<FileStream> m_stream;  // set by respond() when the answer is a file
    struct RenderJob {
        QString cacheKey;
        QByteArray mimeType;
        std::function<QByteArray()> render;  // empty bytes: the template no longer renders
    };
    std::optional<RenderJob> m_render;  // set by respond() when the answer is to be rendered
    QString m_requestUser;  // set by respond(): the user of the session that was asked for
    std::unique_ptr<WorkerPool> m_renderers;
    std::unique_ptr<RenderedAnswers> m_answers;
    std::unique_ptr<PdfExports> m_pdfs;
    QElapsedTimer m_clock;  // for the access log's times
    QList<QHostAddress> m_trustedProxies;
};

// The value of one cookie in a request's Cookie headers.
QByteArray cookieValue(const QHttpServerRequest& request, const QByteArray& name);
