#include "Backup.h"

#include "CatalogueStore.h"
#include "DataFolder.h"
#include "Database.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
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

// A PostgreSQL database through pg_dump, in its custom format (pg_restore reads it). The
// password goes to pg_dump in its environment, never on its command line.
Result<void> dumpPostgres(const DatabaseUrl& url, const QString& file) {
    QProcess dump;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!url.password.isEmpty()) environment.insert(QStringLiteral("PGPASSWORD"), url.password);
    dump.setProcessEnvironment(environment);
    dump.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    dump.start(
        QStringLiteral("pg_dump"),
        {QStringLiteral("--format=custom"), QStringLiteral("--no-password"),
         QStringLiteral("--file=") + file, QStringLiteral("--dbname=") + url.urlWithoutPassword()});
    if (!dump.waitForStarted())
        return Failure{QStringLiteral("无法运行 pg_dump（Debian 软件包 postgresql-client）")};
    dump.waitForFinished(-1);
    if (dump.exitStatus() != QProcess::NormalExit || dump.exitCode() != 0)
        return Failure{QStringLiteral("pg_dump 未能导出数据库 %1").arg(url.displayText())};
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    return {};
}

}  // namespace

QString postgresDumpPath(const QString& out) {
    return out + QStringLiteral("/scribora-service.pgdump");
}

Result<void> backupDataFolder(const DataFolder& folder, const Database& database,
                              const CatalogueStore& catalogue, const QString& out) {
    if (QFileInfo::exists(out)) return Failure{QStringLiteral("备份目标已存在：%1").arg(out)};
    if (!QDir().mkpath(out) ||
        !QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return Failure{QStringLiteral("无法创建备份文件夹：%1").arg(out)};
    const DataFolder copy(out);
    if (database.isPostgres()) {
        const Result<void> dumped = dumpPostgres(database.url(), postgresDumpPath(out));
        if (!dumped.ok()) return dumped;
    } else {
        QSqlQuery q(database.connection());
        q.prepare(QStringLiteral("VACUUM INTO ?"));
        q.addBindValue(copy.databasePath());
        if (!q.exec())
            return Failure{QStringLiteral("无法复制数据库：%1").arg(q.lastError().text())};
        QFile::setPermissions(copy.databasePath(), QFile::ReadOwner | QFile::WriteOwner);
    }
    // Font files are in the database, but for those of fonts listed before, until the
    // service has moved them in.
    for (const FontEntry& font : catalogue.fonts()) {
        if (font.size >= 0 || QDir::isAbsolutePath(font.path)) continue;
        const QString path = resolveInside(folder.fontsDir(), font.path);
        if (path.isEmpty()) continue;
        const QString target = copy.fontsDir() + u'/' + font.path;
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(path, target))
            return Failure{QStringLiteral("无法复制字体文件到 %1").arg(copy.fontsDir())};
    }
    // Revisions appear by renaming whole folders, so each template folder is whole; folders
    // still being written (hidden) are not part of any revision.
    const QDir templates(folder.templatesDir());
    for (const QString& uid : templates.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!isTemplateUid(uid)) continue;
        if (!copyTree(templates.filePath(uid), copy.templateDir(uid)))
            return Failure{QStringLiteral("无法复制模板页面：%1").arg(uid)};
    }
    return {};
}
