/*
 * Passes bytes from a worker to the serving thread through one buffer guarded by one mutex.
 * write() appends at the end and blocks for room, read() advances m_head and frees room, and a
 * wake tells the reader to come back. StreamPipeDevice turns that wake into readyRead on its own
 * thread and closes the pipe when destroyed, which releases a blocked worker.
 */
#include "StreamPipe.h"

#include <QMutexLocker>

#include <cstring>

bool StreamPipe::write(const char* data, qint64 size) {
    QMutexLocker lock(&m_mutex);
    // With 1,000,000 bytes unread, a write of 100,000 waits until at most 948,576 are left. An
    // empty pipe never waits, or a write larger than kCapacity would block for good.
    while (!m_closed && m_data.size() > m_head && m_data.size() - m_head + size > kCapacity)
        m_room.wait(&m_mutex);
    if (m_closed) return false;
    if (m_head > 0 && m_head == m_data.size()) {
        m_data.resize(0);
        m_head = 0;
    }
    m_data.append(data, size);
    // One wake per read() that found nothing, however many writes follow, so the reader must read
    // on until it gets 0.
    if (m_readerWaiting && m_wake) {
        m_readerWaiting = false;
        m_wake();
    }
    return true;
}

void StreamPipe::finish(bool complete) {
    const QMutexLocker lock(&m_mutex);
    m_finished = true;
    m_complete = complete;
    // Wakes even a reader that is not waiting, since no later write will tell it of the end.
    if (m_wake) m_wake();
}

qint64 StreamPipe::read(char* data, qint64 maxSize) {
    const QMutexLocker lock(&m_mutex);
    const qint64 n = qMin(maxSize, m_data.size() - m_head);
    if (n <= 0) {
        if (m_finished) return -1;
        m_readerWaiting = true;
        return 0;
    }
    std::memcpy(data, m_data.constData() + m_head, size_t(n));
    m_head += n;
    // Read bytes go once they are half the room, so the buffer never holds much more.
    if (m_head == m_data.size() || m_head >= kCapacity / 2) {
        // Removing shifts the unread rest, so it is not done at each read: in reads of 16 KiB from
        // a pipe that never empties, the 32nd brings m_head to 524,288 and triggers it.
        m_data.remove(0, m_head);
        m_head = 0;
    }
    m_room.wakeAll();
    return n;
}

qint64 StreamPipe::available() const {
    const QMutexLocker lock(&m_mutex);
    return m_data.size() - m_head;
}

bool StreamPipe::complete() const {
    const QMutexLocker lock(&m_mutex);
    return m_finished && m_complete && m_data.size() == m_head;
}

void StreamPipe::setWake(std::function<void()> wake) {
    const QMutexLocker lock(&m_mutex);
    m_wake = std::move(wake);
}

void StreamPipe::close() {
    const QMutexLocker lock(&m_mutex);
    m_closed = true;
    m_wake = nullptr;
    m_data.clear();
    m_head = 0;
    m_room.wakeAll();
}

bool StreamPipe::isClosed() const {
    const QMutexLocker lock(&m_mutex);
    return m_closed;
}

StreamPipeDevice::StreamPipeDevice(std::shared_ptr<StreamPipe> pipe, QObject* parent)
    : QIODevice(parent), m_pipe(std::move(pipe)) {
    // The wake is posted while the pipe is locked, and close() below takes that lock: no wake
    // is posted once this device is going, and one already posted goes with it.
    m_pipe->setWake([this] {
        // The wake is called with the pipe locked. Emitting readyRead directly would let a slot
        // that reads lock the same mutex again and hang.
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT readyRead(); }, Qt::QueuedConnection);
    });
    // Unbuffered keeps QIODevice from reading ahead into a buffer of its own, where bytes could
    // still wait while atEnd(), which asks only the pipe, is already true.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

StreamPipeDevice::~StreamPipeDevice() {
    m_pipe->close();
}

qint64 StreamPipeDevice::bytesAvailable() const {
    return m_pipe->available() + QIODevice::bytesAvailable();
}

bool StreamPipeDevice::atEnd() const {
    return m_pipe->complete();
}

qint64 StreamPipeDevice::readData(char* data, qint64 maxSize) {
    return m_pipe->read(data, maxSize);
}
