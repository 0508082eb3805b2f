/*
 * Keeps the revisions of templates, each row pointing to its text by hash. keepTemplateRevision()
 * works out the revision's id, looks for a row that has it, and then returns it, refuses it, or
 * inserts the text and the revision. The migration step puts each template that has a text through
 * the same function and stores the id in the template's row. Nothing here begins or commits a
 * transaction.
 */
#include "TemplateRevisionRows.h"

#include "ErrorCodes.h"
#include "layout/CharacterTable.h"
#include "layout/TemplateRevision.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// The code ServerFault sets a failing database apart from a refused record: the migration stops on
// the one and goes on after the other. Call it before q runs anything else, as it reads q's last
// error.
Failure databaseFailure(const QSqlQuery& q) {
    return Failure{QStringLiteral("数据库错误：%1").arg(q.lastError().text()),
                   wire::ErrorCode::ServerFault};
}

QString compactJson(const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

}  // namespace

// The exact bytes count: two texts that differ by one space get two keys, even if they give the
// same characters.
QString tableTextKey(const QString& text) {
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

Result<QString> keepTemplateRevision(QSqlDatabase& db, StatementRunner run, const QString& uid,
                                     const QJsonObject& record, int pageCount,
                                     const QString& tableText, const QString& madeAt) {
    const Result<QString> revision = templateRevision(record, tableText);
    if (!revision.ok()) return Failure{revision.error(), wire::ErrorCode::Refused};
    const QString textKey = tableTextKey(tableText);
    // The kept text is fetched along with its key, because the keys alone cannot show whether two
    // texts give the same characters.
    QSqlQuery q(db);
    q.prepare(
        QStringLiteral("SELECT r.params, r.text_sha256, x.text FROM template_revisions r"
                       " JOIN table_texts x ON x.sha256 = r.text_sha256"
                       " WHERE r.uid = ? AND r.revision = ?"));
    q.addBindValue(uid);
    q.addBindValue(*revision);
    if (!run(q)) return databaseFailure(q);
    if (q.next()) {
        // Another text that gives the same characters (it differs in white space only) makes
        // the same pages: the same revision.
        const bool same =
            QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object() == record &&
            (q.value(1).toString() == textKey ||
             tableCharacters(q.value(2).toString()) == tableCharacters(tableText));
        // Nothing is written in this case: the row keeps its first text, page count and time, even
        // if tableText differs from that text in white space.
        if (same) return *revision;
        return Failure{QStringLiteral("这次生成的模板与本模板早先的一个版本不同，版本号却同为 %1，"
                                      "打印出的纸张将无法区分；请稍改一项参数（如标题）后重新生成")
                           .arg(*revision),
                       wire::ErrorCode::Refused};
    }
    // The text goes in before the revision that points to it. Several revisions may share one
    // text, so a key that is already there is no error.
    q.prepare(QStringLiteral(
        "INSERT INTO table_texts (sha256, text) VALUES (?, ?) ON CONFLICT (sha256) DO NOTHING"));
    q.addBindValue(textKey);
    q.addBindValue(tableText);
    if (!run(q)) return databaseFailure(q);
    q.prepare(
        QStringLiteral("INSERT INTO template_revisions"
                       " (uid, revision, params, page_count, text_sha256, made_at)"
                       " VALUES (?, ?, ?, ?, ?, ?)"));
    q.addBindValue(uid);
    q.addBindValue(*revision);
    q.addBindValue(compactJson(record));
    q.addBindValue(pageCount);
    q.addBindValue(textKey);
    q.addBindValue(madeAt);
    if (!run(q)) return databaseFailure(q);
    return *revision;
}

Result<void> keepCurrentRevisionsOfTemplates(QSqlDatabase& db) {
    // One template at a time: texts can be megabytes each.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT uid FROM templates WHERE table_text <> ''")))
        return databaseFailure(q);
    // The uids are gathered first because q is prepared anew inside the loop, which ends the
    // result it was stepping through.
    QStringList uids;
    while (q.next()) uids.append(q.value(0).toString());
    for (const QString& uid : uids) {
        q.prepare(QStringLiteral(
            "SELECT params, page_count, table_text, updated_ms FROM templates WHERE uid = ?"));
        q.addBindValue(uid);
        if (!q.exec() || !q.next()) return databaseFailure(q);
        const QJsonObject record = QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object();
        const int pageCount = q.value(1).toInt();
        const QString text = q.value(2).toString();
        // The time of the last change stands in for the time of making, in the format
        // TemplateStore::save() writes: 0 ms becomes 1970-01-01T00:00:00.000Z.
        const QString madeAt = QDateTime::fromMSecsSinceEpoch(q.value(3).toLongLong(), Qt::UTC)
                                   .toString(Qt::ISODateWithMs);
        // The lambda captures nothing, so it converts to the plain function pointer that
        // StatementRunner is.
        const Result<QString> revision = keepTemplateRevision(
            db, [](QSqlQuery& statement) { return statement.exec(); }, uid, record, pageCount, text,
            madeAt);
        if (!revision.ok()) {
            // A database failure ends the whole step, while a refused record costs just its own
            // template the revision.
            if (revision.errorCode() == wire::ErrorCode::ServerFault)
                return Failure{revision.error()};
            // A record that does not read never rendered either; it stays as it was.
            qWarning("scribora-service: template %s keeps no revision: %s", qPrintable(uid),
                     qPrintable(revision.error()));
            continue;
        }
        q.prepare(QStringLiteral("UPDATE templates SET revision = ? WHERE uid = ?"));
        q.addBindValue(*revision);
        q.addBindValue(uid);
        if (!q.exec()) return databaseFailure(q);
    }
    return {};
}
