/*
 * Builds the whole text in memory, then saves it in one go and hands a failure back as a message
 * with path and reason.
 */
#include "RetakeFile.h"

#include <QFileInfo>
#include <QSaveFile>

QString retakeFileText(const QList<char32_t>& characters) {
    QString text;
    for (char32_t c : characters) {
        text += QString::fromUcs4(&c, 1);
        text += u'\n';
    }
    return text;
}

Result<void> writeRetakeFile(const QString& path, const QList<char32_t>& characters) {
    QSaveFile file(path);
    const QByteArray bytes = retakeFileText(characters).toUtf8();
    // Stops at the first step that fails; without the commit, a file already at path stays as it
    // was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return Failure{QStringLiteral("无法写入补写字表 %1：%2")
                           .arg(QFileInfo(path).filePath(), file.errorString())};
    return {};
}
