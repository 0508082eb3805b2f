#pragma once

#include "Result.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <optional>

// What a scan file is, told by its first bytes, and the pixel sizes its pages declare, read
// from the headers without decoding anything: a file that declares a huge image is refused
// before it takes the memory.
namespace scanformat {

enum class Kind { Unknown, Png, Jpeg, Tiff, Pdf };

struct PixelSize {
    qint64 width = 0, height = 0;
    qint64 pixels() const { return width * height; }
};

// Reads up to length bytes at offset; fewer at the end of the file.
using ReadAt = std::function<QByteArray(qint64 offset, qint64 length)>;

// From the file's first kSniffBytes.
constexpr qint64 kSniffBytes = 1024;
Kind sniff(const QByteArray& head);

// A PNG's IHDR or a JPEG's frame header; nothing when neither is found.
std::optional<PixelSize> imageSize(const QByteArray& bytes, Kind kind);

// Every page of a TIFF (classic or BigTIFF), in order, from its chain of directories; fails
// when the chain is broken, loops or a page has no size.
Result<QList<PixelSize>> tiffPageSizes(const ReadAt& read, qint64 maxPages);

// The images a PDF holds, in file order, from their dictionaries (a stream's dictionary is never
// compressed, so the file's bytes show it). Read in pieces: the file need not fit in memory.
QList<PixelSize> pdfImageSizes(const ReadAt& read, qint64 fileSize);

}  // namespace scanformat
