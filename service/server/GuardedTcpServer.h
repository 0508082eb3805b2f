#pragma once

#include <QHash>
#include <QTcpServer>

class QTcpSocket;

// The listening socket of the service, with the limits the HTTP layer above it lacks: request
// headers of at most 64 KiB, bodies of at most 16 MiB announced by Content-Length (chunked
// bodies are refused with 411), 10 seconds to send a request's headers, an idle keep-alive
// connection closed after 30 seconds (one taking a long answer counts as busy while it takes
// it), and a cap on open connections below the process's file limit: at the cap the
// longest-idle connection makes room for a new one, and only when every connection is busy is
// the new one closed at once. A body that stops arriving for the idle time is cut off too. A
// request over a limit gets its status (431, 413 or 411) and the connection is closed; its
// bytes are dropped, never kept.
// Bodies are held whole by the HTTP layer until the connection's next request or its end, so
// the bodies of all connections together are held to kBodyBudgetBytes: a body announced
// beyond it is answered 503 at once, before its bytes come.
class GuardedTcpServer : public QTcpServer {
    Q_OBJECT
public:
    explicit GuardedTcpServer(QObject* parent = nullptr);
    ~GuardedTcpServer() override;

    static constexpr qint64 kMaxHeaderBytes = 64 * 1024;
    static constexpr int kRefusedLingerMs = 3000;
    static constexpr qint64 kBodyBudgetBytes = 64 * 1024 * 1024;
    static constexpr qint64 kRefusedReadBytes = 64 * 1024;

    void setTimeouts(int headerMs, int idleMs);
    void setMaxConnections(int count) { m_maxConnections = count; }
    int maxConnections() const { return m_maxConnections; }
    int openConnections() const { return int(m_states.size()); }
    // Body bytes announced by the requests whose bodies are held now.
    qint64 bodyBytesHeld() const { return m_bodyBytesHeld; }

    // The HTTP layer calls this when it has answered a request on socket: the next bytes
    // start the next request.
    void requestAnswered(QTcpSocket* socket);
    // The HTTP layer calls this when the answer to socket's request will take a while: the
    // connection is neither idle nor shed meanwhile. Once the answer goes out,
    // requestAnswered() makes a client that stops taking it meet the idle time-out.
    void requestPending(QTcpSocket* socket);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct State;
    void inspect(QTcpSocket* socket);
    void refuse(QTcpSocket* socket, const QByteArray& statusLine);
    void restartTimer(QTcpSocket* socket, int ms);
    bool shedIdleConnection();
    // The previous body of state's connection is no longer held.
    void releaseBody(State* state);

    QHash<QTcpSocket*, State*> m_states;
    int m_headerMs = 10000;
    int m_idleMs = 30000;
    int m_maxConnections = 0;
    qint64 m_bodyBytesHeld = 0;
    // Counts events rather than milliseconds, so two connections are never equally idle.
    quint64 m_activityClock = 0;
};
