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
// kWindow bytes of it in the socket, whatever its size. A sequential device (one made as it is
// read, such as a PDF) goes out chunked, as its bytes come: it ends the answer when a read
// gives -1 at its atEnd(), and cuts the connection off when it gives -1 before, so the client
// never takes a broken answer for a whole one.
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
    // Whether the whole answer is handed to the socket.
    bool pumpSized();
    bool pumpChunked();

    QTcpSocket* m_socket;
    QIODevice* m_file;
    bool m_chunked;
    qint64 m_left;  // of a sized answer
    std::function<void()> m_finished;
};
