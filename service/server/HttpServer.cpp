/*
 * Answers the service's HTTP requests: API calls by POST on two paths, and viewers, pages,
 * layouts, fonts and PDFs by GET. handleRequest() gives calls to answerCallLater() and the rest to
 * respond(), whose helpers return a finished response or leave a job in m_render or a source in
 * m_stream; the response returned beside those is a mere placeholder. sendRendered() and send()
 * pick them up, so both members must be empty before another request is answered. A connection has
 * one request in work at a time, marked by a property on its socket and reported to the listener.
 */
#include "HttpServer.h"

#include "FileSender.h"
#include "GuardedTcpServer.h"
#include "PdfExports.h"
#include "RenderedAnswers.h"
#include "ServiceContext.h"
#include "TemplatePaths.h"
#include "WorkerPool.h"
#include "layout/TemplateRevision.h"
#include "render/TemplateSource.h"
#include "render/ViewerPage.h"
#include "storage/FontFileCache.h"
#include "storage/FontFileDevice.h"

#include <QBuffer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

using Status = QHttpServerResponse::StatusCode;

QHttpServerResponse plain(Status status, const QByteArray& text) {
    QHttpServerResponse r(QByteArrayLiteral("text/plain; charset=utf-8"), text + '\n', status);
    return r;
}

QHttpServerResponse notFound() {
    return plain(Status::NotFound, "not found");
}

// For work that cannot be taken on just now. The client is asked to wait one second, against five
// when the database is away.
QHttpServerResponse busy() {
    QHttpServerResponse r = plain(Status::ServiceUnavailable, "busy, try again");
    r.setHeader(QByteArrayLiteral("Retry-After"), QByteArrayLiteral("1"));
    return r;
}

QHttpServerResponse databaseAway() {
    QHttpServerResponse r = plain(Status::ServiceUnavailable, "database unavailable, try again");
    r.setHeader(QByteArrayLiteral("Retry-After"), QByteArrayLiteral("5"));
    return r;
}

// Anything but an array goes through toObject(), so a string, a number or null comes out as "{}".
QHttpServerResponse json(const QJsonValue& value) {
    const QByteArray body = value.isArray()
                                ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return QHttpServerResponse(QByteArrayLiteral("application/json; charset=utf-8"), body);
}

// A template's own address shows whatever revision is current; a kept revision's viewer lists
// the revisions made since.
void noStore(QHttpServerResponse& r) {
    r.setHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store"));
}

// A link opens only the hint fonts its template's viewers name, not the whole catalogue.
bool linkOpensFont(ServiceContext& context, const QString& uid, const QString& fileName) {
    // Goes from names to files: a name the catalogue does not know is skipped, and no match at all
    // refuses the font.
    for (const QString& name : context.templates().fontNamesOf(uid)) {
        const std::optional<FontEntry> font = context.catalogue().fontByName(name);
        if (font && font->fileName == fileName) return true;
    }
    return false;
}

// The suffix is compared in lower case, so "A.TTC" is a collection too; an unknown or missing
// suffix counts as TrueType.
QByteArray fontMimeType(const QString& fileName) {
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("ttc")) return QByteArrayLiteral("font/collection");
    if (suffix == QLatin1String("otf")) return QByteArrayLiteral("font/otf");
    if (suffix == QLatin1String("woff")) return QByteArrayLiteral("font/woff");
    if (suffix == QLatin1String("woff2")) return QByteArrayLiteral("font/woff2");
    return QByteArrayLiteral("font/ttf");
}

}  // namespace

// The first match wins. The name is compared together with its "=", so a search for "sid" passes
// over "sid2=x". A missing cookie and an empty one both give an empty value.
QByteArray cookieValue(const QHttpServerRequest& request, const QByteArray& name) {
    for (const auto& header : request.headers()) {
        if (header.first.compare("cookie", Qt::CaseInsensitive) != 0) continue;
        for (const QByteArray& part : header.second.split(';')) {
            const QByteArray item = part.trimmed();
            if (item.startsWith(name + '=')) return item.mid(name.size() + 1);
        }
    }
    return {};
}

// RenderedAnswers works on the pool held by m_renderers, so the pool has to be made before it.
HttpServer::HttpServer(ServiceContext& context, QObject* parent)
    : QAbstractHttpServer(parent),
      m_context(context),
      m_api(context),
      m_renderers(std::make_unique<WorkerPool>(kRenderThreads, kRendersWaiting)),
      m_answers(std::make_unique<RenderedAnswers>(*m_renderers)),
      m_pdfs(std::make_unique<PdfExports>(kRenderThreads)) {
    // Start times are readings of this clock; logAccess() subtracts them from a later reading to
    // get the milliseconds.
    m_clock.start();
}

HttpServer::~HttpServer() = default;

