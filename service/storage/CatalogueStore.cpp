/*
 * Keeps fonts and character tables in the shared Database and reads them back. A font is a row in
 * fonts plus numbered pieces in font_chunks, tied by file name; addFont and storeFontFile both
 * write the pieces through writeFontFile. A table is one row holding its text, and replacing it
 * first copies the old row to char_table_revisions. Reads turn a failed query into an empty or
 * missing result; writes return a Failure, and leaving them early rolls their transaction back.
 */
#include "CatalogueStore.h"

#include "Database.h"
#include "ErrorCodes.h"

#include <QDateTime>
#include <QIODevice>
#include <QSqlQuery>
#include <QVariant>

namespace {

QString now() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// fontFromRow reads these columns by position, so the two must change together.
const char* const kFontColumns = "SELECT name, file_name, size, path FROM fonts";

FontEntry fontFromRow(const QSqlQuery& q) {
    return FontEntry{q.value(0).toString(), q.value(1).toString(), q.value(2).toLongLong(),
                     q.value(3).toString()};
}

}  // namespace

QList<FontEntry> CatalogueStore::fonts() const {
    QList<FontEntry> out;
    // PostgreSQL has no implicit rowid; the schema gives this table an identity column of that
    // name.
    const auto statement =
        m_db.prepared(QLatin1String(kFontColumns) + QStringLiteral(" ORDER BY rowid"));
    // The lease in statement must outlive q: letting go of it resets the query.
    QSqlQuery& q = *statement;
    if (!Database::run(q)) return out;
    while (q.next()) out.append(fontFromRow(q));
    return out;
}

std::optional<FontEntry> CatalogueStore::fontByName(const QString& name) const {
    const auto statement =
        m_db.prepared(QLatin1String(kFontColumns) + QStringLiteral(" WHERE name = ?"));
    QSqlQuery& q = *statement;
    q.addBindValue(name);
    if (!Database::run(q) || !q.next()) return std::nullopt;
    return fontFromRow(q);
}

std::optional<FontEntry> CatalogueStore::fontByFileName(const QString& fileName) const {
    const auto statement =
        m_db.prepared(QLatin1String(kFontColumns) + QStringLiteral(" WHERE file_name = ?"));
    QSqlQuery& q = *statement;
    q.addBindValue(fileName);
    if (!Database::run(q) || !q.next()) return std::nullopt;
    return fontFromRow(q);
}

Result<void> CatalogueStore::addFont(const QString& name, const QString& fileName,
                                     QIODevice& content) {
    // These two checks give a precise message. A font added by another instance just after them
    // still meets the unique name or file name in the table, and the insert ends in the general
    // failure.
    if (fontByName(name)) return Failure{QStringLiteral("字体“%1”已存在").arg(name)};
    if (fontByFileName(fileName))
        return Failure{QStringLiteral("字体文件名“%1”已被使用").arg(fileName)};
    const Failure failed{QStringLiteral("无法保存字体“%1”").arg(name)};
    Transaction transaction(m_db);
    QSqlQuery q(m_db.connection());
    // The row goes in before its pieces, with size at its default of -1, because writeFontFile
    // sets the size by updating this row.
    q.prepare(
        QStringLiteral("INSERT INTO fonts (name, file_name, path, added_at) VALUES (?, ?, '', ?)"));
    q.addBindValue(name);
    q.addBindValue(fileName);
    q.addBindValue(now());
    if (!Database::run(q)) return failed;
    // Database failures come back with an empty text and get the message naming the font; a read
    // error keeps its own.
    if (const Result<void> written = writeFontFile(fileName, content); !written.ok())
        return written.error().isEmpty() ? failed : written;
    if (!transaction.commit()) return failed;
    return {};
}

// The row keeps its old path; a size of 0 or more is what marks the file as moved in. A database
// failure has an empty text here.
Result<void> CatalogueStore::storeFontFile(const QString& fileName, QIODevice& content) {
    Transaction transaction(m_db);
    if (const Result<void> written = writeFontFile(fileName, content); !written.ok())
        return written;
    if (!transaction.commit()) return Failure{QString()};
    return {};
}

