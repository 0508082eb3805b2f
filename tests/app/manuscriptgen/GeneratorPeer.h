#pragma once

// A loopback template service for the generator window: it records every call and answers
// each by its method (the window's list calls overlap, so arrival order decides nothing), and
// serves files by path, a template's template.pdf among them, as the service may send them:
// whole with their length, or streamed until the connection closes, cut short on request.

#include <QHash>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQueue>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

class GeneratorPeer {
public:
    struct Call {
        QString method;
        QJsonObject params;
    };
    struct Answer {
        QByteArray body;
        int delayMs = 0;
    };
    // A file as it is sent. streamed: without a length, the body ending when the connection
    // closes, in pieces of kPieceBytes. cutAt: the connection drops after that many body bytes
    // (with the whole body's length announced, unless streamed).
    struct Delivery {
        QByteArray body;
        int status = 200;
        QByteArray type = "application/pdf";
        bool streamed = false;
        qsizetype cutAt = -1;
        int delayMs = 0;
    };
    static constexpr qsizetype kPieceBytes = 1024;

    GeneratorPeer() {
        m_server.setMissingHandler([this](const QHttpServerRequest& request,
                                          QHttpServerResponder&& responder) {
            const QJsonObject json = QJsonDocument::fromJson(request.body()).object();
            const QString method = json.value("Method").toString();
            if (method.isEmpty() && deliveries.contains(request.url().path())) {
                fileRequests.append(request.url().path());
                deliver(deliveries.value(request.url().path()), std::move(responder));
                return;
            }
            const QString path = request.url().path();
            if (method.isEmpty() && path.endsWith(QLatin1String("/layout.json"))) {
                fileCookies.append(request.value("Cookie"));
                if (files.contains(path))
                    responder.write(files.value(path), QByteArray("application/json"));
                else
                    responder.write(QHttpServerResponder::StatusCode::NotFound);
                return;
            }
            if (method.isEmpty() && files.contains(request.url().path())) {
                responder.write(files.value(request.url().path()), QByteArray("application/json"));
                return;
            }
            if (method.isEmpty()) {
                // Not a call: a template page that the web view loads.
                pagePaths.append(request.url().path());
                pageCookies.append(request.value("Cookie"));
                responder.write(QByteArray("<!DOCTYPE html><html><body>模板</body></html>"),
                                QByteArray("text/html; charset=utf-8"));
                return;
            }
            calls.append({method, json.value("Params").toObject()});
            QQueue<Answer>& queue = answers[method];
            const Answer a = !queue.isEmpty()            ? queue.dequeue()
                             : defaults.contains(method) ? Answer{defaults.value(method), 0}
                                                         : Answer{defaultBody(method), 0};
            auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
            auto send = [held, a] { held->write(a.body, QByteArray("application/json")); };
            if (a.delayMs > 0)
                QTimer::singleShot(a.delayMs, &m_server, send);
            else
                send();
        });
        m_port = m_server.listen(QHostAddress::LocalHost, 0);
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

    void answer(const QString& method, const QByteArray& body, int delayMs = 0) {
        answers[method].enqueue({body, delayMs});
    }
    QStringList methods() const {
        QStringList out;
        for (const Call& c : calls) out << c.method;
        return out;
    }
    int count(const QString& method) const { return methods().count(method); }
    Call last(const QString& method) const {
        for (auto it = calls.crbegin(); it != calls.crend(); ++it)
            if (it->method == method) return *it;
        return {};
    }
    // The template whose page is at templatePath serves pdf as its template.pdf.
    void servePdf(const QString& templatePath, const QByteArray& pdf) {
        deliveries.insert(templatePath + QStringLiteral("template.pdf"), Delivery{pdf});
    }
    void reset() {
        calls.clear();
        answers.clear();
        pagePaths.clear();
        deliveries.clear();
        fileRequests.clear();
        fileCookies.clear();
        pageCookies.clear();
    }

    QList<Call> calls;
    // What a method answers when nothing is queued for it.
    QHash<QString, QByteArray> defaults;
    // The paths of the pages served (the engine's own requests, for an icon say, among them).
    QStringList pagePaths;
    // The Cookie header of each of those pages, in the same order.
    QList<QByteArray> pageCookies;
    QHash<QString, QQueue<Answer>> answers;
    // Files served as they are by path, such as a template's layout.json; a layout.json not
    // among them is not found.
    QHash<QString, QByteArray> files;
    // Files served as their delivery says, by path; and the paths asked for, in order.
    QHash<QString, Delivery> deliveries;
    QStringList fileRequests;
    // The Cookie header of every layout.json asked for.
    QList<QByteArray> fileCookies;

private:
    void deliver(const Delivery& d, QHttpServerResponder&& responder) {
        auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
        // A client that gave up meanwhile has taken its connection along.
        QPointer<QTcpSocket> socket = held->socket();
        auto send = [held, socket, d] {
            if (!socket) return;
            if (!d.streamed && d.cutAt < 0) {
                held->write(d.body, d.type, QHttpServerResponder::StatusCode(d.status));
                return;
            }
            QByteArray head = "HTTP/1.1 " + QByteArray::number(d.status) +
                              " Scripted\r\nContent-Type: " + d.type + "\r\nConnection: close\r\n";
            if (!d.streamed)
                head += "Content-Length: " + QByteArray::number(d.body.size()) + "\r\n";
            socket->write(head + "\r\n");
            const QByteArray body = d.cutAt >= 0 ? d.body.left(d.cutAt) : d.body;
            // Piece after piece, a little apart, so that the client sees progress; the
            // connection closes after the last.
            int step = 0;
            for (qsizetype at = 0; at < body.size(); at += kPieceBytes)
                QTimer::singleShot(2 * ++step, socket, [socket, piece = body.mid(at, kPieceBytes)] {
                    socket->write(piece);
                });
            QTimer::singleShot(2 * ++step, socket,
                               [held, socket] { socket->disconnectFromHost(); });
        };
        if (d.delayMs > 0)
            QTimer::singleShot(d.delayMs, &m_server, send);
        else
            send();
    }

    static QByteArray defaultBody(const QString& method) {
        return method.startsWith(QLatin1String("GetTemplate")) &&
                       method.endsWith(QLatin1String("List"))
                   ? QByteArray("[]")
                   : QByteArray("{}");
    }

    QHttpServer m_server;
    quint16 m_port = 0;
};