// Hands one gate to all three places that do work for requests. Another kind of worker would need
// it here, and its count in hasCallsInFlight().
void HttpServer::setWorkerGate(const std::function<void()>& gate) {
    m_api.setWorkerGate(gate);
    m_renderers->setGate(gate);
    m_pdfs->setGate(gate);
}

// Covers work whose answer is still being made. Bytes already written to a socket are not counted;
// GracefulShutdown looks at those itself.
bool HttpServer::hasCallsInFlight() const {
    return m_api.hasCallsInFlight() || m_renderers->outstanding() > 0 || m_pdfs->running() > 0;
}

namespace {

// On every reply: no content sniffing, no framing, no referrer leaving the studio. The
// viewer sets a stricter policy of its own, which this one does not replace.
const std::pair<QByteArray, QByteArray> kSecurityHeaders[] = {
    {"X-Content-Type-Options", "nosniff"},
    {"Content-Security-Policy", "frame-ancestors 'none'"},
    {"X-Frame-Options", "DENY"},
    {"Referrer-Policy", "no-referrer"}};

// A name already present is skipped, so a second call on the same response changes nothing.
void addSecurityHeaders(QHttpServerResponse& r) {
    for (const auto& [name, value] : kSecurityHeaders)
        if (!r.hasHeader(name)) r.setHeader(name, value);
}

// The path as the log keeps it: percent-encoded, a link's key cut to its first four digits,
// so that the log gives no one a working link. Decoded first, as respond() reads it.
QByteArray loggedPath(const QUrl& url) {
    // "/t/abcd1234/templates/x/" splits into "", "t", "abcd1234" and so on, which puts the key at
    // index 2; it is logged as "/t/abcd…/templates/x/". Testing the index first also makes sure
    // that segments.at(1) exists.
    const QStringList segments = url.path(QUrl::FullyDecoded).split(u'/');
    QByteArrayList out;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const bool linkKey = i == 2 && segments.at(1) == QLatin1String("t");
        out.append(linkKey && segments.at(i).size() > 4
                       ? QUrl::toPercentEncoding(segments.at(i).left(4)) + "…"
                       : QUrl::toPercentEncoding(segments.at(i)));
    }
    // Cut after encoding and counted in bytes, so a long path may end in the middle of an escape.
    return out.join('/').left(512);
}

QByteArray methodName(QHttpServerRequest::Method m) {
    switch (m) {
        case QHttpServerRequest::Method::Get:
            return "GET";
        case QHttpServerRequest::Method::Post:
            return "POST";
        case QHttpServerRequest::Method::Head:
            return "HEAD";
        case QHttpServerRequest::Method::Put:
            return "PUT";
        case QHttpServerRequest::Method::Delete:
            return "DELETE";
        default:
            return "OTHER";
    }
}

}  // namespace

// Gives the address to log and to hand to the API. The peer's own address counts unless the peer
// is in m_trustedProxies; only then is X-Real-IP read.
QString HttpServer::clientAddress(const QHttpServerRequest& request) const {
    QHostAddress peer = request.remoteAddress();
    bool mapped = false;
    const QHostAddress v4(peer.toIPv4Address(&mapped));
    // An IPv4 peer on a dual-stack listener shows up as a mapped IPv6 address. In its plain form
    // it can match a proxy listed by its IPv4 address.
    if (mapped) peer = v4;
    if (!m_trustedProxies.contains(peer)) return peer.toString();
    const QHostAddress forwarded(QString::fromLatin1(request.value("X-Real-IP").trimmed()));
    // A missing or unreadable header leaves the proxy's address as the answer.
    return forwarded.isNull() ? peer.toString() : forwarded.toString();
}

void HttpServer::listen(GuardedTcpServer* listener) {
    // Kept under its own type for requestAnswered() and requestPending(), which the base class
    // does not know. Its users here check it for null.
    m_listener = listener;
    bind(listener);
}

namespace {

// Set on a connection while its call is being worked on.
constexpr char kWaitingProperty[] = "scribora.waiting";

// Looks for the word anywhere in the value, in any case, so "keep-alive, Close" counts as well.
bool wantsClose(const QHttpServerRequest& request) {
    return request.value(QByteArrayLiteral("Connection")).toLower().contains("close");
}

// For anything but a POST, loginEndpoint is left untouched, so the caller must start it at false.
// A POST to another path gives false and ends as a 404 in respond().
bool isProtocolCall(const QHttpServerRequest& request, bool* loginEndpoint) {
    if (request.method() != QHttpServerRequest::Method::Post) return false;
    const QString path = request.url().path(QUrl::FullyDecoded);
    *loginEndpoint = path == QLatin1String(HttpServer::kLoginPath);
    return *loginEndpoint || path == QLatin1String(HttpServer::kTemplatePath);
}

}  // namespace