Result<void> CatalogueStore::writeFontFile(const QString& fileName, QIODevice& content) {
    QSqlQuery q(m_db.connection());
    // Pieces left by an earlier attempt that did not finish.
    q.prepare(QStringLiteral("DELETE FROM font_chunks WHERE file_name = ?"));
    q.addBindValue(fileName);
    if (!Database::run(q)) return Failure{QString()};
    q.prepare(QStringLiteral("INSERT INTO font_chunks (file_name, seq, data) VALUES (?, ?, ?)"));
    qint64 size = 0;
    // With 150000 bytes, passes 0 and 1 store 65536 each, pass 2 stores 18928, and pass 3 reads
    // nothing and ends the loop. Empty content stores no piece and gets size 0.
    for (qint64 seq = 0;; ++seq) {
        QByteArray piece(kFontChunkBytes, Qt::Uninitialized);
        qint64 filled = 0;
        // One read may return fewer bytes than asked for, so reading goes on until the piece is
        // full or read gives 0. A short piece in the middle would break the rule that piece n
        // starts at byte n * kFontChunkBytes.
        for (qint64 n = 1; n > 0 && filled < kFontChunkBytes; filled += n) {
            n = content.read(piece.data() + filled, kFontChunkBytes - filled);
            if (n < 0)
                return Failure{QStringLiteral("无法读取字体文件：%1").arg(content.errorString())};
        }
        if (filled == 0) break;
        piece.truncate(filled);
        q.addBindValue(fileName);
        q.addBindValue(seq);
        q.addBindValue(piece);
        if (!Database::run(q)) return Failure{QString()};
        size += piece.size();
    }
    q.prepare(QStringLiteral("UPDATE fonts SET size = ? WHERE file_name = ?"));
    q.addBindValue(size);
    q.addBindValue(fileName);
    if (!Database::run(q)) return Failure{QString()};
    return {};
}

// Stored pieces are never empty, so an empty result means no such piece or a failed query.
QByteArray CatalogueStore::fontChunk(const QString& fileName, qint64 index) const {
    const auto statement = m_db.prepared(
        QStringLiteral("SELECT data FROM font_chunks WHERE file_name = ? AND seq = ?"));
    QSqlQuery& q = *statement;
    q.addBindValue(fileName);
    q.addBindValue(index);
    if (!Database::run(q) || !q.next()) return {};
    return q.value(0).toByteArray();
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
                                             const QString& uploader, Replace replace) {
    const Failure failed{QStringLiteral("无法保存字符表“%1”").arg(title)};
    // A null QString would be bound as SQL NULL, which the NOT NULL uploader column refuses and
    // which equals nothing in the condition below.
    const QString uploaderText = uploader.isNull() ? QStringLiteral("") : uploader;
    const bool ownOnly = replace == Replace::OwnOnly;
    Transaction transaction(m_db);
    QSqlQuery q(m_db.connection());
    // The earlier text, if the title exists and may be replaced. Conditions and all in one
    // statement: an upload of another instance in between cannot slip through.
    q.prepare(
        QStringLiteral(
            "INSERT INTO char_table_revisions (title, file_name, text, char_count, replaced_at)"
            " SELECT title, file_name, text, char_count, ? FROM char_tables WHERE title = ?") +
        (ownOnly ? QStringLiteral(" AND uploader = ?") : QString()));
    q.addBindValue(now());
    q.addBindValue(title);
    if (ownOnly) q.addBindValue(uploaderText);
    if (!Database::run(q)) return failed;
    // title is the primary key, so at most one row was copied. None copied means the title is new
    // or, with OwnOnly, has another uploader.
    const bool replaced = q.numRowsAffected() > 0;
    // An empty uploader still counts as a value in the optional, so a user is refused the
    // service's own tables too; only an unknown title goes on to the insert.
    if (!replaced && ownOnly && tableUploader(title))
        return Failure{QStringLiteral("字符表“%1”是别人的，不能覆盖").arg(title),
                       wire::ErrorCode::TitleTaken};
    // Both statements take title as their fifth value, so the bindings below serve either. Only
    // the insert has a sixth: a replacement leaves the first uploader in place.
    q.prepare(replaced ? QStringLiteral("UPDATE char_tables SET file_name = ?, text = ?,"
                                        " char_count = ?, updated_at = ? WHERE title = ?")
                       : QStringLiteral("INSERT INTO char_tables (file_name, text, char_count,"
                                        " updated_at, title, uploader) VALUES (?, ?, ?, ?, ?, ?)"));
    q.addBindValue(fileName);
    q.addBindValue(text);
    q.addBindValue(characterCount);
    q.addBindValue(now());
    q.addBindValue(title);
    if (!replaced) q.addBindValue(uploaderText);
    if (!Database::run(q)) return failed;
    if (replaced && !m_db.pruneRevisions("char_table_revisions", "title", title)) return failed;
    if (!transaction.commit()) return failed;
    return replaced ? TableChange::Replaced : TableChange::Added;
}

std::optional<QString> CatalogueStore::tableUploader(const QString& title) const {
    const auto statement =
        m_db.prepared(QStringLiteral("SELECT uploader FROM char_tables WHERE title = ?"));
    QSqlQuery& q = *statement;
    q.addBindValue(title);
    if (!Database::run(q) || !q.next()) return std::nullopt;
    return q.value(0).toString();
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
    // Counts bytes, not characters: “永” adds 3. SUM over no rows is NULL, hence the COALESCE for a
    // user without tables.
    q.prepare(QStringLiteral("SELECT COUNT(*), COALESCE(SUM(%1), 0) FROM char_tables"
                             " WHERE uploader = ?")
                  .arg(m_db.byteLengthOf("text")));
    q.addBindValue(uploader);
    if (!Database::run(q) || !q.next()) return {};
    return {q.value(0).toLongLong(), q.value(1).toLongLong()};
}
