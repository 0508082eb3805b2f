#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <memory>

#include "Result.h"

// A text file of any size, read in chunks by the decoding rules of TxtFileReaderWriter (a BOM
// decides; without one strict UTF-8, else GB18030). Opening reads the whole file through once,
// so that damage (bytes no rule decodes, a lone UTF-16 surrogate) is known before a caller has
// written anything. Memory stays at a few chunks whatever the size of the file.
class TextChunkReader {
public:
    // Standard input for "-". Standard input and other pipes are copied to a temporary file
    // first: they can be read only once, and the encoding is known only at their end.
    static constexpr QStringView kStandardInput = u"-";
    static Result<std::unique_ptr<TextChunkReader>> open(const QString& path);

    // The next piece of text, "" at the end. A chunk never ends inside a surrogate pair, so
    // every chunk is whole characters.
    Result<QString> next();

    ~TextChunkReader();

    enum class Encoding { Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE, Gb18030 };

private:
    TextChunkReader(std::unique_ptr<QFile> file, QString name);
    Result<void> settleEncoding();
    Result<void> scan();
    void rewind();
    QString where() const;
    QString undecodable() const;

    std::unique_ptr<QFile> m_file;
    QString m_name;  // the path; "" for standard input
    Encoding m_encoding = Encoding::Utf8;
    qint64 m_textStart = 0;  // after the BOM
    std::unique_ptr<QStringDecoder> m_decoder;
    QByteArray m_pending;  // bytes of a sequence that the last read cut off
    QString m_heldBack;    // a high surrogate whose partner is in the next chunk
    bool m_atEnd = false;
};
