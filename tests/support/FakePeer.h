#pragma once

// A loopback HTTP peer for network tests: it records every request and answers with whatever
// the test queued (or a default), so tests see exactly what crossed the wire.

#include <QHash>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QQueue>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>

class FakePeer {
public:
    struct Request {
        QByteArray path;
        QByteArray body;
        QByteArray contentType;
        QByteArray cookie;
        QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
        QJsonObject params() const { return json().value("Params").toObject(); }
    };
    struct Answer {
        int status = 200;
        QByteArray body;
        int delayMs = 0;  // answer later (replies out of order, time-outs)
        QByteArray setCookie;
        QByteArray location{};  // for redirects
    };

    FakePeer() {
        m_server.setMissingHandler(
            [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                Request r;
                r.path = request.url().path().toUtf8();
                r.body = request.body();
                r.contentType = request.value("Content-Type");
                r.cookie = request.value("Cookie");
                requests.append(r);
                const auto byPath = pathAnswers.constFind(r.path);
                const Answer a = byPath != pathAnswers.cend() ? *byPath
                                 : answers.isEmpty()          ? defaultAnswer
                                                              : answers.dequeue();
                auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
                if (a.delayMs < 0) {
                    // Never answer: the connection is held open until the peer goes away.
                    m_held.append(held);
                    return;
                }
                auto send = [held, a] {
                    held->writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(a.status));
                    held->writeHeader("Content-Type", "application/json");
                    held->writeHeader("Content-Length", QByteArray::number(a.body.size()));
                    if (!a.setCookie.isEmpty()) held->writeHeader("Set-Cookie", a.setCookie);
                    if (!a.location.isEmpty()) held->writeHeader("Location", a.location);
                    held->writeBody(a.body);
                };
                if (a.delayMs > 0)
                    QTimer::singleShot(a.delayMs, &m_server, send);
                else
                    send();
            });
        m_port = m_server.listen(QHostAddress::LocalHost, 0);
    }

    quint16 port() const { return m_port; }
    // Stops accepting connections, so calls see a peer that is down.
    void stopListening() {
        for (QTcpServer* s : m_server.servers()) s->close();
        // Connections kept alive for reuse go too, as when a real peer's process ends.
        for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>()) socket->abort();
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

    void answerJson(const QByteArray& body, int status = 200) {
        answers.enqueue({status, body, 0, {}});
    }
    void answerRedirect(int status, const QByteArray& location) {
        Answer a{status, {}, 0, {}};
        a.location = location;
        answers.enqueue(a);
    }
    void answerNever() { answers.enqueue({200, {}, -1, {}}); }

    QList<Request> requests;
    QQueue<Answer> answers;
    // What a path answers every time, before the queue: files served by path.
    QHash<QByteArray, Answer> pathAnswers;
    Answer defaultAnswer{200, "{}", 0, {}};

private:
    QHttpServer m_server;
    quint16 m_port = 0;
    QList<std::shared_ptr<QHttpServerResponder>> m_held;
};
