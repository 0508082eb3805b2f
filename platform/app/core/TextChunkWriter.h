#pragma once

#include <QSaveFile>
#include <QString>
#include <QStringView>
#include <memory>

#include "Result.h"

// A text written in chunks as UTF-8 without BOM, to a plain file that appears whole at commit()
// or not at all (QSaveFile), or to standard output for "-". Outputs that are no plain file
// (folders, devices, pipes, sockets) are refused before anything is written.
class TextChunkWriter {
public:
    static constexpr QStringView kStandardOutput = u"-";
    static Result<std::unique_ptr<TextChunkWriter>> open(const QString& path);

    Result<void> write(QStringView text);
    // Puts the file in place; without it the old file stays as it was.
    Result<void> commit();

private:
    explicit TextChunkWriter(const QString& path);
    Result<void> writeFailed();

    QString m_path;                     // "" for standard output
    std::unique_ptr<QSaveFile> m_file;  // none for standard output
};