// Returns true on every path, which tells Qt that the request is taken, also when its answer comes
// later or its connection was cut.
bool HttpServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    if (socket->property(kWaitingProperty).toBool()) {
        // A client that sends its next request before the answer to the last one: answers
        // must go out in order, and this server keeps one call per connection.
        socket->abort();
        return true;
    }
    // The request has been read whole, so the listener may look for a new head. This has to come
    // before the work starts: requestAnswered() clears the pending mark that slower work sets
    // further down.
    if (m_listener) m_listener->requestAnswered(socket);
    const qint64 started = m_clock.elapsed();
    bool loginEndpoint = false;
    if (isProtocolCall(request, &loginEndpoint)) {
        answerCallLater(request, socket, loginEndpoint);
        return true;
    }
    // Anything left here by an earlier request would go out as the answer to this one.
    m_stream.reset();
    m_render.reset();
    QHttpServerResponse response = respond(request);
    // The response from respond() is dropped in this case; the job brings the real answer.
    if (m_render) {
        sendRendered(request, socket, started, m_requestUser);
        return true;
    }
    send(request, socket, std::move(response), started, m_requestUser);
    return true;
}

// Answers from bytes already rendered where there are any, and otherwise queues the render and
// leaves the connection waiting for its callback.
void HttpServer::sendRendered(const QHttpServerRequest& request, QTcpSocket* socket,
                              qint64 startedMs, const QString& user) {
    RenderJob job = std::move(*m_render);
    m_render.reset();
    const QByteArray ready = m_answers->ready(job.cacheKey);
    if (!ready.isEmpty())
        return sendRenderedBytes(request, socket, job.cacheKey, job.mimeType, ready, startedMs,
                                 user);
    const QHttpServerRequest* kept = &request;  // lives as long as its socket; see answerCallLater
    QPointer<QTcpSocket> connection(socket);
    const bool queued = m_answers->request(
        job.cacheKey, std::move(job.render),
        [this, kept, connection, startedMs, user, key = job.cacheKey,
         mimeType = job.mimeType](const QByteArray& bytes) {
            // The client may have left while the render ran, and the request goes with its socket,
            // so this test must come before kept is used.
            if (!connection || connection->state() != QAbstractSocket::ConnectedState) return;
            // Cleared before the answer is sent, not after: a large answer goes through
            // sendStream(), which sets the mark again until its last byte is handed over.
            connection->setProperty(kWaitingProperty, false);
            // The callback runs between other requests. A stream left by one of them would be
            // taken by send() in place of these bytes.
            m_stream.reset();
            sendRenderedBytes(*kept, connection, key, mimeType, bytes, startedMs, user);
        });
    // Nothing was queued, so the connection is not marked and can send its next request as usual.
    if (!queued) return send(request, socket, busy(), startedMs, user);
    // From here until the callback, another request on this connection makes handleRequest() cut
    // it off, and the listener neither times it out nor sheds it.
    socket->setProperty(kWaitingProperty, true);
    if (m_listener) m_listener->requestPending(socket);
}

// Chooses by size: more than kStreamedAnswerBytes is streamed, no bytes at all means there is
// nothing to show and gives a 404, and what lies between goes out in one response.
void HttpServer::sendRenderedBytes(const QHttpServerRequest& request, QTcpSocket* socket,
                                   const QString& key, const QByteArray& mimeType,
                                   const QByteArray& bytes, qint64 startedMs, const QString& user) {
    if (bytes.size() > kStreamedAnswerBytes) {
        // The layout of a large template: it goes out as the client takes it, from the one
        // copy that every client taking it shares.
        if (QIODevice* held = m_answers->openHeld(key, bytes))
            return sendStream(request, socket, held, mimeType, "no-store", startedMs, user);
        // No shared copy could be opened, so the client is asked to come back.
        send(request, socket, busy(), startedMs, user);
    } else if (bytes.isEmpty()) {
        send(request, socket, notFound(), startedMs, user);
    } else {
        QHttpServerResponse r(mimeType, bytes);
        noStore(r);
        send(request, socket, std::move(r), startedMs, user);
    }
    // Ends the pending state that sendRendered() set. The streamed case has returned before this,
    // as sendStream() reports its own progress.
    if (m_listener) m_listener->requestAnswered(socket);
}

