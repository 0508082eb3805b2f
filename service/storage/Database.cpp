#include "Database.h"

#include <QAtomicInt>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

QAtomicInt connectionCounter;

// Numbered migrations, each applied once and in order; PRAGMA user_version holds how many
// have run. The first is the schema as it was before numbering began, written so that it also
// passes over a database that already has it.
const QList<QList<const char*>> kMigrations = {
    {
        "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS users ("
        " uid TEXT PRIMARY KEY, name TEXT NOT NULL, title TEXT NOT NULL, dept TEXT NOT NULL,"
        " role_guid TEXT NOT NULL, func_menus TEXT NOT NULL, font_names TEXT NOT NULL,"
        " recent_fonts TEXT NOT NULL, password_hash TEXT NOT NULL, created_at TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS fonts ("
        " name TEXT PRIMARY KEY, file_name TEXT NOT NULL UNIQUE, path TEXT NOT NULL,"
        " added_at TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS char_tables ("
        " title TEXT PRIMARY KEY, file_name TEXT NOT NULL, text TEXT NOT NULL,"
        " char_count INTEGER NOT NULL, updated_at TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS char_table_revisions ("
        " id INTEGER PRIMARY KEY, title TEXT NOT NULL, file_name TEXT NOT NULL, text TEXT NOT NULL,"
        " char_count INTEGER NOT NULL, replaced_at TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS templates ("
        " uid TEXT PRIMARY KEY, params TEXT NOT NULL, page_count INTEGER NOT NULL,"
        " created_at TEXT NOT NULL, updated_ms INTEGER NOT NULL, sequence INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS template_revisions ("
        " id INTEGER PRIMARY KEY, uid TEXT NOT NULL, params TEXT NOT NULL,"
        " page_count INTEGER NOT NULL, replaced_at TEXT NOT NULL)",
    },
    {
        // Who made a template; templates from before have none, and only a template
        // administrator may change them.
        "ALTER TABLE templates ADD COLUMN owner TEXT NOT NULL DEFAULT ''",
        // Sessions live here, so that a restart keeps them and every process sees the same:
        // a user removed or given a new password by the command line is logged out at once.
        "CREATE TABLE sessions (token_hash BLOB PRIMARY KEY, uid TEXT NOT NULL,"
        " last_used_ms INTEGER NOT NULL)",
        "CREATE INDEX sessions_by_uid ON sessions (uid)",
    },
    {
        // The unguessable part of a template's link: whoever has the link sees its pages
        // without a session (the app's web view has none). 128 random bits.
        "ALTER TABLE templates ADD COLUMN link_key TEXT NOT NULL DEFAULT ''",
        "UPDATE templates SET link_key = lower(hex(randomblob(16))) WHERE link_key = ''",
        "CREATE UNIQUE INDEX templates_by_link_key ON templates (link_key)",
    },
    {
        // Who uploaded a table, for the per-user quotas; tables from before belong to nobody.
        "ALTER TABLE char_tables ADD COLUMN uploader TEXT NOT NULL DEFAULT ''",
        "CREATE INDEX templates_by_owner ON templates (owner)",
        "CREATE INDEX char_tables_by_uploader ON char_tables (uploader)",
    },
};

}  // namespace

Database::Database(const QString& filePath)
    : m_name(QStringLiteral("scribora-service-%1").arg(connectionCounter.fetchAndAddRelaxed(1))) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    // SQLite opens a throwaway temporary database for an empty name; nothing kept there lasts.
    if (filePath.isEmpty()) {
        m_error = QStringLiteral("没有数据库文件的路径");
        return;
    }
    // Password hashes live here: owner only. SQLite gives its -wal and -shm files the same
    // permissions.
    {
        QFile file(filePath);
        const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
        const bool ready = file.exists()
                               ? file.setPermissions(ownerOnly)
                               : file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly);
        if (!ready) {
            m_error = file.errorString();
            return;
        }
    }
    db.setDatabaseName(filePath);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        m_error = db.lastError().text();
        return;
    }
    QSqlQuery pragma(db);
    pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    m_open = createSchema();
}

Database::~Database() {
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

bool Database::createSchema() {
    QSqlDatabase db = connection();
    QSqlQuery q(db);
    // An immediate transaction takes the write lock first, so two processes opening the same
    // database migrate it once.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        m_error = q.lastError().text();
        return false;
    }
    const auto failed = [&] {
        m_error = q.lastError().text();
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return false;
    };
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) return failed();
    const int applied = q.value(0).toInt();
    for (int version = applied; version < int(kMigrations.size()); ++version) {
        for (const char* statement : kMigrations[version])
            if (!q.exec(QString::fromLatin1(statement))) return failed();
    }
    if (applied < int(kMigrations.size()) &&
        !q.exec(QStringLiteral("PRAGMA user_version = %1").arg(kMigrations.size())))
        return failed();
    if (!q.exec(QStringLiteral("COMMIT"))) return failed();
    return true;
}

int Database::schemaVersion() const {
    QSqlQuery q(connection());
    return q.exec(QStringLiteral("PRAGMA user_version")) && q.next() ? q.value(0).toInt() : 0;
}

bool Database::run(QSqlQuery& query) {
    if (query.exec()) return true;
    qWarning("scribora-service: database error: %s", qPrintable(query.lastError().text()));
    return false;
}

bool Database::pruneRevisions(const char* table, const char* column, const QString& key) {
    // Names come from the code, never from a request; the key is bound.
    QSqlQuery q(connection());
    q.prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ? AND id NOT IN"
                             " (SELECT id FROM %1 WHERE %2 = ? ORDER BY id DESC LIMIT %3)")
                  .arg(QLatin1String(table), QLatin1String(column))
                  .arg(kKeptRevisions));
    q.addBindValue(key);
    q.addBindValue(key);
    return run(q);
}

QString Database::meta(const QString& key) const {
    QSqlQuery q(connection());
    q.prepare(QStringLiteral("SELECT value FROM meta WHERE key = ?"));
    q.addBindValue(key);
    if (run(q) && q.next()) return q.value(0).toString();
    return {};
}

bool Database::setMeta(const QString& key, const QString& value) {
    QSqlQuery q(connection());
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)"));
    q.addBindValue(key);
    q.addBindValue(value);
    return run(q);
}

Transaction::Transaction(Database& db) : m_db(db.connection()) {
    m_active = m_db.transaction();
}

Transaction::~Transaction() {
    if (m_active) m_db.rollback();
}

bool Transaction::commit() {
    if (!m_active) return false;
    m_active = false;
    return m_db.commit();
}
