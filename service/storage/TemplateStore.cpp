/*
 * Reads and writes the templates table and reads the revisions kept beside it. Most lookups turn a
 * row into a StoredTemplate through fromRow(), without the table's text, which tableText() and
 * atRevision() fetch by joining the revision to its text. save() does its work in one transaction
 * and leaves the keeping of revisions to keepTemplateRevision(). The readers report a database
 * failure as they report finding nothing: an empty list, no value or 0.
 */
#include "TemplateStore.h"

#include "ErrorCodes.h"

#include "Database.h"
#include "TemplateRevisionRows.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Reads by position, so each query that ends here must select uid, params, page_count, owner,
// link_key and revision in this order. Params that are not a JSON object come out as an empty one.
// tableText stays empty.
StoredTemplate fromRow(const QSqlQuery& q) {
    StoredTemplate t;
    t.uid = q.value(0).toString();
    t.params = QJsonDocument::fromJson(q.value(1).toString().toUtf8()).object();
    t.pageCount = q.value(2).toInt();
    t.owner = q.value(3).toString();
    t.linkKey = q.value(4).toString();
    t.revision = q.value(5).toString();
    return t;
}

}  // namespace

QList<StoredTemplate> TemplateStore::list() const {
    QList<StoredTemplate> out;
    const auto statement =
        m_db.prepared(QStringLiteral("SELECT uid, params, page_count, owner, link_key, revision "
                                     "FROM templates ORDER BY sequence DESC"));
    QSqlQuery& q = *statement;
    if (!Database::run(q)) return out;
    while (q.next()) out.append(fromRow(q));
    return out;
}

// Four words of 32 bits are 16 bytes, so 32 lowercase hex digits, the form isTemplateLinkKey()
// accepts.
QString newTemplateLinkKey() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

bool isTemplateLinkKey(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{32}$"));
    return pattern.match(text).hasMatch();
}

std::optional<StoredTemplate> TemplateStore::findByLinkKey(const QString& key) const {
    // Besides sparing a query, this keeps an empty key from matching the templates whose link is
    // withdrawn, as those have an empty link_key.
    if (!isTemplateLinkKey(key)) return std::nullopt;
    // A removed owner's links go with the owner, in every process at once.
    const auto statement = m_db.prepared(
        QStringLiteral("SELECT t.uid, t.params, t.page_count, t.owner, t.link_key, t.revision"
                       " FROM templates t LEFT JOIN users u ON u.uid = t.owner"
                       " WHERE t.link_key = ? AND (t.owner = '' OR u.uid IS NOT NULL)"));
    // An owner without a row in users leaves u.uid NULL, which drops the template. A template
    // without an owner has no such row either, so the query lets it through by its empty owner.
    QSqlQuery& q = *statement;
    q.addBindValue(key);
    if (!Database::run(q) || !q.next()) return std::nullopt;
    return fromRow(q);
}

// The key is stored as given, without a check of its form; findByLinkKey() would not find one of
// another form. An unknown uid changes no row and so gives false.
bool TemplateStore::replaceLinkKey(const QString& uid, const QString& key) {
    QSqlQuery q(m_db.connection());
    q.prepare(QStringLiteral("UPDATE templates SET link_key = ? WHERE uid = ?"));
    q.addBindValue(key.isNull() ? QStringLiteral("") : key);  // NULL is no key text
    q.addBindValue(uid);
    return Database::run(q) && q.numRowsAffected() == 1;
}

QStringList TemplateStore::fontNamesOf(const QString& uid) const {
    QStringList names;
    QSqlQuery q(m_db.connection());
    // UNION drops rows whose params are identical, such as the current record and its own
    // revision.
    q.prepare(
        QStringLiteral("SELECT params FROM templates WHERE uid = ?"
                       " UNION SELECT params FROM template_revisions WHERE uid = ?"));
    q.addBindValue(uid);
    q.addBindValue(uid);
    if (!Database::run(q)) return names;
    while (q.next()) {
        const QString name = QJsonDocument::fromJson(q.value(0).toString().toUtf8())
                                 .object()
                                 .value(QLatin1String("TipFontName"))
                                 .toString();
        // Records that differ elsewhere can still name the same font, so names are compared once
        // more.
        if (!name.isEmpty() && !names.contains(name)) names.append(name);
    }
    return names;
}

std::optional<StoredTemplate> TemplateStore::find(const QString& uid) const {
    const auto statement = m_db.prepared(QStringLiteral(
        "SELECT uid, params, page_count, owner, link_key, revision FROM templates WHERE uid = ?"));
    QSqlQuery& q = *statement;
    q.addBindValue(uid);
    if (!Database::run(q) || !q.next()) return std::nullopt;
    return fromRow(q);
}

