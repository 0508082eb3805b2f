/*
 * Writes text piece by piece as UTF-8, to a QSaveFile or, when m_file is null, to standard output.
 * open() comes first, then the write() calls, then commit(). A file target keeps its old content
 * until commit() succeeds, whereas bytes for standard output may have gone out earlier.
 */
#include "TextChunkWriter.h"

#include <cstdio>

#include "SystemErrorText.h"
#include "TxtFileReaderWriter.h"

namespace {

QString fail(const QString& reason) {
    return QStringLiteral("fail: ") + reason;
}

}  // namespace

TextChunkWriter::TextChunkWriter(const QString& path)
    : m_path(path), m_file(path.isEmpty() ? nullptr : std::make_unique<QSaveFile>(path)) {}

Result<std::unique_ptr<TextChunkWriter>> TextChunkWriter::open(const QString& path) {
    if (path == kStandardOutput)
        return std::unique_ptr<TextChunkWriter>(new TextChunkWriter(QString()));
    if (const QString refused = TxtFileReaderWriter::checkOutputFile(path); !refused.isEmpty())
        return Failure{refused};
    std::unique_ptr<TextChunkWriter> writer(new TextChunkWriter(path));
    if (!writer->m_file->open(QIODevice::WriteOnly)) {
        if (writer->m_file->error() == QFileDevice::PermissionsError)
            return Failure{fail(QStringLiteral("没有写入权限：%1").arg(path))};
        return Failure{fail(QStringLiteral("无法写入文件：%1（%2）")
                                .arg(path, SystemErrorText::fromFile(*writer->m_file)))};
    }
    return writer;
}

Result<void> TextChunkWriter::writeFailed() {
    if (!m_file) return Failure{fail(QStringLiteral("无法写入标准输出"))};
    // After this a later commit() cannot put the incomplete file in place.
    m_file->cancelWriting();
    return Failure{fail(QStringLiteral("写入文件出错，原文件未改动：%1（%2）")
                            .arg(m_path, SystemErrorText::fromFile(*m_file)))};
}

Result<void> TextChunkWriter::write(QStringView text) {
    // Each call is encoded by itself, so text must not end inside a surrogate pair: neither half
    // could be converted alone.
    const QByteArray bytes = text.toUtf8();
    if (m_file) {
        if (m_file->write(bytes) != bytes.size()) return writeFailed();
        return {};
    }
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()))
        return writeFailed();
    return {};
}

Result<void> TextChunkWriter::commit() {
    // stdout is buffered, so a failed write may show only at the flush; ferror() also catches an
    // earlier one.
    if (m_file ? !m_file->commit() : std::fflush(stdout) != 0 || std::ferror(stdout))
        return writeFailed();
    return {};
}
