#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

#include "Result.h"

// Whole text files in and out. Failures come back as text that begins with "fail: " and says
// in Chinese what went wrong, naming the path; nothing here throws.
class TxtFileReaderWriter {
public:
    TxtFileReaderWriter() = delete;

    // Larger files are refused rather than read into memory.
    static constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

    // The file's text. A BOM decides the encoding (UTF-8, UTF-16 LE/BE, UTF-32 LE/BE) and is
    // dropped; without one the bytes must be strict UTF-8, else GB18030 (which covers GBK and
    // GB2312).
    static QString getStringFromFile(const QString& path);
    static QString getStringFromFile(const QUrl& url);

    // Writes s as UTF-8 without BOM, atomically: on failure the old file stays as it was.
    // Only plain files are written (see checkOutputFile). Returns "" on success.
    static QString saveStringToFile(const QString& path, const QString& s);
    static QString saveStringToFile(const QUrl& url, const QString& s);

    // What reading a file gave: its text, or why it could not be read ("fail: …"). Unlike
    // getStringFromFile's single text, a file whose own text begins with "fail: " is still a
    // file that was read.
    static Result<QString> readFile(const QString& path);

    // Decodes bytes by the rules of getStringFromFile; nothing when no rule fits.
    static std::optional<QString> decode(const QByteArray& bytes);

    // The two halves of getStringFromFile, for callers that look at the bytes first: reading
    // (returns "" and fills bytes, or a failure text) and the failure text of bytes that
    // decode() refused.
    static QString readBytes(const QString& path, QByteArray* bytes);
    static QString undecodable(const QString& path);

    // "" when path may be written as a plain file: it is none yet, or a plain file (or a link
    // to one) in an existing folder. Folders, devices, pipes and sockets are refused.
    static QString checkOutputFile(const QString& path);

    static bool isFailure(const QString& result) {
        return result.startsWith(QLatin1String("fail: "));
    }
};
