#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>

#include <functional>
#include <utility>
#include <vector>

class QTcpSocket;

// Sends a file (or any device of known size, such as a large rendered layout) as one HTTP 200
// answer, a piece at a time as the client takes it: a client that never reads holds at most
// kWindow bytes of it in the socket, whatever its size.
// Lives as a child of its socket, so it goes when the connection goes.
class FileSender : public QObject {
    Q_OBJECT
public:
    using Headers = std::vector<std::pair<QByteArray, QByteArray>>;

    static constexpr qint64 kWindow = 64 * 1024;

    // Takes the opened device; finished runs once the last byte is handed to the socket.
    static void send(QTcpSocket* socket, QIODevice* source, const Headers& headers,
                     std::function<void()> finished);

private:
    FileSender(QTcpSocket* socket, QIODevice* source, std::function<void()> finished);
    void pump();

    QTcpSocket* m_socket;
    QIODevice* m_file;
    qint64 m_left;
    std::function<void()> m_finished;
};
