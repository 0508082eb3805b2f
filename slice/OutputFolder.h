#pragma once

#include "Result.h"

#include <QByteArray>
#include <QIODevice>
#include <QLockFile>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The folder cut cells go to, written only inside it. Every file is written to a fresh
// temporary file beside it and renamed into place, so a symbolic link standing where a file
// goes is replaced, never written through; the folder and its subfolders must be real folders,
// not links. While open, the folder is locked against a second run.
class OutputFolder {
public:
    static constexpr QLatin1StringView kLockName{".scribora-slice.lock"};

    // Creates the folder if needed, then locks it.
    static Result<std::unique_ptr<OutputFolder>> open(const QString& path);
    ~OutputFolder();

    QString filePath(const QString& relative) const;
    // Whether anything, a link included, stands at relative.
    bool exists(const QString& relative) const;
    // A regular file of the folder; nothing when there is none. A link, a file of another
    // kind or one larger than maxBytes is refused.
    Result<std::optional<QByteArray>> read(const QString& name, qint64 maxBytes) const;
    // Writes relative ("summary.txt", "U+4E00/U+4E00_2.png", making the subfolder): fill writes
    // the content and says whether it could. sync: on disk before it replaces the old file.
    Result<void> write(const QString& relative, const std::function<bool(QIODevice&)>& fill,
                       bool sync);

private:
    OutputFolder(QString path, int fd);

    QString m_path;
    int m_fd = -1;
    std::unique_ptr<QLockFile> m_lock;
};
