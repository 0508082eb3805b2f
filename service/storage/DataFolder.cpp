/*
 * Builds the paths of the data folder, readies it for use and settles what an interrupted swap of
 * template pages left behind. Its paths hang off one absolute root; prepare makes only the root
 * and the templates folder. Of the free functions, writeWholeFile reports errors up to the close,
 * resolveInside asks the file system where a name leads, and isTemplateUid looks only at the text.
 */
#include "DataFolder.h"

#include "ErrorCodes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

// Absolute, so a later change of the working directory moves nothing.
DataFolder::DataFolder(const QString& root) : m_root(QDir(root).absolutePath()) {}

Result<void> DataFolder::prepare() const {
    for (const QString& dir : {m_root, templatesDir()}) {
        if (!QDir().mkpath(dir)) return Failure{QStringLiteral("无法创建数据文件夹：%1").arg(dir)};
    }
    // The folder holds password hashes (and the demo account's password file): owner only.
    if (!QFile::setPermissions(m_root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return Failure{QStringLiteral("无法把数据文件夹设为仅所有者可访问：%1").arg(m_root)};
    return {};
}

void DataFolder::recoverInterruptedWrites() const {
    // .retired-<uid>-<suffix>: the previous revision's pages, set aside during a swap.
    // .staging-<uid>-<suffix>: a revision still being written.
    const QDir templates(templatesDir());
    // The uid itself contains hyphens, so its fixed length of 36 is what separates it from the
    // suffix.
    static const QRegularExpression retired(
        QStringLiteral("^\\.retired-([0-9a-f-]{36})-[0-9A-Za-z]+$"));
    const QFileInfoList entries =
        templates.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (const auto m = retired.match(name); m.hasMatch()) {
            const QString target = templateDir(m.captured(1));
            // No folder under the uid means the swap stopped after the old pages were set aside.
            // If one is there, the old pages are no longer needed.
            if (!QFileInfo::exists(target) && QDir().rename(entry.filePath(), target)) continue;
            QDir(entry.filePath()).removeRecursively();
        } else if (name.startsWith(QLatin1String(".staging-"))) {
            QDir(entry.filePath()).removeRecursively();
        }
    }
}

QString DataFolder::databasePath() const {
    return m_root + QStringLiteral("/scribora-service.sqlite");
}
QString DataFolder::fontsDir() const {
    return m_root + QStringLiteral("/fonts");
}
QString DataFolder::fontCacheDir() const {
    return m_root + QStringLiteral("/font-cache");
}
QString DataFolder::templatesDir() const {
    return m_root + QStringLiteral("/templates");
}
QString DataFolder::templateDir(const QString& uid) const {
    return templatesDir() + u'/' + uid;
}

Result<void> writeWholeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    // Buffered writes only fail at flush or close, so each step is checked.
    const bool written = f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                         f.write(data) == data.size() && f.flush();
    if (written) {
        f.close();
        if (f.error() == QFileDevice::NoError) return {};
    }
    if (f.error() == QFileDevice::ResourceError)
        return Failure{QStringLiteral("服务器存储空间不足"), wire::ErrorCode::StorageFull};
    return Failure{QStringLiteral("无法写入文件：%1（%2）").arg(path, f.errorString())};
}

QString resolveInside(const QString& folder, const QString& name) {
    if (name.isEmpty() || name.contains(QChar(0))) return {};
    const QString base = QFileInfo(folder).canonicalFilePath();
    if (base.isEmpty()) return {};
    // filePath leaves an absolute name as it is, and canonicalFilePath resolves links and "..", so
    // the check below sees the real place.
    const QString target = QFileInfo(QDir(base).filePath(name)).canonicalFilePath();
    // The slash matters: with base /data/fonts, /data/fonts-old/a.ttf would pass a bare prefix
    // test.
    if (target.isEmpty() || !target.startsWith(base + u'/')) return {};
    return target;
}

bool isTemplateUid(const QString& uid) {
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return pattern.match(uid).hasMatch();
}
