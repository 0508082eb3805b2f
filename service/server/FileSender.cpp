/*
 * Writes the head of a 200 answer and then feeds a device's bytes to the socket no faster than the
 * client takes them. send() ties the socket's bytesWritten, and a sequential device's readyRead,
 * to pump(), which tops up the socket's buffer each time. Once the answer is whole, pump() drops
 * both ties, runs the callback and deletes the sender.
 */
#include "FileSender.h"

#include <QTcpSocket>

FileSender::FileSender(QTcpSocket* socket, QIODevice* file, std::function<void()> finished)
    : QObject(socket),
      m_socket(socket),
      m_file(file),
      m_chunked(file->isSequential()),
      m_left(m_chunked ? 0 : file->size()),
      m_finished(std::move(finished)) {
    // The device now goes with the sender, whichever way the sender ends.
    file->setParent(this);
}

void FileSender::send(QTcpSocket* socket, QIODevice* file, const Headers& headers,
                      std::function<void()> finished) {
    // The same head as every other answer of the service: status, length, then the headers.
    QByteArray head = "HTTP/1.1 200 OK\r\n";
    head += file->isSequential() ? QByteArray("Transfer-Encoding: chunked\r\n")
                                 : "Content-Length: " + QByteArray::number(file->size()) + "\r\n";
    for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
    head += "\r\n";
    socket->write(head);
    auto* sender = new FileSender(socket, file, std::move(finished));
    connect(socket, &QTcpSocket::bytesWritten, sender, &FileSender::pump);
    if (sender->m_chunked) connect(file, &QIODevice::readyRead, sender, &FileSender::pump);
    sender->pump();
}

void FileSender::pump() {
    if (!(m_chunked ? pumpChunked() : pumpSized())) return;
    // deleteLater() leaves the sender alive until the event loop runs, so a late bytesWritten
    // could otherwise run this ending twice.
    disconnect(m_socket, nullptr, this, nullptr);
    disconnect(m_file, nullptr, this, nullptr);
    if (m_finished) m_finished();
    deleteLater();
}

bool FileSender::pumpSized() {
    while (m_left > 0 && m_socket->bytesToWrite() < kWindow) {
        const QByteArray piece = m_file->read(qMin(m_left, kWindow));
        if (piece.isEmpty()) {
            // The file shrank or failed under us: the promised length can no longer be met.
            m_socket->abort();
            return false;
        }
        m_left -= piece.size();
        m_socket->write(piece);
    }
    // An empty file is done without one read, as m_left starts at 0.
    return m_left == 0;
}

bool FileSender::pumpChunked() {
    QByteArray piece(kWindow, Qt::Uninitialized);
    while (m_socket->state() == QAbstractSocket::ConnectedState &&
           m_socket->bytesToWrite() < kWindow) {
        const qint64 n = m_file->read(piece.data(), kWindow);
        if (n == 0) return false;  // more comes with readyRead
        if (n < 0) {
            if (!m_file->atEnd()) {
                m_socket->abort();
                return false;
            }
            m_socket->write("0\r\n\r\n");
            return true;
        }
        // Chunk sizes are hexadecimal: a full piece of 65536 bytes is announced as "10000".
        m_socket->write(QByteArray::number(n, 16) + "\r\n");
        m_socket->write(piece.constData(), n);
        m_socket->write("\r\n");
    }
    return false;
}
