/*
 * Tells a scan's kind from its leading bytes and finds the pixel sizes it declares, without
 * decoding an image. PNG and JPEG bytes held in memory go through imageSize, while tiffPageSizes
 * and pdfImageSizes fetch ranges through a ReadAt callback and so hold one part of the file at a
 * time. The binary formats share readUnsigned for byte order and bounds; a PDF is searched as text
 * instead.
 */
#include "ScanFormat.h"

#include <QRegularExpression>
#include <QSet>

namespace scanformat {

namespace {

// Folds the bytes into one number, most significant first; little-endian fields are walked from
// their last byte back, so 2C 01 gives 0x012C = 300. A field that leaves the buffer gives 0, the
// same as a stored zero, so callers that must tell the two apart check the size first.
quint64 readUnsigned(const QByteArray& b, qsizetype at, int bytes, bool bigEndian) {
    if (at < 0 || at + bytes > b.size()) return 0;
    quint64 v = 0;
    for (int i = 0; i < bytes; ++i) {
        const quint64 byte = uchar(b.at(at + (bigEndian ? i : bytes - 1 - i)));
        v = (v << 8) | byte;
    }
    return v;
}

std::optional<PixelSize> pngSize(const QByteArray& b) {
    // Signature, then the IHDR chunk: length, "IHDR", width, height.
    if (b.size() < 24 || b.mid(12, 4) != "IHDR") return std::nullopt;
    return PixelSize{qint64(readUnsigned(b, 16, 4, true)), qint64(readUnsigned(b, 20, 4, true))};
}

std::optional<PixelSize> jpegSize(const QByteArray& b) {
    qsizetype at = 2;
    while (at + 4 <= b.size()) {
        if (uchar(b.at(at)) != 0xFF) return std::nullopt;
        const uchar marker = uchar(b.at(at + 1));
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no length
            at += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return std::nullopt;  // data before any frame
        const qsizetype length = qsizetype(readUnsigned(b, at + 2, 2, true));
        // C0 to CF are frame headers apart from C4 (Huffman tables), C8 (reserved) and CC
        // (arithmetic coding conditioning), which hold no image size.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 > b.size()) return std::nullopt;
            qint64 height = qint64(readUnsigned(b, at + 5, 2, true));
            // A height of 0 is given later in the data: take the largest it could be.
            if (height == 0) height = 0xFFFF;
            return PixelSize{qint64(readUnsigned(b, at + 7, 2, true)), height};
        }
        // The length counts its own two bytes but not the marker: a segment of length 16 at offset
        // 2 puts the next marker at 2 + 2 + 16 = 20.
        if (length < 2) return std::nullopt;
        at += 2 + length;
    }
    return std::nullopt;
}

}  // namespace

Kind sniff(const QByteArray& head) {
    if (head.startsWith("\x89PNG\r\n\x1a\n")) return Kind::Png;
    if (head.startsWith("\xFF\xD8\xFF")) return Kind::Jpeg;
    // The size is passed because the signature holds a zero byte, where a plain C string would
    // end.
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4)) ||
        head.startsWith(QByteArray("II+\0", 4)) || head.startsWith(QByteArray("MM\0+", 4)))
        return Kind::Tiff;
    // A PDF's header may follow some bytes of other matter.
    if (head.left(kSniffBytes).contains("%PDF-")) return Kind::Pdf;
    return Kind::Unknown;
}

std::optional<PixelSize> imageSize(const QByteArray& bytes, Kind kind) {
    if (kind == Kind::Png) return pngSize(bytes);
    if (kind == Kind::Jpeg) return jpegSize(bytes);
    return std::nullopt;
}

