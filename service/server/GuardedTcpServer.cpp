#include "GuardedTcpServer.h"

#include "protocol/ApiCall.h"

#include <QTcpSocket>
#include <QTimer>

#include <sys/resource.h>

struct GuardedTcpServer::State {
    QByteArray head;      // the request's header bytes so far (at most kMaxHeaderBytes)
    bool inBody = false;  // headers complete; body bytes being counted
    qint64 bodyLeft = 0;
    qint64 bodyHeld = 0;  // counted in the server's budget until the next request or the end
    bool refused = false;
    bool waiting = false;      // its answer is being worked on
    quint64 lastActivity = 0;  // a tick of the server's activity clock: larger is later
    QTimer timer;
};

namespace {

// Open connections stay well below the file limit: the database, fonts and pages need
// descriptors too.
int connectionCapFromFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1024;
    return qBound(8, int(limit.rlim_cur) - 64, 4096);
}

qint64 contentLength(const QByteArray& head, bool* chunked) {
    qint64 length = 0;
    for (const QByteArray& line : head.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon < 0) continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") length = qMax<qint64>(length, value.toLongLong());
        if (name == "transfer-encoding" && !value.isEmpty()) *chunked = true;
    }
    return length;
}

}  // namespace

GuardedTcpServer::GuardedTcpServer(QObject* parent)
    : QTcpServer(parent), m_maxConnections(connectionCapFromFileLimit()) {}

GuardedTcpServer::~GuardedTcpServer() {
    // The sockets outlive this part of the server (QObject deletes children later), and by
    // then no signal of theirs reaches it.
    qDeleteAll(m_states);
    m_states.clear();
}

void GuardedTcpServer::setTimeouts(int headerMs, int idleMs) {
    m_headerMs = headerMs;
    m_idleMs = idleMs;
}

void GuardedTcpServer::incomingConnection(qintptr descriptor) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    if (openConnections() >= m_maxConnections && !shedIdleConnection()) {
        // Every connection is busy: a closed connection tells the client at once, where a
        // full file table would leave every client waiting.
        socket->abort();
        socket->deleteLater();
        return;
    }
    auto* state = new State;
    state->lastActivity = ++m_activityClock;
    m_states.insert(socket, state);
    state->timer.setSingleShot(true);
    connect(&state->timer, &QTimer::timeout, socket, [socket] { socket->abort(); });
    // Connected before the HTTP layer connects its own: every byte is inspected first.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { inspect(socket); });
    connect(socket, &QObject::destroyed, this, [this, socket] {
        State* gone = m_states.take(socket);
        if (gone) releaseBody(gone);
        delete gone;
    });
    // A client taking a long answer is active as long as it takes it.
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
        State* state = m_states.value(socket);
        if (!state || state->refused || state->waiting || state->inBody || !state->head.isEmpty())
            return;
        state->lastActivity = ++m_activityClock;
        restartTimer(socket, m_idleMs);
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    restartTimer(socket, m_headerMs);
    addPendingConnection(socket);
}

bool GuardedTcpServer::shedIdleConnection() {
    // The connection that has waited longest without a request under way makes room, so a
    // crowd of idle connections never keeps a fresh client out.
    QTcpSocket* oldest = nullptr;
    quint64 oldestActivity = 0;
    for (auto it = m_states.cbegin(); it != m_states.cend(); ++it) {
        const State* s = it.value();
        if (s->inBody || s->waiting) continue;
        if (!oldest || s->lastActivity < oldestActivity) {
            oldest = it.key();
            oldestActivity = s->lastActivity;
        }
    }
    if (!oldest) return false;
    State* shed = m_states.take(oldest);
    releaseBody(shed);
    delete shed;
    oldest->abort();
    oldest->deleteLater();
    return true;
}

void GuardedTcpServer::restartTimer(QTcpSocket* socket, int ms) {
    if (State* state = m_states.value(socket)) state->timer.start(ms);
}

void GuardedTcpServer::releaseBody(State* state) {
    m_bodyBytesHeld -= state->bodyHeld;
    state->bodyHeld = 0;
}

void GuardedTcpServer::requestAnswered(QTcpSocket* socket) {
    State* state = m_states.value(socket);
    if (!state || state->refused) return;
    state->head.clear();
    state->waiting = false;
    state->inBody = false;
    state->bodyLeft = 0;
    state->lastActivity = ++m_activityClock;
    restartTimer(socket, m_idleMs);
}

void GuardedTcpServer::requestPending(QTcpSocket* socket) {
    State* state = m_states.value(socket);
    if (!state || state->refused) return;
    state->waiting = true;
    state->timer.stop();
}

void GuardedTcpServer::refuse(QTcpSocket* socket, const QByteArray& statusLine) {
    State* state = m_states.value(socket);
    state->refused = true;
    releaseBody(state);
    // The HTTP layer reads a request inside a transaction of the socket, which keeps every
    // byte read until the request is whole: a refused connection is taken from it, so that
    // what still comes is dropped for good.
    disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
    if (socket->isTransactionStarted()) socket->rollbackTransaction();
    // Taken a little at a time, so that a flood on one connection never holds up the others.
    socket->setReadBufferSize(kRefusedReadBytes);
    const auto drop = [socket] { socket->skip(socket->bytesAvailable()); };
    connect(socket, &QTcpSocket::readyRead, this, drop);
    drop();
    socket->write("HTTP/1.1 " + statusLine +
                  "\r\nContent-Length: 0\r\nConnection: close\r\n"
                  "X-Content-Type-Options: nosniff\r\n\r\n");
    // The connection stays open a little, its input thrown away, so that a client still
    // sending its body gets to read the answer; then it is cut off.
    state->timer.start(kRefusedLingerMs);
}

void GuardedTcpServer::inspect(QTcpSocket* socket) {
    State* state = m_states.value(socket);
    if (!state) return;
    qint64 fresh = socket->bytesAvailable();
    state->lastActivity = ++m_activityClock;
    if (!state->inBody) {
        if (state->head.isEmpty()) {
            // A request begins: the HTTP layer lets go of the last one's body.
            releaseBody(state);
            restartTimer(socket, m_headerMs);
        }
        const QByteArray peeked = socket->peek(qMin(fresh, kMaxHeaderBytes + 4));
        const qint64 before = state->head.size();
        state->head.append(peeked);
        const qsizetype end = state->head.indexOf("\r\n\r\n");
        if (end < 0) {
            if (state->head.size() > kMaxHeaderBytes)
                return refuse(socket, "431 Request Header Fields Too Large");
            return;
        }
        if (end > kMaxHeaderBytes) return refuse(socket, "431 Request Header Fields Too Large");
        bool chunked = false;
        const qint64 length = contentLength(state->head.left(end), &chunked);
        if (chunked) return refuse(socket, "411 Length Required");
        if (length > kMaxRequestBodyBytes) return refuse(socket, "413 Payload Too Large");
        if (m_bodyBytesHeld + length > kBodyBudgetBytes)
            return refuse(socket, "503 Service Unavailable\r\nRetry-After: 1");
        state->bodyHeld = length;
        m_bodyBytesHeld += length;
        state->inBody = true;
        state->bodyLeft = length;
        fresh -= (end + 4) - before;  // what came after the headers is body
    }
    // A body that stops coming is an idle connection.
    restartTimer(socket, m_idleMs);
    state->bodyLeft -= qMax<qint64>(0, fresh);
    if (state->bodyLeft < -kMaxHeaderBytes) return refuse(socket, "413 Payload Too Large");
}
