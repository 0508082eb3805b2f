/*
 * Serves thumbnails without making the caller wait: thumbnail answers from the cache, or queues
 * the path and returns a null pixmap. startNext feeds the pool from the end of the queue, and the
 * finished handler stores the result, emits ready and calls startNext again. The pool runs just
 * the static decode; the sets, the queue and the cache stay on the object's own thread and need no
 * lock.
 */
#include "ThumbnailCache.h"

#include <QFutureWatcher>
#include <QImageReader>
#include <QtConcurrent>

namespace {

constexpr int kMaxRunning = 2;
// Requests for tiles scrolled past are dropped beyond this many.
constexpr int kMaxWaiting = 256;
// Costs are counted in KiB: a 120 by 120 picture at 4 bytes a pixel costs 56, so about 877 fit.
constexpr int kCacheKiB = 48 * 1024;

}  // namespace

ThumbnailCache::ThumbnailCache(QSize size, QObject* parent)
    : QObject(parent), m_size(size), m_cache(kCacheKiB) {
    m_pool.setMaxThreadCount(kMaxRunning);
}

ThumbnailCache::~ThumbnailCache() {
    // Drops decodes not yet begun, then waits for the running ones.
    m_pool.clear();
    m_pool.waitForDone();
}

QImage ThumbnailCache::decode(const QString& path, QSize size) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // expandedTo keeps a thin image from vanishing: 4000 by 10 fitted into 120 by 120 would be 120
    // by 0, and is read as 120 by 1.
    if (full.isValid() && !full.isEmpty())
        reader.setScaledSize(full.scaled(size, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (!image.isNull() && (image.width() > size.width() || image.height() > size.height()))
        image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QPixmap ThumbnailCache::thumbnail(const QString& path) {
    if (path.isEmpty() || m_unreadable.contains(path)) return {};
    if (const QPixmap* cached = m_cache.object(path)) return *cached;
    if (m_running.contains(path)) return {};
    // Asking again moves a path to the end, where startNext takes from; a path dropped at the
    // limit gets no ready() until it is asked for again.
    m_waiting.removeOne(path);
    m_waiting.append(path);
    if (m_waiting.size() > kMaxWaiting) m_waiting.removeFirst();
    startNext();
    return {};
}

void ThumbnailCache::startNext() {
    while (m_running.size() < kMaxRunning && !m_waiting.isEmpty()) {
        const QString path = m_waiting.takeLast();
        m_running.insert(path);
        auto* watcher = new QFutureWatcher<QImage>(this);
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, path] {
            watcher->deleteLater();
            m_running.remove(path);
            const QImage image = watcher->result();
            ++m_decoded;
            if (image.isNull()) {
                m_unreadable.insert(path);
            } else {
                const int kib = qMax(1, int(image.sizeInBytes() / 1024));
                m_cache.insert(path, new QPixmap(QPixmap::fromImage(image)), kib);
            }
            Q_EMIT ready(path);
            startNext();
        });
        watcher->setFuture(QtConcurrent::run(&m_pool, &ThumbnailCache::decode, path, m_size));
    }
}
