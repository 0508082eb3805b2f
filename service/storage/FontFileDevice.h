#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

class CatalogueStore;

// A font file read from the database a piece at a time, as a download takes it: whatever the
// file's size, one piece is held at once. Used on the thread of its store's connection.
class FontFileDevice : public QIODevice {
public:
    FontFileDevice(const CatalogueStore& store, const QString& fileName, qint64 size);

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const CatalogueStore& m_store;
    QString m_fileName;
    qint64 m_size;
    qint64 m_index = -1;  // of the piece in m_piece
    QByteArray m_piece;
};
