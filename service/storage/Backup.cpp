#include "Backup.h"

#include "server/ServiceContext.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Copies the files below from into to, folders made as needed.
bool copyTree(const QString& from, const QString& to) {
    if (!QFileInfo(from).isDir()) return true;
    QDirIterator it(from, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(path, target))
            return false;
    }
    return true;
}

}  // namespace

Result<void> backupDataFolder(ServiceContext& context, const QString& out) {
    if (QFileInfo::exists(out)) return Failure{QStringLiteral("备份目标已存在：%1").arg(out)};
    if (!QDir().mkpath(out) ||
        !QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return Failure{QStringLiteral("无法创建备份文件夹：%1").arg(out)};
    const DataFolder copy(out);
    QSqlQuery q(context.database().connection());
    q.prepare(QStringLiteral("VACUUM INTO ?"));
    q.addBindValue(copy.databasePath());
    if (!q.exec()) return Failure{QStringLiteral("无法复制数据库：%1").arg(q.lastError().text())};
    QFile::setPermissions(copy.databasePath(), QFile::ReadOwner | QFile::WriteOwner);
    if (!copyTree(context.folder().fontsDir(), copy.fontsDir()))
        return Failure{QStringLiteral("无法复制字体文件到 %1").arg(copy.fontsDir())};
    // Revisions appear by renaming whole folders, so each template folder is whole; folders
    // still being written (hidden) are not part of any revision.
    const QDir templates(context.folder().templatesDir());
    for (const QString& uid : templates.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!isTemplateUid(uid)) continue;
        if (!copyTree(templates.filePath(uid), copy.templateDir(uid)))
            return Failure{QStringLiteral("无法复制模板页面：%1").arg(uid)};
    }
    return {};
}
