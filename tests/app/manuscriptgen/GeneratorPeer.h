#pragma once

// A loopback template service for the generator window: it records every call and answers
// each by its method (the window's list calls overlap, so arrival order decides nothing).

#include <QHash>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQueue>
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

    GeneratorPeer() {
        m_server.setMissingHandler([this](const QHttpServerRequest& request,
                                          QHttpServerResponder&& responder) {
            const QJsonObject json = QJsonDocument::fromJson(request.body()).object();
            const QString method = json.value("Method").toString();
            if (method.isEmpty() && files.contains(request.url().path())) {
                responder.write(files.value(request.url().path()), QByteArray("application/json"));
                return;
            }
            if (method.isEmpty()) {
                // Not a call: a template page that the web view loads.
                ++pageLoads;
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
    void reset() {
        calls.clear();
        answers.clear();
        pageLoads = 0;
    }

    QList<Call> calls;
    // What a method answers when nothing is queued for it.
    QHash<QString, QByteArray> defaults;
    int pageLoads = 0;
    QHash<QString, QQueue<Answer>> answers;
    // Files served as they are by path, such as a template's layout.json.
    QHash<QString, QByteArray> files;

private:
    static QByteArray defaultBody(const QString& method) {
        return method.startsWith(QLatin1String("GetTemplate")) &&
                       method.endsWith(QLatin1String("List"))
                   ? QByteArray("[]")
                   : QByteArray("{}");
    }

    QHttpServer m_server;
    quint16 m_port = 0;
};