// Refuses a bad call at once, or passes it to the API with a callback that may run inside call()
// or long after it. The shared state tells the two cases apart, so that the waiting mark is set
// and cleared only for a late answer.
void HttpServer::answerCallLater(const QHttpServerRequest& request, QTcpSocket* socket,
                                 bool loginEndpoint) {
    const qint64 started = m_clock.elapsed();
    std::optional<ParsedCall> parsed;
    if (std::optional<QHttpServerResponse> refused = refuseCall(request, &parsed))
        return send(request, socket, std::move(*refused), started, {});
    // Qt keeps the request with its connection: while the socket lives, so does the request,
    // and no further request is read into it (see above).
    const QHttpServerRequest* kept = &request;
    QPointer<QTcpSocket> connection(socket);
    // Most calls are answered at once, inside call(); only the others mark the connection.
    enum class State { Running, Answered, Deferred };
    // Shared because the callback can outlive this function. An answer inside call() turns Running
    // into Answered, and the test at the end then leaves the connection alone. Otherwise that test
    // turns Running into Deferred, and the callback knows it has a mark to clear.
    auto state = std::make_shared<State>(State::Running);
    m_api.call(parsed->call, loginEndpoint, cookieValue(request, SessionStore::kCookieName),
               clientAddress(request),
               [this, kept, connection, started, state](const ServiceApi::Reply& reply) {
                   const bool deferred = *state == State::Deferred;
                   *state = State::Answered;
                   // With the client gone the reply is dropped, and kept must not be touched any
                   // more.
                   if (!connection || connection->state() != QAbstractSocket::ConnectedState)
                       return;
                   if (deferred) connection->setProperty(kWaitingProperty, false);
                   m_stream.reset();
                   send(*kept, connection, apiResponse(reply), started, reply.user);
                   // Comes after the answer is written, so the idle time starts afresh with the
                   // client's turn to read it.
                   if (deferred && m_listener) m_listener->requestAnswered(connection);
               });
    if (*state == State::Running) {
        *state = State::Deferred;
        // The callback has not run yet, and it runs in a later turn of the event loop, so the mark
        // is in place before it is cleared.
        socket->setProperty(kWaitingProperty, true);
        if (m_listener) m_listener->requestPending(socket);
    }
}

// Sends a source as a 200 answer through FileSender, which writes its own head. The connection
// stays marked as waiting until the last byte has been handed to the socket.
void HttpServer::sendStream(const QHttpServerRequest& request, QTcpSocket* socket,
                            QIODevice* source, const QByteArray& mimeType,
                            const QByteArray& cacheControl, qint64 startedMs, const QString& user,
                            const FileSender::Headers& extraHeaders) {
    // This answer never passes addSecurityHeaders(), so the four headers are listed by index; a
    // fifth one in the table would have to be added here as well.
    FileSender::Headers headers{{"Content-Type", mimeType}, {"Cache-Control", cacheControl},
                                kSecurityHeaders[0],        kSecurityHeaders[1],
                                kSecurityHeaders[2],        kSecurityHeaders[3]};
    // Appended, not merged: a name already in the list would be sent twice.
    headers.insert(headers.end(), extraHeaders.begin(), extraHeaders.end());
    // Nothing more is read from this connection until the whole answer is out. A client that
    // stops reading meets the idle time-out, and may be shed to make room.
    if (m_listener) m_listener->requestAnswered(socket);
    // Must be set before FileSender::send(). A short file can finish inside that call, and a mark
    // set after the callback had cleared it would stay, so that the client's next request would be
    // cut off.
    socket->setProperty(kWaitingProperty, true);
    QPointer<QTcpSocket> connection(socket);
    // Whether to close is worked out now and kept as a plain bool, so the callback does not need
    // the request.
    FileSender::send(socket, source, headers, [this, connection, close = wantsClose(request)] {
        if (!connection) return;
        // The callback comes when the socket has the bytes, not the client; disconnectFromHost()
        // still writes out what is buffered.
        if (close) return connection->disconnectFromHost();
        connection->setProperty(kWaitingProperty, false);
        if (m_listener) m_listener->requestAnswered(connection);
    });
    // Written once sending has begun, so the time does not cover a long download, and the status
    // stays 200 even if the connection breaks later.
    logAccess(request, 200, startedMs, user);
}

// The common way out for answers held in memory. If m_stream is set, the response passed in is a
// placeholder, and the source is opened and streamed instead.
void HttpServer::send(const QHttpServerRequest& request, QTcpSocket* socket,
                      QHttpServerResponse response, qint64 startedMs, const QString& user) {
    addSecurityHeaders(response);
    int status = int(response.statusCode());
    if (m_stream) {
        const FileStream stream = *m_stream;
        // Emptied before the source is opened, so that the stream cannot be sent a second time,
        // whatever follows.
        m_stream.reset();
        if (QIODevice* source = stream.open())
            return sendStream(request, socket, source, stream.mimeType, stream.cacheControl,
                              startedMs, user, stream.extraHeaders);
        // The source could not be opened, for instance because a file went away after streamFile()
        // had checked it. The new response has none of the headers yet, so they are added again.
        response = notFound();
        addSecurityHeaders(response);
        status = int(response.statusCode());
    }
    // The client asked to close once answered, or its body was large: the HTTP layer holds a
    // body as long as its connection lives. What is written still goes out first.
    const bool close = wantsClose(request) || request.body().size() > kKeptBodyBytes;
    if (close) response.setHeader(QByteArrayLiteral("Connection"), QByteArrayLiteral("close"));
    response.write(makeResponder(request, socket));
    if (close) socket->disconnectFromHost();
    logAccess(request, status, startedMs, user);
}

