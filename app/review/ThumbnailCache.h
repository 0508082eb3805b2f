#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QSize>
#include <QString>
#include <QThreadPool>

// Small pictures of cell images, decoded on demand off the GUI thread, scaled while they are
// read, and kept in a bounded cache. Only what a view paints is asked for, so a folder of
// thousands of cells decodes no more than a screenful at a time; the newest requests go
// first, so a fast scroll does not wait for the pages it passed.
class ThumbnailCache : public QObject {
    Q_OBJECT
public:
    explicit ThumbnailCache(QSize size, QObject* parent = nullptr);
    ~ThumbnailCache() override;

    // The picture if it is ready; otherwise a null pixmap, and ready() follows once it is.
    // An image that cannot be read stays null and is not tried again.
    QPixmap thumbnail(const QString& path);
    bool isUnreadable(const QString& path) const { return m_unreadable.contains(path); }
    QSize size() const { return m_size; }
    // How many images were decoded so far (for tests and measurements).
    int decodedCount() const { return m_decoded; }

    // An image decoded as a thumbnail of at most size, aspect kept; null when unreadable.
    static QImage decode(const QString& path, QSize size);

Q_SIGNALS:
    void ready(const QString& path);

private:
    void startNext();

    QSize m_size;
    QCache<QString, QPixmap> m_cache;
    QSet<QString> m_unreadable;
    QList<QString> m_waiting;  // newest last
    QSet<QString> m_running;
    QThreadPool m_pool;
    int m_decoded = 0;
};
