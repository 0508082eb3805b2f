#include "CatalogueStore.h"

#include "Database.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

namespace {

QString now() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

FontEntry fontFromRow(const QSqlQuery& q) {
    return FontEntry{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
}

}  // namespace

QList<FontEntry> CatalogueStore::fonts() const {
    QList<FontEntry> out;
    const auto statement =
        m_db.prepared(QStringLiteral("SELECT name, file_name, path FROM fonts ORDER BY rowid"));
    QSqlQuery& q = *statement;
    if (!Database::run(q)) return out;
    while (q.next()) out.append(fontFromRow(q));
    return out;
}

std::optional<FontEntry> CatalogueStore::fontByName(const QString& name) const {
    const auto statement =
        m_db.prepared(QStringLiteral("SELECT name, file_name, path FROM fonts WHERE name = ?"));
    QSqlQuery& q = *statement;
    q.addBindValue(name);
    if (!Database::run(q) || !q.next()) return std::nullopt;
    return fontFromRow(q);
}

std::optional<FontEntry> CatalogueStore::fontByFileName(const QString& fileName) const {
    const auto statement = m_db.prepared(
        QStringLiteral("SELECT name, file_name, path FROM fonts WHERE file_name = ?"));
    QSqlQuery& q = *statement;
    q.addBindValue(fileName);
    if (!Database::run(q) || !q.next()) return std::nullopt;
    return fontFromRow(q);
}

Result<void> CatalogueStore::addFont(const FontEntry& font) {
    if (fontByName(font.name)) return Failure{QStringLiteral("字体“%1”已存在").arg(font.name)};
    if (fontByFileName(font.fileName))
        return Failure{QStringLiteral("字体文件名“%1”已被使用").arg(font.fileName)};
    QSqlQuery q(m_db.connection());
    q.prepare(
        QStringLiteral("INSERT INTO fonts (name, file_name, path, added_at) VALUES (?, ?, ?, ?)"));
    q.addBindValue(font.name);
    q.addBindValue(font.fileName);
    q.addBindValue(font.path);
    q.addBindValue(now());
    if (!Database::run(q)) return Failure{QStringLiteral("无法保存字体“%1”").arg(font.name)};
    return {};
}

QList<TableEntry> CatalogueStore::tables() const {
    QList<TableEntry> out;
    const auto statement = m_db.prepared(
        QStringLiteral("SELECT title, file_name, char_count FROM char_tables ORDER BY rowid"));
    QSqlQuery& q = *statement;
    if (!Database::run(q)) return out;
    while (q.next())
        out.append(
            TableEntry{q.value(0).toString(), q.value(1).toString(), q.value(2).toLongLong()});
    return out;
}

std::optional<QString> CatalogueStore::tableText(const QString& title) const {
    const auto statement =
        m_db.prepared(QStringLiteral("SELECT text FROM char_tables WHERE title = ?"));
    QSqlQuery& q = *statement;
    q.addBindValue(title);
    if (!Database::run(q) || !q.next()) return std::nullopt;
    return q.value(0).toString();
}

Result<TableChange> CatalogueStore::putTable(const QString& title, const QString& fileName,
                                             const QString& text, qint64 characterCount,
                                             const QString& uploader) {
    const Failure failed{QStringLiteral("无法保存字符表“%1”").arg(title)};
    Transaction transaction(m_db);
    QSqlQuery q(m_db.connection());
    q.prepare(QStringLiteral(
        "INSERT INTO char_table_revisions (title, file_name, text, char_count, replaced_at)"
        " SELECT title, file_name, text, char_count, ? FROM char_tables WHERE title = ?"));
    q.addBindValue(now());
    q.addBindValue(title);
    if (!Database::run(q)) return failed;
    const bool replaced = q.numRowsAffected() > 0;
    q.prepare(replaced ? QStringLiteral("UPDATE char_tables SET file_name = ?, text = ?,"
                                        " char_count = ?, updated_at = ? WHERE title = ?")
                       : QStringLiteral("INSERT INTO char_tables (file_name, text, char_count,"
                                        " updated_at, title, uploader) VALUES (?, ?, ?, ?, ?, ?)"));
    q.addBindValue(fileName);
    q.addBindValue(text);
    q.addBindValue(characterCount);
    q.addBindValue(now());
    q.addBindValue(title);
    if (!replaced) q.addBindValue(uploader.isNull() ? QStringLiteral("") : uploader);
    if (!Database::run(q)) return failed;
    if (replaced && !m_db.pruneRevisions("char_table_revisions", "title", title)) return failed;
    if (!transaction.commit()) return failed;
    return replaced ? TableChange::Replaced : TableChange::Added;
}

int CatalogueStore::tableRevisionCount(const QString& title) const {
    QSqlQuery q(m_db.connection());
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM char_table_revisions WHERE title = ?"));
    q.addBindValue(title);
    if (!Database::run(q) || !q.next()) return 0;
    return q.value(0).toInt();
}

CatalogueStore::Usage CatalogueStore::usageOf(const QString& uploader) const {
    QSqlQuery q(m_db.connection());
    q.prepare(QStringLiteral("SELECT COUNT(*), COALESCE(SUM(%1), 0) FROM char_tables"
                             " WHERE uploader = ?")
                  .arg(m_db.byteLengthOf("text")));
    q.addBindValue(uploader);
    if (!Database::run(q) || !q.next()) return {};
    return {q.value(0).toLongLong(), q.value(1).toLongLong()};
}