// Writes one line per answer: time, client, user or "-", method, path, status and duration. User
// and path are percent-encoded, so a space or line break in them cannot split the line or forge
// another.
void HttpServer::logAccess(const QHttpServerRequest& request, int status, qint64 startedMs,
                           const QString& user) {
    if (!m_accessLog) return;
    // The path only: queries and bodies may carry what a log must not keep.
    const QByteArray line = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() +
                            ' ' + clientAddress(request).toUtf8() + ' ' +
                            (user.isEmpty() ? QByteArray("-") : user.toUtf8().toPercentEncoding()) +
                            ' ' + methodName(request.method()) + ' ' + loggedPath(request.url()) +
                            ' ' + QByteArray::number(status) + ' ' +
                            QByteArray::number(m_clock.elapsed() - startedMs) + "ms\n";
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

// Qt calls this for a request that handleRequest() declines. It writes its 404 directly, without
// an access log line.
void HttpServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    QHttpServerResponse r = notFound();
    addSecurityHeaders(r);
    r.write(makeResponder(request, socket));
}

QHttpServerResponse HttpServer::respond(const QHttpServerRequest& request) {
    // resource() sets the user only after a session check. Without this, a request through a link
    // would be logged under the name of whoever came before.
    m_requestUser.clear();
    const QString path = request.url().path(QUrl::FullyDecoded);
    const bool get = request.method() == QHttpServerRequest::Method::Get;
    // Calls (POST) never come here: handleRequest answers them through answerCallLater.
    if (path == QLatin1String(kLoginPath) || path == QLatin1String(kTemplatePath))
        return plain(Status::MethodNotAllowed, "use POST");
    // HEAD ends here too, with a 404.
    if (!get) return notFound();
    // Answered outside whileAvailable(), so that it can still report while the database is away.
    if (path == QLatin1String("/healthz")) return health();
    std::optional<QHttpServerResponse> answer =
        m_context.database().whileAvailable([&] { return resource(request, path); });
    if (answer) return std::move(*answer);
    // resource() may have left a job or a stream before the database failed, and it would be sent
    // in place of the 503.
    m_stream.reset();
    m_render.reset();
    return databaseAway();
}

// The status code carries the verdict as well as the body, so a probe can go by 200 or 503 alone.
QHttpServerResponse HttpServer::health() {
    const bool up = m_context.database().seemsReachable();
    QHttpServerResponse r(QJsonObject{{QLatin1String("service"), "scribora-service"},
                                      {QLatin1String("status"), up ? "ok" : "degraded"},
                                      {QLatin1String("database"), up ? "ok" : "down"}},
                          up ? Status::Ok : Status::ServiceUnavailable);
    noStore(r);
    return r;
}

// Settles who may see the path, then hands the rest to templateResource() or fontFile(). A link
// opens its own template and that template's fonts; without one, a session is needed.
QHttpServerResponse HttpServer::resource(const QHttpServerRequest& request, const QString& path) {
    QStringList segments = path.split(u'/');
    segments.removeFirst();  // the empty text before the leading "/"
    // Pages, layouts and fonts: through a template's link (t/<key>/…, that template only), or
    // with the session of a user of the template service.
    std::optional<QString> linkedUid;
    // "/t/<key>" with nothing behind it has only two segments, is not taken as a link, and gets
    // the 404 below.
    if (segments.size() >= 3 && segments.first() == QLatin1String("t")) {
        const auto linked = m_context.templates().findByLinkKey(segments.at(1));
        if (!linked) return notFound();
        linkedUid = linked->uid;
        // "t/<key>/templates/<uid>/" becomes "templates/<uid>/", so that the code below reads both
        // kinds of address alike.
        segments = segments.mid(2);
    }
    // The size tests also guarantee the segments.at(1) used below.
    const bool templates = segments.size() >= 2 && segments.first() == QLatin1String("templates");
    const bool font = segments.size() == 2 && segments.first() == QLatin1String("fonts");
    // Comes before the session check, so an unknown path gives 404 and not 403.
    if (!templates && !font) return notFound();
    if (linkedUid) {
        // The uid in the address must be the one the key belongs to, or one link would open each
        // template whose uid is known.
        if (templates && segments.at(1) != *linkedUid) return notFound();
        if (font && !linkOpensFont(m_context, *linkedUid, segments.at(1))) return notFound();
    } else {
        const Result<std::optional<Account>> user =
            m_api.templateUser(cookieValue(request, SessionStore::kCookieName));
        // A failed lookup is not the same as no user: the first gives a 503 to try again, the
        // second a 403.
        if (!user.ok()) return databaseAway();
        if (!*user) return plain(Status::Forbidden, "login or the template's link needed");
        m_requestUser = (*user)->uid;
    }
    return templates ? templateResource(segments.mid(1)) : fontFile(segments.at(1));
}

