#include "TemplateStore.h"

#include "ErrorCodes.h"

#include "Database.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QVariant>

namespace {

StoredTemplate fromRow(const QSqlQuery& q) {
    StoredTemplate t;
    t.uid = q.value(0).toString();
    t.params = QJsonDocument::fromJson(q.value(1).toString().toUtf8()).object();
    t.pageCount = q.value(2).toInt();
    t.owner = q.value(3).toString();
    t.linkKey = q.value(4).toString();
    return t;
}

}  // namespace

QList<StoredTemplate> TemplateStore::list() const {
    QList<StoredTemplate> out;
    const auto statement = m_db.prepared(QStringLiteral(
        "SELECT uid, params, page_count, owner, link_key FROM templates ORDER BY sequence DESC"));
    QSqlQuery& q = *statement;
    if (!Database::run(q)) return out;
    while (q.next()) out.append(fromRow(q));
    return out;
}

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
    if (!isTemplateLinkKey(key)) return std::nullopt;
    const auto statement = m_db.prepared(QStringLiteral(
        "SELECT uid, params, page_count, owner, link_key FROM templates WHERE link_key = ?"));
    QSqlQuery& q = *statement;
    q.addBindValue(key);
    if (!Database::run(q) || !q.next()) return std::nullopt;
    return fromRow(q);
}

std::optional<StoredTemplate> TemplateStore::find(const QString& uid) const {
    const auto statement = m_db.prepared(QStringLiteral(
        "SELECT uid, params, page_count, owner, link_key FROM templates WHERE uid = ?"));
    QSqlQuery& q = *statement;
    q.addBindValue(uid);
    if (!Database::run(q) || !q.next()) return std::nullopt;
    return fromRow(q);
}

Result<void> TemplateStore::save(const StoredTemplate& t) {
    const auto failed = [&t]() -> Result<void> {
        if (Database::lastFailureWasFullDisk())
            return Failure{QStringLiteral("服务器存储空间不足"), wire::ErrorCode::StorageFull};
        return Failure{QStringLiteral("无法保存模板“%1”").arg(t.uid), wire::ErrorCode::ServerFault};
    };
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    Transaction transaction(m_db);
    QSqlQuery q(m_db.connection());
    q.prepare(
        QStringLiteral("INSERT INTO template_revisions (uid, params, page_count, replaced_at)"
                       " SELECT uid, params, page_count, ? FROM templates WHERE uid = ?"));
    q.addBindValue(now);
    q.addBindValue(t.uid);
    if (!Database::run(q)) return failed();
    const bool exists = q.numRowsAffected() > 0;
    q.prepare(QStringLiteral("SELECT COALESCE(MAX(sequence), 0) + 1 FROM templates"));
    if (!Database::run(q) || !q.next()) return failed();
    const qint64 sequence = q.value(0).toLongLong();
    q.prepare(exists ? QStringLiteral("UPDATE templates SET params = ?, page_count = ?,"
                                      " table_text = ?, updated_ms = ?, sequence = ? WHERE uid = ?")
                     : QStringLiteral("INSERT INTO templates (params, page_count, table_text,"
                                      " updated_ms, sequence, uid, created_at, owner, link_key)"
                                      " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    q.addBindValue(QString::fromUtf8(QJsonDocument(t.params).toJson(QJsonDocument::Compact)));
    q.addBindValue(t.pageCount);
    q.addBindValue(t.tableText.isNull() ? QStringLiteral("") : t.tableText);
    q.addBindValue(QDateTime::currentMSecsSinceEpoch());
    q.addBindValue(sequence);
    q.addBindValue(t.uid);
    if (!exists) {
        q.addBindValue(now);
        q.addBindValue(t.owner.isNull() ? QStringLiteral("") : t.owner);  // NULL is no owner text
        q.addBindValue(t.linkKey.isEmpty() ? newTemplateLinkKey() : t.linkKey);
    }
    if (!Database::run(q)) return failed();
    if (exists && !m_db.pruneRevisions("template_revisions", "uid", t.uid)) return failed();
    if (!transaction.commit()) return failed();
    return {};
}

std::optional<QString> TemplateStore::tableText(const QString& uid) const {
    const auto statement =
        m_db.prepared(QStringLiteral("SELECT table_text FROM templates WHERE uid = ?"));
    QSqlQuery& q = *statement;
    q.addBindValue(uid);
    if (!Database::run(q) || !q.next()) return std::nullopt;
    return q.value(0).toString();
}

int TemplateStore::revisionCount(const QString& uid) const {
    QSqlQuery q(m_db.connection());
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM template_revisions WHERE uid = ?"));
    q.addBindValue(uid);
    if (!Database::run(q) || !q.next()) return 0;
    return q.value(0).toInt();
}

qint64 TemplateStore::countOwnedBy(const QString& owner) const {
    QSqlQuery q(m_db.connection());
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM templates WHERE owner = ?"));
    q.addBindValue(owner);
    if (!Database::run(q) || !q.next()) return 0;
    return q.value(0).toLongLong();
}
