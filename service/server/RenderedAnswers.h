#pragma once

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QIODevice;
class WorkerPool;

// Answers made when asked for (a template's pages and its layout), shared by every client
// that asks for the same one. Small answers stay in a cache. A large one (the layout of a
// huge template) is made once however many clients ask for it meanwhile, and its one copy is
// held only while some client is still taking it, all of them together up to kHeldBytes.
// Lives on the serving thread.
class RenderedAnswers : public QObject {
    Q_OBJECT
public:
    explicit RenderedAnswers(WorkerPool& workers, QObject* parent = nullptr);

    static constexpr qint64 kCacheBytes = 32 * 1024 * 1024;
    static constexpr qint64 kHeldBytes = 128 * 1024 * 1024;

    // The answer of key if it is made already (cached or held), else a null array.
    QByteArray ready(const QString& key) const;

    // Has render make key's answer on a worker, unless it is being made already; done runs
    // on this thread with its bytes (empty when it does not render). False, with nothing
    // queued, when the workers are full.
    bool request(const QString& key, std::function<QByteArray()> render,
                 std::function<void(const QByteArray&)> done);

    // A device that reads bytes, key's answer, while it is being sent; null when holding it
    // would go over kHeldBytes.
    QIODevice* openHeld(const QString& key, const QByteArray& bytes);

    qint64 heldBytes() const { return m_heldBytes; }

private:
    void finished(const QString& key, const QByteArray& bytes);
    void release(const QString& key);

    WorkerPool& m_workers;
    QCache<QString, QByteArray> m_cache;
    QHash<QString, QList<std::function<void(const QByteArray&)>>> m_waiting;
    struct Held {
        QByteArray bytes;
        int readers = 0;
    };
    QHash<QString, Held> m_held;
    qint64 m_heldBytes = 0;
};