// Scheme, host and port must agree; a path in the public address plays no part. The usual port is
// filled in on both sides, so https without a port equals https with 443. An Origin of "null"
// parses as a path and is refused.
bool HttpServer::isOwnOrigin(const QByteArray& origin) const {
    const QUrl own(m_context.publicUrl());
    const QUrl other(QString::fromLatin1(origin.trimmed()));
    return other.isValid() && other.path().isEmpty() &&
           other.scheme().compare(own.scheme(), Qt::CaseInsensitive) == 0 &&
           other.host().compare(own.host(), Qt::CaseInsensitive) == 0 &&
           other.port(own.scheme() == QLatin1String("https") ? 443 : 80) ==
               own.port(own.scheme() == QLatin1String("https") ? 443 : 80);
}

// Returns the refusal, or nothing when the call may go ahead; in that case parsed is filled, and
// answerCallLater() relies on that.
std::optional<QHttpServerResponse> HttpServer::refuseCall(const QHttpServerRequest& request,
                                                          std::optional<ParsedCall>* parsed) {
    // Calls are JSON. A form or a plain text, which any web page may post across sites
    // without asking, is refused before its body is looked at; and so is a call from a page
    // of another origin.
    const QByteArray type =
        request.value(QByteArrayLiteral("Content-Type")).split(';').first().trimmed().toLower();
    // Parameters were cut off above, so "application/json; charset=utf-8" passes.
    if (type != "application/json")
        return plain(Status::UnsupportedMediaType, "calls are application/json");
    const QByteArray origin = request.value(QByteArrayLiteral("Origin"));
    // A call without an Origin header, as programs other than browsers send it, is let through to
    // the checks below.
    if (!origin.isEmpty() && !isOwnOrigin(origin))
        return plain(Status::Forbidden, "calls from another origin are refused");
    const QByteArray body = request.body();
    if (body.size() > kMaxRequestBodyBytes)
        return plain(Status::PayloadTooLarge,
                     "request body larger than " +
                         QByteArray::number(kMaxRequestBodyBytes / (1024 * 1024)) + " MiB");
    *parsed = parseApiCall(body);
    if (!*parsed) return plain(Status::BadRequest, "request body is not a JSON object");
    // The body is JSON but not a proper call: the error goes out in the API's own form with status
    // 200, not as an HTTP error.
    if (!(*parsed)->accepted.ok())
        return json(m_api.refuseMalformed((*parsed)->call, (*parsed)->accepted.error()).body);
    return std::nullopt;
}

QHttpServerResponse HttpServer::apiResponse(const ServiceApi::Reply& reply) const {
    QHttpServerResponse r = json(reply.body);
    r.setHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store"));
    // Behind https the cookie never travels in clear text.
    const QByteArray attributes =
        m_context.publicUrl().startsWith(QLatin1String("https://"), Qt::CaseInsensitive)
            ? "; Path=/; HttpOnly; SameSite=Strict; Secure"
            : "; Path=/; HttpOnly; SameSite=Strict";
    // A new token wins over an ended session if a reply carries both. Ending a session sends the
    // cookie empty with Max-Age=0 and the same Path, which makes the browser drop it.
    if (!reply.newSessionToken.isEmpty())
        r.setHeader(QByteArrayLiteral("Set-Cookie"), QByteArray(SessionStore::kCookieName) + '=' +
                                                         reply.newSessionToken + attributes);
    else if (reply.sessionEnded)
        r.setHeader(QByteArrayLiteral("Set-Cookie"),
                    QByteArray(SessionStore::kCookieName) + "=" + attributes + "; Max-Age=0");
    return r;
}

