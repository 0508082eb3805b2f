/*
 * Hands out rendered answers by key from two stores: a cache bounded by size, and a table of
 * answers being sent, counted by their readers. A request either joins those waiting for its key
 * or starts a worker job, whose result finished() caches if it is small and then passes to
 * everyone waiting.
 */
#include "RenderedAnswers.h"

#include "WorkerPool.h"

#include <QBuffer>

RenderedAnswers::RenderedAnswers(WorkerPool& workers, QObject* parent)
    : QObject(parent), m_workers(workers), m_cache(int(kCacheBytes)) {}

QByteArray RenderedAnswers::ready(const QString& key) const {
    if (const QByteArray* cached = m_cache.object(key)) return *cached;
    const auto held = m_held.constFind(key);
    return held == m_held.cend() ? QByteArray() : held->bytes;
}

bool RenderedAnswers::request(const QString& key, std::function<QByteArray()> render,
                              std::function<void(const QByteArray&)> done) {
    const auto waiting = m_waiting.find(key);
    if (waiting != m_waiting.end()) {
        waiting->append(std::move(done));
        return true;
    }
    const bool queued = m_workers.submit<QByteArray>(
        std::move(render), [this, key](QByteArray bytes) { finished(key, bytes); });
    // Entered only once the pool has taken the job: after a refusal, a leftover entry would make
    // later callers wait for nothing.
    if (queued) m_waiting.insert(key, {std::move(done)});
    return queued;
}

void RenderedAnswers::finished(const QString& key, const QByteArray& bytes) {
    // An empty result is not cached, so a failed render can be tried again. The limit is 32 MiB /
    // 4, so answers of 8 MiB or more stay out.
    if (!bytes.isEmpty() && bytes.size() < kCacheBytes / 4)
        m_cache.insert(key, new QByteArray(bytes), int(bytes.size()));
    // take() removes the list before the callbacks run, so one that asks for the same key again
    // starts a new job.
    for (const auto& done : m_waiting.take(key)) done(bytes);
}

QIODevice* RenderedAnswers::openHeld(const QString& key, const QByteArray& bytes) {
    auto held = m_held.find(key);
    if (held == m_held.end()) {
        // Only a key's first reader counts against the limit: with 100 MiB held, a new answer of
        // 30 MiB is refused, but another reader of a held one is not.
        if (m_heldBytes + bytes.size() > kHeldBytes) return nullptr;
        held = m_held.insert(key, Held{bytes, 0});
        m_heldBytes += bytes.size();
    }
    ++held->readers;
    // The buffer shares the held copy: reading it never copies the bytes.
    auto* buffer = new QBuffer;
    buffer->setData(held->bytes);
    buffer->open(QIODevice::ReadOnly);
    connect(buffer, &QObject::destroyed, this, [this, key] { release(key); });
    return buffer;
}

void RenderedAnswers::release(const QString& key) {
    const auto held = m_held.find(key);
    if (held == m_held.end() || --held->readers > 0) return;
    m_heldBytes -= held->bytes.size();
    m_held.erase(held);
}
