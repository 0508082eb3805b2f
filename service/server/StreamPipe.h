#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QMutex>
#include <QWaitCondition>

#include <functional>
#include <memory>

// Bytes handed from a worker that makes them to the serving thread that sends them, with at
// most kCapacity bytes waiting between the two (a single larger write is taken whole when
// nothing waits): the worker waits while the pipe is full, so a slow client slows the making
// down rather than filling memory. Either side may end it: the worker by finish(), the reader
// by close(), after which every write fails at once.
class StreamPipe {
public:
    static constexpr qint64 kCapacity = 1024 * 1024;

    // Worker side. False, with nothing taken, once the pipe is closed.
    bool write(const char* data, qint64 size);
    // Worker side: no more bytes; complete says whether they are all there is.
    void finish(bool complete);

    // Reader side. Bytes taken, 0 when none have come yet, -1 once the writer has finished
    // and everything is read (see complete()).
    qint64 read(char* data, qint64 maxSize);
    qint64 available() const;
    // Everything was written and read.
    bool complete() const;
    // Runs on the worker, the pipe locked, when bytes or the end come after read() found none.
    void setWake(std::function<void()> wake);
    // The reader is gone, or the service stops: the worker's next write fails.
    void close();
    bool isClosed() const;

private:
    mutable QMutex m_mutex;
    QWaitCondition m_room;
    QByteArray m_data;
    qint64 m_head = 0;  // of the first unread byte in m_data
    bool m_finished = false, m_complete = false, m_closed = false;
    bool m_readerWaiting = false;
    std::function<void()> m_wake;
};

// The reading end of a pipe as a sequential device that lives on the serving thread:
// readyRead when bytes come, atEnd() once the whole stream was read. A read that gives -1
// without atEnd() means the stream broke off. Closes the pipe when it goes.
class StreamPipeDevice : public QIODevice {
    Q_OBJECT
public:
    explicit StreamPipeDevice(std::shared_ptr<StreamPipe> pipe, QObject* parent = nullptr);
    ~StreamPipeDevice() override;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    bool atEnd() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::shared_ptr<StreamPipe> m_pipe;
};