QHttpServerResponse HttpServer::templateResource(const QStringList& segments) {
    // templates/<uid>/… is the current revision, templates/<uid>/r/<revision>/… a kept one
    // (wire/TemplatePaths.h); either way, the rest of the path is served from that version.
    const QString uid = segments.at(0);
    // Checked before the uid is used for a lookup or becomes part of a folder's path.
    if (!isTemplateUid(uid)) return notFound();
    const std::optional<StoredTemplate> stored = m_context.templates().find(uid);
    if (!stored) return notFound();
    const auto redirectToDir = [](const QString& name) {
        // Relative page references need the trailing slash.
        QHttpServerResponse r(QByteArray(), Status::MovedPermanently);
        // Relative, so it holds behind any prefix: from "templates/abc" the target "abc/" leads to
        // "templates/abc/", also under a link.
        r.setHeader(QByteArrayLiteral("Location"), (name + u'/').toLatin1());
        return r;
    };
    // "templates/abc/" splits into "abc" and "", two segments; a single one means that the slash
    // is missing.
    if (segments.size() == 1) return redirectToDir(uid);
    if (segments.at(1) == QLatin1String("r")) {
        if (segments.size() < 3 || !isTemplateRevision(segments.at(2))) return notFound();
        std::optional<StoredTemplate> kept = m_context.templates().atRevision(uid, segments.at(2));
        if (!kept) return notFound();
        // "r/<revision>" without a slash is redirected; with one there is a fourth, empty segment,
        // and mid(3) passes on just that, which asks for the viewer.
        if (segments.size() == 3) return redirectToDir(segments.at(2));
        return versionResource({std::move(*kept), true}, segments.mid(3));
    }
    // Templates made since pages are rendered when asked for have their current revision;
    // older ones have their pages as files.
    if (stored->revision.isEmpty()) return versionResource({*stored, false}, segments.mid(1));
    std::optional<StoredTemplate> current = m_context.templates().atRevision(uid, stored->revision);
    // The record names a current revision that cannot be found. The answer is 404, with no fall
    // back to page files.
    if (!current) return notFound();
    return versionResource({std::move(*current), false}, segments.mid(1));
}

// Serves one version of a template. With table text its layout and pages are rendered on demand;
// without it they are read as files from the template's folder.
QHttpServerResponse HttpServer::versionResource(const TemplateVersion& version,
                                                const QStringList& rest) {
    // "" (the viewer), layout.json, pages/<n>.svg, template.pdf
    const StoredTemplate& at = version.at;
    const bool rendered = !at.tableText.isEmpty();
    const QString dir = m_context.folder().templateDir(at.uid);
    if (rest.size() == 1 && rest.at(0).isEmpty()) {
        const CatalogueStore& catalogue = m_context.catalogue();
        ViewerRevisions revisions;
        revisions.shown = at.revision;
        revisions.pinned = version.pinned;
        // Right for the template's own address, where the version shown is the current one; a
        // pinned version asks for the current one below.
        revisions.current = at.revision;
        if (version.pinned) {
            const std::optional<StoredTemplate> now = m_context.templates().find(at.uid);
            // Empty if the template went away since it was looked up.
            revisions.current = now ? now->revision : QString();
        }
        if (rendered)
            for (const KeptRevision& kept : m_context.templates().revisions(at.uid))
                revisions.all.append({kept.id, kept.madeAt});
        const TemplateViewer viewer = templateViewer(
            at.uid, at.params, at.pageCount, at.tableText,
            [&catalogue](const QString& name) -> std::optional<ViewerFont> {
                const std::optional<FontEntry> font = catalogue.fontByName(name);
                if (!font) return std::nullopt;
                return ViewerFont{font->name, font->fileName};
            },
            revisions);
        QHttpServerResponse r(QByteArrayLiteral("text/html; charset=utf-8"), viewer.html);
        noStore(r);
        // Set here so that addSecurityHeaders() leaves it in place. It has to come from the same
        // viewer as the page, whose script runs by the nonce this policy names.
        r.setHeader(QByteArrayLiteral("Content-Security-Policy"), viewer.contentSecurityPolicy);
        return r;
    }
    if (rest.size() == 1 && rest.at(0) == wire::templatePath::kLayoutFile) {
        // -1 stands for the layout; pages count from 0.
        if (rendered) return renderLater(at, -1);
        const QString path = resolveInside(dir, QStringLiteral("layout.json"));
        return path.isEmpty() ? notFound()
                              : streamFile(path, QByteArrayLiteral("application/json"),
                                           QByteArrayLiteral("no-store"));
    }
    if (rest.size() == 1 && rest.at(0) == wire::templatePath::kPdfFile) {
        const CatalogueStore& catalogue = m_context.catalogue();
        // The resolver is called inside pdfLater(), before the export starts, so the export gets
        // the font found and does not use the catalogue itself.
        return pdfLater(
            at.params, at.tableText, at.pageCount,
            [&catalogue, folder = m_context.folder().fontCacheDir()](const QString& name) {
                return cachedFontFile(catalogue, folder, name);
            });
    }
    // Leading zeros are not accepted, so "7.svg" is a page while "0.svg" and "07.svg" are not.
    static const QRegularExpression pageName(QStringLiteral("^[1-9][0-9]{0,3}\\.svg$"));
    if (rest.size() == 2 && rest.at(0) == QLatin1String("pages") &&
        pageName.match(rest.at(1)).hasMatch()) {
        if (rendered) {
            // "12.svg" less its last four characters gives 12, which is checked against the page
            // count and passed on as 11.
            const int page = rest.at(1).chopped(4).toInt();
            if (page > at.pageCount) return notFound();
            return renderLater(at, page - 1);
        }
        const QString path = resolveInside(dir + QStringLiteral("/pages"), rest.at(1));
        return path.isEmpty() ? notFound()
                              : streamFile(path, QByteArrayLiteral("image/svg+xml"),
                                           QByteArrayLiteral("no-store"));
    }
    return notFound();
}

