/*
 * Serves reads at any position by mapping it to a numbered piece of the file and copying from that
 * piece. The last piece fetched is kept, so small reads in a row query the store once per piece.
 */
#include "FontFileDevice.h"

#include "CatalogueStore.h"

#include <cstring>

FontFileDevice::FontFileDevice(const CatalogueStore& store, const QString& fileName, qint64 size)
    : m_store(store), m_fileName(fileName), m_size(size) {}

qint64 FontFileDevice::readData(char* data, qint64 maxSize) {
    qint64 done = 0;
    // pos() does not move until readData() has returned, so done is added to it by hand.
    for (qint64 at = pos(); done < maxSize && at < m_size; at = pos() + done) {
        const qint64 index = at / CatalogueStore::kFontChunkBytes;
        if (index != m_index) {
            m_piece = m_store.fontChunk(m_fileName, index);
            m_index = index;
        }
        const qint64 offset = at % CatalogueStore::kFontChunkBytes;
        // A missing or short piece: the file cannot be what its size promised.
        if (offset >= m_piece.size()) return done > 0 ? done : -1;
        const qint64 n = qMin(maxSize - done, m_piece.size() - offset);
        std::memcpy(data + done, m_piece.constData() + offset, size_t(n));
        done += n;
    }
    return done;
}
