#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <functional>

class QTcpServer;

// Ends a serving process on SIGTERM or SIGINT without cutting replies off: it stops accepting
// connections, lets what is already being sent drain for at most kDrainMs, then quits the event
// loop. Signals reach the event loop through a pipe, the one thing a handler may safely touch.
class GracefulShutdown : public QObject {
    Q_OBJECT
public:
    // connections: the object whose QTcpSocket children are the open connections.
    GracefulShutdown(QTcpServer* listener, QObject* connections, QObject* parent = nullptr);

    static constexpr int kDrainMs = 10000;

    // Calls still being worked on, which the drain waits for too.
    void setInFlight(std::function<bool()> inFlight) { m_inFlight = std::move(inFlight); }

    // What a signal does, callable directly.
    void begin();

private:
    QPointer<QTcpServer> m_listener;
    QPointer<QObject> m_connections;
    bool m_begun = false;
    QElapsedTimer m_draining;
    std::function<bool()> m_inFlight;
};