// Each early return leaves before commit(), so the new revision and the template's row are
// committed together or not at all.
Result<QString> TemplateStore::save(const StoredTemplate& t) {
    // Call it right after the statement that failed: it asks the Database about its last failure
    // to tell a full disk from other faults.
    const auto failed = [&t]() -> Result<QString> {
        if (Database::lastFailureWasFullDisk())
            return Failure{QStringLiteral("服务器存储空间不足"), wire::ErrorCode::StorageFull};
        return Failure{QStringLiteral("无法保存模板“%1”").arg(t.uid), wire::ErrorCode::ServerFault};
    };
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    Transaction transaction(m_db);
    QSqlDatabase db = m_db.connection();
    QSqlQuery q(db);
    // A write first, so that SQLite takes its write lock at once: a transaction that has only
    // read cannot write once another instance has.
    q.prepare(QStringLiteral("UPDATE templates SET updated_ms = ? WHERE uid = ?"));
    q.addBindValue(QDateTime::currentMSecsSinceEpoch());
    q.addBindValue(t.uid);
    if (!Database::run(q)) return failed();
    // The update doubles as the test for an existing template: no row changed means the uid is new
    // and the INSERT below is used.
    const bool exists = q.numRowsAffected() > 0;
    QString revision;
    if (!t.tableText.isEmpty()) {
        const Result<QString> kept = keepTemplateRevision(db, &Database::run, t.uid, t.params,
                                                          t.pageCount, t.tableText, now);
        // A refusal goes to the caller with its own reason, while a database fault is replaced by
        // the general message, which leaves out the database's words.
        if (!kept.ok()) return kept.errorCode() == wire::ErrorCode::ServerFault ? failed() : kept;
        revision = *kept;
    }
    // A saved template gets the highest number and so comes first in list(), whether it is new or
    // not. With 7 as the highest it gets 8; in an empty table it gets 1.
    q.prepare(QStringLiteral("SELECT COALESCE(MAX(sequence), 0) + 1 FROM templates"));
    if (!Database::run(q) || !q.next()) return failed();
    const qint64 sequence = q.value(0).toLongLong();
    // Both statements take the same six values first, in the same order and with uid as the sixth,
    // so they share the binds below. Change the order in both or in neither.
    q.prepare(exists ? QStringLiteral("UPDATE templates SET params = ?, page_count = ?,"
                                      " revision = ?, updated_ms = ?, sequence = ? WHERE uid = ?")
                     : QStringLiteral("INSERT INTO templates (params, page_count, revision,"
                                      " updated_ms, sequence, uid, created_at, owner, link_key)"
                                      " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    q.addBindValue(QString::fromUtf8(QJsonDocument(t.params).toJson(QJsonDocument::Compact)));
    q.addBindValue(t.pageCount);
    // A save without a text sets the current revision to empty; revisions kept earlier stay in
    // their table.
    q.addBindValue(revision.isNull() ? QStringLiteral("") : revision);
    q.addBindValue(QDateTime::currentMSecsSinceEpoch());
    q.addBindValue(sequence);
    q.addBindValue(t.uid);
    // An existing template keeps its created_at, owner and link_key: the UPDATE does not name
    // them, and what t holds for them is ignored.
    if (!exists) {
        q.addBindValue(now);
        q.addBindValue(t.owner.isNull() ? QStringLiteral("") : t.owner);  // NULL is no owner text
        q.addBindValue(t.linkKey.isEmpty() ? newTemplateLinkKey() : t.linkKey);
    }
    if (!Database::run(q)) return failed();
    if (!transaction.commit()) return failed();
    return revision;
}

// The LEFT JOINs keep the template's row when no revision matches, and COALESCE turns the missing
// text into an empty one. No row at all means that the uid is unknown.
std::optional<QString> TemplateStore::tableText(const QString& uid) const {
    const auto statement = m_db.prepared(QStringLiteral(
        "SELECT COALESCE(x.text, '') FROM templates t"
        " LEFT JOIN template_revisions r ON r.uid = t.uid AND r.revision = t.revision"
        " LEFT JOIN table_texts x ON x.sha256 = r.text_sha256 WHERE t.uid = ?"));
    QSqlQuery& q = *statement;
    q.addBindValue(uid);
    if (!Database::run(q) || !q.next()) return std::nullopt;
    return q.value(0).toString();
}

// Making an old revision again adds no row, so it keeps its place here even when it is the current
// one.
QList<KeptRevision> TemplateStore::revisions(const QString& uid) const {
    QList<KeptRevision> out;
    const auto statement =
        m_db.prepared(QStringLiteral("SELECT revision, page_count, made_at FROM template_revisions"
                                     " WHERE uid = ? ORDER BY id DESC"));
    QSqlQuery& q = *statement;
    q.addBindValue(uid);
    if (!Database::run(q)) return out;
    while (q.next())
        out.append(KeptRevision{q.value(0).toString(), q.value(1).toInt(),
                                QDateTime::fromString(q.value(2).toString(), Qt::ISODateWithMs)});
    return out;
}

std::optional<StoredTemplate> TemplateStore::atRevision(const QString& uid,
                                                        const QString& revision) const {
    const auto statement = m_db.prepared(QStringLiteral(
        "SELECT t.uid, r.params, r.page_count, t.owner, t.link_key, r.revision, x.text"
        " FROM template_revisions r JOIN templates t ON t.uid = r.uid"
        " JOIN table_texts x ON x.sha256 = r.text_sha256 WHERE r.uid = ? AND r.revision = ?"));
    // The first six columns follow fromRow(), with params, page count and revision taken from the
    // kept row instead of the template's; the text comes seventh, at index 6.
    QSqlQuery& q = *statement;
    q.addBindValue(uid);
    q.addBindValue(revision);
    if (!Database::run(q) || !q.next()) return std::nullopt;
    StoredTemplate t = fromRow(q);
    t.tableText = q.value(6).toString();
    return t;
}

int TemplateStore::revisionCount(const QString& uid) const {
    QSqlQuery q(m_db.connection());
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM template_revisions WHERE uid = ?"));
    q.addBindValue(uid);
    if (!Database::run(q) || !q.next()) return 0;
    return q.value(0).toInt();
}

// An empty owner counts the templates that have none, while a null one is bound as NULL and
// matches no row.
qint64 TemplateStore::countOwnedBy(const QString& owner) const {
    QSqlQuery q(m_db.connection());
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM templates WHERE owner = ?"));
    q.addBindValue(owner);
    if (!Database::run(q) || !q.next()) return 0;
    return q.value(0).toLongLong();
}
