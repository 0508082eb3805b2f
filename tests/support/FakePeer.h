#pragma once

// A loopback HTTP peer for network tests: it records every request and answers with whatever
// the test queued (or a default), so tests see exactly what crossed the wire.

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QQueue>
#include <QTcpServer>
#include <QUrl>
#include <functional>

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
    };

    FakePeer()
    {
        m_server.setMissingHandler([this](const QHttpServerRequest& request,
                                          QHttpServerResponder&& responder) {
            Request r;
            r.path = request.url().path().toUtf8();
            r.body = request.body();
            r.contentType = request.value("Content-Type");
            r.cookie = request.value("Cookie");
            requests.append(r);
            const Answer a = answers.isEmpty() ? defaultAnswer : answers.dequeue();
            if (a.delayMs < 0) {
                // Never answer: the connection is held open until the peer goes away.
                m_held.append(std::make_shared<QHttpServerResponder>(std::move(responder)));
                return;
            }
            QHttpServerResponder::HeaderList headers{{"Content-Type", "application/json"}};
            if (!a.setCookie.isEmpty()) headers.push_back({"Set-Cookie", a.setCookie});
            responder.write(a.body, headers,
                            static_cast<QHttpServerResponder::StatusCode>(a.status));
        });
        m_port = m_server.listen(QHostAddress::LocalHost, 0);
    }

    quint16 port() const { return m_port; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

    void answerJson(const QByteArray& body, int status = 200) { answers.enqueue({status, body}); }
    void answerNever() { answers.enqueue({200, {}, -1}); }

    QList<Request> requests;
    QQueue<Answer> answers;
    Answer defaultAnswer{200, "{}"};

private:
    QHttpServer m_server;
    quint16 m_port = 0;
    QList<std::shared_ptr<QHttpServerResponder>> m_held;
};