Result<QList<PixelSize>> tiffPageSizes(const ReadAt& read, qint64 maxPages) {
    // Sixteen bytes reach the first offset of a BigTIFF, at 8; a classic file has it at 4. A
    // BigTIFF cut short of 16 reads that offset as 0 and ends as a file without pages.
    const QByteArray header = read(0, 16);
    if (header.size() < 8) return Failure{QStringLiteral("TIFF 文件头不完整")};
    const bool big = header.at(0) == 'M';
    const bool bigTiff = readUnsigned(header, 2, 2, big) == 43;
    const int offsetBytes = bigTiff ? 8 : 4;
    const int countBytes = bigTiff ? 8 : 2;
    const int entryBytes = bigTiff ? 20 : 12;
    quint64 next = readUnsigned(header, bigTiff ? 8 : 4, offsetBytes, big);
    QList<PixelSize> pages;
    QSet<quint64> seen;
    while (next != 0) {
        if (pages.size() >= maxPages)
            return Failure{QStringLiteral("TIFF 的页数超过 %1 页").arg(maxPages)};
        // An offset met before means the chain loops; one above the signed range would turn
        // negative in the casts below.
        if (seen.contains(next) || next > quint64(std::numeric_limits<qint64>::max()))
            return Failure{QStringLiteral("TIFF 第 %1 页的目录已损坏").arg(pages.size() + 1)};
        seen.insert(next);
        const QByteArray countBytesRead = read(qint64(next), countBytes);
        const quint64 count = readUnsigned(countBytesRead, 0, countBytes, big);
        // No real directory has more than a few dozen tags.
        if (countBytesRead.size() < countBytes || count == 0 || count > 4096)
            return Failure{QStringLiteral("TIFF 第 %1 页的目录已损坏").arg(pages.size() + 1)};
        // The offset of the next directory follows the entries and is read with them. With count
        // capped at 4096 this is at most 4096 × 20 + 8 = 81928 bytes.
        const QByteArray entries =
            read(qint64(next) + countBytes, qint64(count) * entryBytes + offsetBytes);
        if (entries.size() < qsizetype(count) * entryBytes + offsetBytes)
            return Failure{QStringLiteral("TIFF 第 %1 页的目录不完整").arg(pages.size() + 1)};
        PixelSize size;
        for (quint64 i = 0; i < count; ++i) {
            const qsizetype at = qsizetype(i) * entryBytes;
            const quint64 tag = readUnsigned(entries, at, 2, big);
            if (tag != 256 && tag != 257) continue;
            const quint64 type = readUnsigned(entries, at + 2, 2, big);
            // Behind tag, type and count; a value shorter than its field sits at the field's start
            // in both byte orders.
            const qsizetype valueAt = at + (bigTiff ? 12 : 8);
            const int valueBytes = type == 3 ? 2 : type == 4 ? 4 : type == 16 ? 8 : 0;
            // Other types are passed over, so a dimension given in one stays 0 and the page is
            // refused below.
            if (valueBytes == 0) continue;
            const qint64 value = qint64(readUnsigned(entries, valueAt, valueBytes, big));
            (tag == 256 ? size.width : size.height) = value;
        }
        if (size.width <= 0 || size.height <= 0)
            return Failure{QStringLiteral("TIFF 第 %1 页没有图像尺寸").arg(pages.size() + 1)};
        pages.append(size);
        next = readUnsigned(entries, qsizetype(count) * entryBytes, offsetBytes, big);
    }
    if (pages.isEmpty()) return Failure{QStringLiteral("TIFF 里没有页面")};
    return pages;
}

QList<PixelSize> pdfImageSizes(const ReadAt& read, qint64 fileSize) {
    constexpr qint64 kPiece = 1 << 20;
    constexpr qint64 kLookBack = 48, kDictionary = 4096;
    static const QRegularExpression subtype(QStringLiteral("/Subtype\\s*/Image(?![A-Za-z])"));
    // A direct number only: "/Width 12 0 R" points elsewhere.
    static const QRegularExpression width(QStringLiteral("/Width\\s+(\\d+)(?!\\s+\\d+\\s+R)"));
    static const QRegularExpression height(QStringLiteral("/Height\\s+(\\d+)(?!\\s+\\d+\\s+R)"));
    QList<PixelSize> sizes;
    // Pieces overlap, but each accepts hits from start - 24 up to start + kPiece - 24, so a name
    // lying across a border is matched whole and counted once. The loop runs on until the last 24
    // bytes of the file have fallen into such a range.
    for (qint64 start = 0; start - kLookBack / 2 < fileSize; start += kPiece) {
        const qint64 from = std::max<qint64>(0, start - kLookBack);
        // Latin-1 makes one character of one byte, so positions in the string are offsets in the
        // file.
        const QString piece = QString::fromLatin1(read(from, start + kPiece - from + kLookBack));
        for (auto it = subtype.globalMatch(piece); it.hasNext();) {
            const qint64 hit = from + it.next().capturedStart();
            if (hit < start - kLookBack / 2 || hit >= start + kPiece - kLookBack / 2) continue;
            // The dictionary around the hit: from its object's head to its stream.
            const qint64 windowStart = std::max<qint64>(0, hit - kDictionary);
            const QString window =
                QString::fromLatin1(read(windowStart, hit - windowStart + kDictionary));
            const qsizetype at = hit - windowStart;
            const qsizetype head = window.lastIndexOf(QLatin1String("obj"), at);
            qsizetype end = window.indexOf(QLatin1String("stream"), at);
            if (end < 0) end = window.size();
            const QString dictionary =
                window.mid(head < 0 ? 0 : head, end - std::max<qsizetype>(head, 0));
            const QRegularExpressionMatch w = width.match(dictionary);
            const QRegularExpressionMatch h = height.match(dictionary);
            // An image that lacks a match for either number is left out. A number too long for 64
            // bits becomes 0, which pageDpi passes over.
            if (w.hasMatch() && h.hasMatch())
                sizes.append({w.captured(1).toLongLong(), h.captured(1).toLongLong()});
        }
    }
    return sizes;
}

}  // namespace scanformat
