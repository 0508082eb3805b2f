#include "FileSender.h"

#include <QTcpSocket>

FileSender::FileSender(QTcpSocket* socket, QIODevice* file, std::function<void()> finished)
    : QObject(socket),
      m_socket(socket),
      m_file(file),
      m_left(file->size()),
      m_finished(std::move(finished)) {
    file->setParent(this);
}

void FileSender::send(QTcpSocket* socket, QIODevice* file, const Headers& headers,
                      std::function<void()> finished) {
    // The same head as every other answer of the service: status, length, then the headers.
    QByteArray head =
        "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(file->size()) + "\r\n";
    for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
    head += "\r\n";
    socket->write(head);
    auto* sender = new FileSender(socket, file, std::move(finished));
    connect(socket, &QTcpSocket::bytesWritten, sender, &FileSender::pump);
    sender->pump();
}

void FileSender::pump() {
    while (m_left > 0 && m_socket->bytesToWrite() < kWindow) {
        const QByteArray piece = m_file->read(qMin(m_left, kWindow));
        if (piece.isEmpty()) {
            // The file shrank or failed under us: the promised length can no longer be met.
            m_socket->abort();
            return;
        }
        m_left -= piece.size();
        m_socket->write(piece);
    }
    if (m_left > 0) return;
    disconnect(m_socket, nullptr, this, nullptr);
    if (m_finished) m_finished();
    deleteLater();
}