// Leaves a job in m_render for sendRendered() to answer from the cache or queue.
QHttpServerResponse HttpServer::renderLater(const StoredTemplate& version, int page) {
    // A kept revision never changes, and its id names it within its template (storage refuses
    // a different one under an id the template has had).
    const QString key = QStringLiteral("%1/%2/%3").arg(version.uid, version.revision).arg(page);
    // Record and table text are captured by value, as the job can run after version is gone.
    m_render = RenderJob{
        key, page < 0 ? QByteArrayLiteral("application/json") : QByteArrayLiteral("image/svg+xml"),
        [params = version.params, tableText = version.tableText, page] {
            return renderTemplateResource(params, tableText, page);
        }};
    return QHttpServerResponse(QHttpServerResponse::StatusCode::Ok);
}

QHttpServerResponse HttpServer::fontFile(const QString& fileName) {
    const std::optional<FontEntry> font = m_context.catalogue().fontByFileName(fileName);
    // A negative size is treated like a missing font, since the device below is made with that
    // size.
    if (!font || font->size < 0) return notFound();
    const CatalogueStore& store = m_context.catalogue();
    const QByteArray mimeType = fontMimeType(fileName);
    // handleRequest sends the file itself, as the client takes it.
    m_stream = FileStream{[&store, fileName, size = font->size]() -> QIODevice* {
                              auto* device = new FontFileDevice(store, fileName, size);
                              // FileSender already reads in pieces of up to 64 KiB, so a buffer in
                              // the device would only add a copy.
                              device->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
                              return device;
                          },
                          mimeType, QByteArrayLiteral("max-age=86400")};
    // Placeholder: send() finds m_stream set and streams the font in its place.
    return QHttpServerResponse(mimeType, QByteArray());
}

QHttpServerResponse HttpServer::streamFile(const QString& path, const QByteArray& mimeType,
                                           const QByteArray& cacheControl) {
    // Gives the 404 early. The file is opened only in send(), and if it has gone by then, the null
    // result leads to a 404 there.
    if (!QFileInfo(path).isReadable()) return notFound();
    // handleRequest sends the file itself, as the client takes it.
    m_stream = FileStream{[path]() -> QIODevice* {
                              // The unique_ptr frees the file object when opening fails; on
                              // success FileSender becomes its owner.
                              auto file = std::make_unique<QFile>(path);
                              return file->open(QIODevice::ReadOnly) ? file.release() : nullptr;
                          },
                          mimeType, cacheControl};
    return QHttpServerResponse(mimeType, QByteArray());
}

// Checks that a PDF can be made and leaves its start in m_stream, so the export begins only when
// send() opens the source.
QHttpServerResponse HttpServer::pdfLater(const QJsonObject& record, const QString& tableText,
                                         int pageCount, const FontFileResolver& fontFile) {
    // Templates whose pages are files have no PDF: regenerating them gives one.
    if (tableText.isEmpty()) return notFound();
    Result<TemplateSource> source = templateSource(record, tableText);
    // A layout with another number of pages than the record holds would give a PDF that differs
    // from the pages shown, so there is none.
    if (!source.ok() || source->layout.pageCount != pageCount) return notFound();
    // Asked before the font is fetched, so a refused export costs no font lookup.
    if (!m_pdfs->mayStart()) return busy();
    // Without a hint size no hint text is set, and the font is not looked up.
    const std::optional<QString> hintFont =
        source->params.TipSize > 0 ? fontFile(source->params.TipFontName) : std::nullopt;
    const QByteArray mimeType = QByteArrayLiteral("application/pdf");
    const QByteArray disposition = pdfAttachmentHeader(source->params.Title);
    // handleRequest sends it, as a renderer makes it and the client takes it.
    m_stream = FileStream{[this, source = std::move(*source), hintFont]() mutable -> QIODevice* {
                              // Moves the source into the export, so this function is good for a
                              // single call, which is what send() makes.
                              return m_pdfs->start(std::move(source), hintFont);
                          },
                          mimeType,
                          QByteArrayLiteral("no-store"),
                          {{"Content-Disposition", disposition}}};
    return QHttpServerResponse(mimeType, QByteArray());
}
