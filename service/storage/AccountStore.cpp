/*
 * Reads and changes the rows of the users table, turning them into Account values and back. Lists
 * of names are kept as JSON text in single columns, and kColumns fixes the column order for both
 * directions. Changing a password or removing a user also deletes that user's sessions, through
 * one helper that runs inside the caller's transaction. Nothing of such a change counts until the
 * caller's commit() succeeds.
 */
#include "AccountStore.h"

#include "Database.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QVariant>

namespace {

// An empty list becomes "[]", so these columns get a text even when there is nothing to keep.
QString listText(const QStringList& list) {
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact));
}

// Lenient on reading: text that is not a JSON array gives an empty list, and items that are not
// strings are dropped, so ["a", 1] gives just "a".
QStringList textList(const QString& text) {
    QStringList out;
    for (const QJsonValue& v : QJsonDocument::fromJson(text.toUtf8()).array())
        if (v.isString()) out.append(v.toString());
    return out;
}

// Reads by position, so q must have selected kColumns in its order. Without withHash the account's
// passwordHash stays empty.
Account fromRow(const QSqlQuery& q, bool withHash) {
    Account a;
    a.uid = q.value(0).toString();
    a.name = q.value(1).toString();
    a.title = q.value(2).toString();
    a.dept = q.value(3).toString();
    a.roleGuid = q.value(4).toString();
    a.funcMenus = textList(q.value(5).toString());
    a.fontNames = textList(q.value(6).toString());
    a.recentFonts = textList(q.value(7).toString());
    if (withHash) a.passwordHash = q.value(8).toString().toLatin1();
    return a;
}

// SQLite stores a null QString as NULL; the columns hold texts.
QString notNull(const QString& s) {
    return s.isNull() ? QStringLiteral("") : s;
}

// The order is a contract: fromRow() reads these as columns 0 to 8 and add() binds them in the
// same sequence. A new column needs a change in all three, and one more placeholder in add().
const char* const kColumns =
    "uid, name, title, dept, role_guid, func_menus, font_names, recent_fonts, password_hash";

}  // namespace

// Three outcomes: a failure when the query cannot run, an empty optional when no such user exists,
// or the account with its password hash.
Result<std::optional<Account>> AccountStore::lookup(const QString& uid) const {
    const auto statement = m_db.prepared(
        QStringLiteral("SELECT %1 FROM users WHERE uid = ?").arg(QLatin1String(kColumns)));
    QSqlQuery& q = *statement;
    q.addBindValue(uid);
    if (!Database::run(q)) return Failure{QStringLiteral("无法读取用户“%1”").arg(uid)};
    if (!q.next()) return std::optional<Account>();
    return std::optional<Account>(fromRow(q, true));
}

// Folds a failed read into "no such user". Code that must tell the two apart calls lookup().
std::optional<Account> AccountStore::find(const QString& uid) const {
    Result<std::optional<Account>> found = lookup(uid);
    return found.ok() ? *std::move(found) : std::nullopt;
}

QList<Account> AccountStore::list() const {
    QList<Account> out;
    QSqlQuery q(m_db.connection());
    q.prepare(QStringLiteral("SELECT %1 FROM users ORDER BY uid").arg(QLatin1String(kColumns)));
    // A failed query gives an empty list, just as a table without users does.
    if (!Database::run(q)) return out;
    while (q.next()) out.append(fromRow(q, false));
    return out;
}

Result<void> AccountStore::add(const Account& a) {
    // Gives a duplicate its own message. A failed read also passes here, and then the result of
    // the insert decides.
    if (find(a.uid)) return Failure{QStringLiteral("用户“%1”已存在").arg(a.uid)};
    QSqlQuery q(m_db.connection());
    // Ten placeholders: the nine of kColumns and created_at, bound below in that order.
    q.prepare(QStringLiteral("INSERT INTO users (%1, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
                             "?, ?)")
                  .arg(QLatin1String(kColumns)));
    q.addBindValue(notNull(a.uid));
    q.addBindValue(notNull(a.name));
    q.addBindValue(notNull(a.title));
    q.addBindValue(notNull(a.dept));
    q.addBindValue(notNull(a.roleGuid));
    q.addBindValue(listText(a.funcMenus));
    q.addBindValue(listText(a.fontNames));
    q.addBindValue(listText(a.recentFonts));
    q.addBindValue(QString::fromLatin1(a.passwordHash));
    q.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    if (!Database::run(q)) return Failure{QStringLiteral("无法保存用户“%1”").arg(a.uid)};
    return {};
}

namespace {

// Runs a statement that must change the user's row, then ends every session of the user, in
// one transaction: whoever knew the old password, or held a cookie of a removed user, is out
// at once, in every process.
Result<void> changeUserAndEndSessions(Database& db, QSqlQuery& change, const QString& uid) {
    const Failure missing{QStringLiteral("用户“%1”不存在").arg(uid)};
    // Exactly one row must change. An unknown uid matches none and ends here, before any session
    // is touched.
    if (!Database::run(change) || change.numRowsAffected() != 1) return missing;
    QSqlQuery end(db.connection());
    // A user with no open sessions is no failure: only whether the statement ran is checked, not
    // how many rows went.
    end.prepare(QStringLiteral("DELETE FROM sessions WHERE uid = ?"));
    end.addBindValue(uid);
    if (!Database::run(end)) return Failure{QStringLiteral("无法结束用户“%1”的会话").arg(uid)};
    return {};
}

}  // namespace

Result<void> AccountStore::setPasswordHash(const QString& uid, const QByteArray& hash) {
    // Opened before the first statement, so that the new hash and the end of the old sessions take
    // effect together; each early return below leaves before commit().
    Transaction transaction(m_db);
    QSqlQuery q(m_db.connection());
    q.prepare(QStringLiteral("UPDATE users SET password_hash = ? WHERE uid = ?"));
    q.addBindValue(QString::fromLatin1(hash));
    q.addBindValue(uid);
    const Result<void> changed = changeUserAndEndSessions(m_db, q, uid);
    if (!changed.ok()) return changed;
    if (!transaction.commit()) return Failure{QStringLiteral("无法保存用户“%1”").arg(uid)};
    return {};
}

Result<void> AccountStore::remove(const QString& uid) {
    Transaction transaction(m_db);
    QSqlQuery q(m_db.connection());
    q.prepare(QStringLiteral("DELETE FROM users WHERE uid = ?"));
    q.addBindValue(uid);
    const Result<void> changed = changeUserAndEndSessions(m_db, q, uid);
    if (!changed.ok()) return changed;
    // The links the user handed out go too; a later user of the same id does not revive them.
    QSqlQuery links(m_db.connection());
    // The templates themselves stay, with their owner unchanged. This runs before commit(), so the
    // user is not removed unless the links are withdrawn too; having no templates is no failure.
    links.prepare(QStringLiteral("UPDATE templates SET link_key = '' WHERE owner = ?"));
    links.addBindValue(uid);
    if (!Database::run(links))
        return Failure{QStringLiteral("无法停用用户“%1”的模板链接").arg(uid)};
    if (!transaction.commit()) return Failure{QStringLiteral("无法保存用户“%1”").arg(uid)};
    return {};
}
