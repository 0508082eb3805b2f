/*
 * Turns SIGTERM and SIGINT into an orderly end of the event loop. The handler writes one byte to a
 * pipe, a notifier on the pipe's other end calls begin(), and begin() closes the listener and
 * polls until nothing is left to send or the time is up.
 */
#include "GracefulShutdown.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>
#include <csignal>

namespace {

int g_pipe[2] = {-1, -1};

extern "C" void onTerminate(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
}

}  // namespace

GracefulShutdown::GracefulShutdown(QTcpServer* listener, QObject* connections, QObject* parent)
    : QObject(parent), m_listener(listener), m_connections(connections) {
    // Non-blocking at both ends: a full pipe never holds up the handler, and the read loop below
    // ends when the pipe is empty.
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
        }
        begin();
    });
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void GracefulShutdown::begin() {
    // A second signal neither restarts the drain nor extends its deadline.
    if (m_begun) return;
    m_begun = true;
    if (m_listener) m_listener->close();
    auto* poll = new QTimer(this);
    m_draining.start();
    connect(poll, &QTimer::timeout, this, [this, poll] {
        bool sending = m_inFlight && m_inFlight();
        if (m_connections)
            for (const QTcpSocket* socket : m_connections->findChildren<QTcpSocket*>())
                sending |= socket->state() == QAbstractSocket::ConnectedState &&
                           socket->bytesToWrite() > 0;
        if (sending && m_draining.elapsed() < kDrainMs) return;
        poll->stop();
        QCoreApplication::quit();
    });
    // Even with nothing to send, quitting waits for the first poll, 20 ms on.
    poll->start(20);
}
