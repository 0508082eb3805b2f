#include "Database.h"

#include "DatabaseHealth.h"
#include "StatementWatchdog.h"
#include "TemplateRevisionRows.h"

#include <QAtomicInt>
#include <QFile>
#include <QLockFile>
#include <QMutex>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <libpq-fe.h>

namespace {

QAtomicInt connectionCounter;

// The PostgreSQL databases by the driver of their connection, for Database::run.
QMutex registryMutex;
QHash<const QSqlDriver*, Database*> postgresByDriver;

// One step of a migration: a statement, or what only C++ can work out (a revision's id), run on
// the connection inside the migration's transaction.
struct MigrationStep {
    MigrationStep(const char* statement) : sql(statement) {}
    MigrationStep(Result<void> (*function)(QSqlDatabase&)) : run(function) {}
    const char* sql = nullptr;
    Result<void> (*run)(QSqlDatabase&) = nullptr;
};

// Numbered migrations, each applied once and in order. SQLite keeps how many have run in
// PRAGMA user_version, PostgreSQL in the table schema_version. The first is the schema as it
// was before numbering began, written so that it also passes over a database that already has
// it. Words in braces are the engines' differences; see expand().
const QList<QList<MigrationStep>> kMigrations = {
    {
        "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS users ("
        " uid TEXT PRIMARY KEY, name TEXT NOT NULL, title TEXT NOT NULL, dept TEXT NOT NULL,"
        " role_guid TEXT NOT NULL, func_menus TEXT NOT NULL, font_names TEXT NOT NULL,"
        " recent_fonts TEXT NOT NULL, password_hash TEXT NOT NULL, created_at TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS fonts ("
        " name TEXT PRIMARY KEY, file_name TEXT NOT NULL UNIQUE, path TEXT NOT NULL,"
        " added_at TEXT NOT NULL{rowid})",
        "CREATE TABLE IF NOT EXISTS char_tables ("
        " title TEXT PRIMARY KEY, file_name TEXT NOT NULL, text TEXT NOT NULL,"
        " char_count INTEGER NOT NULL, updated_at TEXT NOT NULL{rowid})",
        "CREATE TABLE IF NOT EXISTS char_table_revisions ("
        " id {id}, title TEXT NOT NULL, file_name TEXT NOT NULL, text TEXT NOT NULL,"
        " char_count INTEGER NOT NULL, replaced_at TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS templates ("
        " uid TEXT PRIMARY KEY, params TEXT NOT NULL, page_count INTEGER NOT NULL,"
        " created_at TEXT NOT NULL, updated_ms {int64} NOT NULL, sequence {int64} NOT NULL)",
        "CREATE TABLE IF NOT EXISTS template_revisions ("
        " id {id}, uid TEXT NOT NULL, params TEXT NOT NULL,"
        " page_count INTEGER NOT NULL, replaced_at TEXT NOT NULL)",
    },
    {
        // Who made a template; templates from before have none, and only a template
        // administrator may change them.
        "ALTER TABLE templates ADD COLUMN owner TEXT NOT NULL DEFAULT ''",
        // Sessions live here, so that a restart keeps them and every process sees the same:
        // a user removed or given a new password by the command line is logged out at once.
        "CREATE TABLE sessions (token_hash {blob} PRIMARY KEY, uid TEXT NOT NULL,"
        " last_used_ms {int64} NOT NULL)",
        "CREATE INDEX sessions_by_uid ON sessions (uid)",
    },
    {
        // The unguessable part of a template's link: whoever has the link sees its pages
        // without a session (the app's web view has none). 128 random bits.
        "ALTER TABLE templates ADD COLUMN link_key TEXT NOT NULL DEFAULT ''",
        "UPDATE templates SET link_key = {random_hex32} WHERE link_key = ''",
        "CREATE UNIQUE INDEX templates_by_link_key ON templates (link_key)",
    },
    {
        // Who uploaded a table, for the per-user quotas; tables from before belong to nobody.
        "ALTER TABLE char_tables ADD COLUMN uploader TEXT NOT NULL DEFAULT ''",
        "CREATE INDEX templates_by_owner ON templates (owner)",
        "CREATE INDEX char_tables_by_uploader ON char_tables (uploader)",
    },
    {
        // The login throttle's records, so that every instance counts the same failures.
        "CREATE TABLE login_failures (id {id}, key TEXT NOT NULL, at_ms {int64} NOT NULL)",
        "CREATE INDEX login_failures_by_key ON login_failures (key, at_ms)",
        "CREATE TABLE login_locks (key TEXT PRIMARY KEY, locked_until_ms {int64} NOT NULL)",
    },
    {
        // The table's text as a template was made from it: its pages are rendered from the
        // record and this text when asked for, whatever becomes of the table later. Empty for
        // templates from before, whose pages are files in the data folder.
        "ALTER TABLE templates ADD COLUMN table_text TEXT NOT NULL DEFAULT ''",
    },
    {
        // Font files live here, in pieces, so that every instance serves them without a
        // shared disk. size is -1 for a font listed before, whose file is still at its path
        // until the serving instance moves it in.
        "CREATE TABLE font_chunks (file_name TEXT NOT NULL, seq INTEGER NOT NULL,"
        " data {blob} NOT NULL, PRIMARY KEY (file_name, seq))",
        "ALTER TABLE fonts ADD COLUMN size {int64} NOT NULL DEFAULT -1",
    },
    {
        // Every revision of a template is kept, as long as the template, so that a sheet
        // printed from any of them can still be cut: its record, page count and the exact text
        // its characters came from, under the revision its page codes carry. Each text is kept
        // once, however many revisions share it; the template points at its current revision.
        // The earlier records kept so far had no text, so no page could be made from them:
        // they go.
        "DROP TABLE template_revisions",
        "CREATE TABLE table_texts (sha256 TEXT PRIMARY KEY, text TEXT NOT NULL)",
        "CREATE TABLE template_revisions (id {id}, uid TEXT NOT NULL, revision TEXT NOT NULL,"
        " params TEXT NOT NULL, page_count INTEGER NOT NULL, text_sha256 TEXT NOT NULL,"
        " made_at TEXT NOT NULL, UNIQUE (uid, revision))",
        "ALTER TABLE templates ADD COLUMN revision TEXT NOT NULL DEFAULT ''",
        // Templates whose pages are files have no text, and no revision.
        keepCurrentRevisionsOfTemplates,
        "ALTER TABLE templates DROP COLUMN table_text",
    },
    {
        // A link can be withdrawn: its key becomes empty, which no address matches. Many
        // templates may be without one, so only the keys that are set stay unique.
        "DROP INDEX templates_by_link_key",
        "CREATE UNIQUE INDEX templates_by_link_key ON templates (link_key) WHERE link_key <> ''",
    },
};

// The words that differ between the engines' schemas. PostgreSQL has no implicit rowid: the
// tables listed in insertion order get an identity column of that name.
QString expand(const char* statement, bool postgres) {
    static const QList<std::pair<QString, std::pair<QString, QString>>> words = {
        {QStringLiteral("{int64}"), {QStringLiteral("INTEGER"), QStringLiteral("BIGINT")}},
        {QStringLiteral("{blob}"), {QStringLiteral("BLOB"), QStringLiteral("BYTEA")}},
        {QStringLiteral("{id}"),
         {QStringLiteral("INTEGER PRIMARY KEY"),
          QStringLiteral("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")}},
        {QStringLiteral("{rowid}"),
         {QString(), QStringLiteral(", rowid BIGINT GENERATED ALWAYS AS IDENTITY")}},
        {QStringLiteral("{random_hex32}"),
         {QStringLiteral("lower(hex(randomblob(16)))"),
          QStringLiteral("md5(gen_random_uuid()::text)")}},
    };
    QString text = QString::fromLatin1(statement);
    for (const auto& [word, forms] : words)
        text.replace(word, postgres ? forms.second : forms.first);
    return text;
}

// Taken for the whole migration by every instance, so that only the first migrates.
const char* const kMigrationLockKey = "7353920421";

// A server that accepts and never answers fails the start, or a reconnection, this soon.
constexpr int kConnectTimeoutSeconds = 3;

PGconn* postgresConnection(const QSqlDatabase& db) {
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // The driver registers the handle under libpq's struct name.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

Database* postgresOf(const QSqlDriver* driver) {
    const QMutexLocker locker(&registryMutex);
    return postgresByDriver.value(driver);
}

}  // namespace

Database::Database(const QString& sqliteFile) : Database(DatabaseUrl::sqliteFile(sqliteFile)) {}

Database::Database(const DatabaseUrl& url) : Database(url, latestSchemaVersion()) {}

Database::Database(const DatabaseUrl& url, int schemaVersion)
    : m_url(url),
      m_targetVersion(qBound(0, schemaVersion, latestSchemaVersion())),
      m_name(QStringLiteral("scribora-service-%1").arg(connectionCounter.fetchAndAddRelaxed(1))) {
    const bool opened = m_url.isPostgres() ? openPostgres() : openSqlite();
    m_open = opened && migrate();
}

Database::~Database() {
    m_health.reset();
    m_watchdog.reset();
    {
        const QMutexLocker locker(&registryMutex);
        postgresByDriver.remove(connection().driver());
    }
    m_statements.clear();
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

bool Database::openSqlite() {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    const QString& filePath = m_url.filePath;
    // SQLite opens a throwaway temporary database for an empty name; nothing kept there lasts.
    if (filePath.isEmpty()) {
        m_error = QStringLiteral("没有数据库文件的路径");
        return false;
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
            return false;
        }
    }
    db.setDatabaseName(filePath);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        m_error = db.lastError().text();
        return false;
    }
    QSqlQuery pragma(db);
    pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    return true;
}

bool Database::openPostgres() {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
    if (!db.isValid()) {
        m_error = QStringLiteral("缺少 Qt 的 PostgreSQL 驱动（Debian 软件包 libqt6sql6-psql）");
        return false;
    }
    db.setHostName(m_url.host);
    if (m_url.port > 0) db.setPort(m_url.port);
    db.setUserName(m_url.user);
    db.setPassword(m_url.password);
    db.setDatabaseName(m_url.name);
    // libpq's notices ("already exists, skipping") are not the service's to print.
    QString options = QStringLiteral("connect_timeout=%1;options='-c client_min_messages=warning'")
                          .arg(kConnectTimeoutSeconds);
    if (!m_url.sslMode.isEmpty()) options += QStringLiteral(";sslmode=") + m_url.sslMode;
    db.setConnectOptions(options);
    {
        const QMutexLocker locker(&registryMutex);
        postgresByDriver.insert(db.driver(), this);
    }
    if (!db.open()) {
        // libpq's reason names the server, never the password; one line for the log.
        m_error = db.lastError().text().simplified();
        if (m_error.contains(QLatin1String("timeout expired")))
            m_error = QStringLiteral("数据库在 %1 秒内没有应答（%2）")
                          .arg(kConnectTimeoutSeconds)
                          .arg(m_error);
        return false;
    }
    return true;
}

bool Database::migrate() {
    return m_url.isPostgres() ? migratePostgres() : migrateSqlite();
}

Result<void> Database::applyMigrations(QSqlQuery& q, int from) {
    QSqlDatabase db = connection();
    for (int version = from; version < m_targetVersion; ++version) {
        for (const MigrationStep& step : kMigrations[version]) {
            if (step.run) {
                if (const Result<void> done = step.run(db); !done.ok()) return done;
            } else if (!q.exec(expand(step.sql, m_url.isPostgres()))) {
                return Failure{q.lastError().text()};
            }
        }
    }
    return {};
}

bool Database::migrateSqlite() {
    QSqlDatabase db = connection();
    QSqlQuery q(db);
    // An immediate transaction takes the write lock first, so two processes opening the same
    // database migrate it once.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        m_error = q.lastError().text();
        return false;
    }
    const auto failed = [&](const QString& reason = QString()) {
        m_error = reason.isEmpty() ? q.lastError().text() : reason;
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return false;
    };
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) return failed();
    const int applied = q.value(0).toInt();
    if (const Result<void> migrated = applyMigrations(q, applied); !migrated.ok())
        return failed(migrated.error());
    if (applied < m_targetVersion &&
        !q.exec(QStringLiteral("PRAGMA user_version = %1").arg(m_targetVersion)))
        return failed();
    if (!q.exec(QStringLiteral("COMMIT"))) return failed();
    return true;
}

bool Database::migratePostgres() {
    QSqlDatabase db = connection();
    if (!db.transaction()) {
        m_error = db.lastError().text();
        return false;
    }
    QSqlQuery q(db);
    const auto failed = [&](const QString& reason = QString()) {
        m_error = reason.isEmpty() ? q.lastError().text() : reason;
        db.rollback();
        return false;
    };
    // The lock is held until the transaction ends; a second instance waits here and then
    // finds the schema current.
    if (!q.exec(QStringLiteral("SELECT pg_advisory_xact_lock(%1)")
                    .arg(QLatin1String(kMigrationLockKey))) ||
        !q.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)")) ||
        !q.exec(QStringLiteral("SELECT version FROM schema_version")))
        return failed();
    const bool hasRow = q.next();
    const int applied = hasRow ? q.value(0).toInt() : 0;
    if (const Result<void> migrated = applyMigrations(q, applied); !migrated.ok())
        return failed(migrated.error());
    if (applied < m_targetVersion) {
        q.prepare(hasRow ? QStringLiteral("UPDATE schema_version SET version = ?")
                         : QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"));
        q.addBindValue(m_targetVersion);
        if (!q.exec()) return failed();
    }
    if (!db.commit()) return failed();
    return true;
}

int Database::latestSchemaVersion() {
    return int(kMigrations.size());
}

QString Database::byteLengthOf(const char* column) const {
    // SQLite before 3.43 has no octet_length.
    return (m_url.isPostgres() ? QStringLiteral("octet_length(%1)")
                               : QStringLiteral("LENGTH(CAST(%1 AS BLOB))"))
        .arg(QLatin1String(column));
}

int Database::schemaVersion() const {
    QSqlQuery q(connection());
    const QString query = m_url.isPostgres() ? QStringLiteral("SELECT version FROM schema_version")
                                             : QStringLiteral("PRAGMA user_version");
    return q.exec(query) && q.next() ? q.value(0).toInt() : 0;
}

std::shared_ptr<QSqlQuery> Database::prepared(const QString& sql) {
    // Handed out as a lease: when the caller lets go, the statement is reset, so that SQLite
    // keeps no read snapshot open between calls and the next caller binds afresh.
    const auto lease = [](const std::shared_ptr<QSqlQuery>& q) {
        return std::shared_ptr<QSqlQuery>(q.get(),
                                          [q](QSqlQuery* statement) { statement->finish(); });
    };
    // Unprepared, it fails at once when run. Checked first: making the connection again
    // drops the kept statements.
    if (!isAvailable()) return std::make_shared<QSqlQuery>(connection());
    const auto kept = m_statements.constFind(sql);
    // In use by a caller still (only the cache holds a free one): a fresh one, not kept.
    if (kept != m_statements.cend() && kept->use_count() == 1) return lease(*kept);
    auto q = std::make_shared<QSqlQuery>(connection());
    bool ready = false;
    {
        Guard guard(*this);
        ready = q->prepare(sql);
        if (!ready) guard.failed();
    }
    if (!ready) {
        qWarning("scribora-service: database error: %s", qPrintable(q->lastError().text()));
        if (!m_watchdog) reconnectIfLost(q->driver());
        return q;
    }
    if (kept == m_statements.cend() && m_statements.size() < 64) m_statements.insert(sql, q);
    return lease(q);
}

namespace {

thread_local bool lastFailureFullDisk = false;

// SQLite's SQLITE_FULL, PostgreSQL's disk_full. Qt passes a failed commit on without its
// code, but with the engine's own words.
void noteFailure(const QSqlError& error) {
    const QString code = error.nativeErrorCode();
    const QString text = error.databaseText();
    lastFailureFullDisk = code == QLatin1String("13") || code == QLatin1String("53100") ||
                          text.contains(QLatin1String("disk is full")) ||
                          text.contains(QLatin1String("No space left on device"));
}

}  // namespace

bool Database::lastFailureWasFullDisk() {
    return lastFailureFullDisk;
}

bool Database::run(QSqlQuery& query) {
    if (Database* self = postgresOf(query.driver()); self && self->m_watchdog)
        return self->runGuarded(query);
    if (query.exec()) return true;
    noteFailure(query.lastError());
    qWarning("scribora-service: database error: %s", qPrintable(query.lastError().text()));
    reconnectIfLost(query.driver());
    return false;
}

bool Database::runGuarded(QSqlQuery& query) {
    if (!isAvailable()) {
        lastFailureFullDisk = false;
        return false;
    }
    Guard guard(*this);
    if (query.exec()) return true;
    noteFailure(query.lastError());
    qWarning("scribora-service: database error: %s", qPrintable(query.lastError().text()));
    guard.failed();
    return false;
}

void Database::guardWhileServing() {
    if (!isPostgres() || !m_open || m_watchdog) return;
    m_watchdog = std::make_unique<StatementWatchdog>(std::chrono::milliseconds(kStatementLimitMs));
    m_health = std::make_unique<DatabaseHealth>(m_url);
}

bool Database::isAvailable() {
    if (!m_watchdog || !m_lost) return true;
    return m_health->isUp() && reconnect();
}

bool Database::seemsReachable() const {
    return !m_health || m_health->isUp();
}

int Database::socket() const {
    PGconn* pg = postgresConnection(connection());
    return pg ? PQsocket(pg) : -1;
}

void Database::noteLost(bool cut) {
    if (!m_lost) {
        m_lost = true;
        ++m_losses;
        if (cut)
            qWarning("scribora-service: database connection cut: no answer within %d ms",
                     kStatementLimitMs);
        else
            qWarning("scribora-service: database connection lost");
    }
    // A server that does not answer is not asked again until the prober has seen it answer;
    // one that closed the connection (a restart) may be back at once.
    if (cut) m_health->markDown();
}

bool Database::reconnect() {
    // The watchdog must never cut a socket number that closing frees for another use.
    if (m_guardDepth > 0) m_watchdog->arm(-1);
    QSqlDatabase db = connection();
    db.close();
    // The kept statements died with the connection; closed, they say nothing more to it.
    m_statements.clear();
    const bool opened = db.open();
    if (m_guardDepth > 0) m_watchdog->arm(socket());
    if (!opened) {
        qWarning("scribora-service: database connection not made again: %s",
                 qPrintable(db.lastError().text().simplified()));
        m_health->markDown();
        return false;
    }
    m_lost = false;
    qWarning("scribora-service: database connection to %s made again",
             qPrintable(m_url.displayText()));
    return true;
}

Database::Guard::Guard(Database& db) : m_db(db) {
    if (!m_db.m_watchdog) return;
    if (m_db.m_guardDepth++ == 0)
        m_db.m_watchdog->arm(m_db.m_lost ? -1 : m_db.socket());
    else
        m_db.m_watchdog->feed();
}

Database::Guard::~Guard() {
    if (!m_db.m_watchdog) return;
    if (--m_db.m_guardDepth > 0) {
        m_db.m_watchdog->feed();
        return;
    }
    // Cut while no statement ran (a statement's end, a query let go): lost all the same.
    if (m_db.m_watchdog->disarm() && !m_db.m_lost) m_db.noteLost(true);
}

void Database::Guard::failed() {
    if (!m_db.m_watchdog || m_db.m_lost) return;
    if (m_db.m_watchdog->hasCut()) return m_db.noteLost(true);
    PGconn* pg = postgresConnection(m_db.connection());
    if (!pg || PQstatus(pg) == CONNECTION_BAD) m_db.noteLost(false);
}

void Database::reconnectIfLost(const QSqlDriver* driver) {
    Database* self = postgresOf(driver);
    if (!self) return;
    QSqlDatabase db = self->connection();
    if (QSqlQuery(db).exec(QStringLiteral("SELECT 1"))) return;  // the statement was at fault
    // The kept statements died with the connection.
    self->m_statements.clear();
    db.close();
    if (db.open())
        qWarning("scribora-service: database connection to %s made again",
                 qPrintable(self->m_url.displayText()));
    else
        qWarning("scribora-service: database connection lost: %s",
                 qPrintable(db.lastError().text().simplified()));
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
    q.prepare(
        QStringLiteral("INSERT INTO meta (key, value) VALUES (?, ?)"
                       " ON CONFLICT (key) DO UPDATE SET value = excluded.value"));
    q.addBindValue(key);
    q.addBindValue(value);
    return run(q);
}

InstanceLock::InstanceLock(Database& db, Purpose purpose) : m_db(db), m_purpose(purpose) {
    if (!m_db.isPostgres()) {
        if (m_db.url().filePath.isEmpty()) return;
        m_file = std::make_unique<QLockFile>(m_db.url().filePath +
                                             QStringLiteral("-lock-%1").arg(qint64(m_purpose)));
        m_file->setStaleLockTime(0);  // held for as long as the holder lives
        m_held = m_file->lock();
        return;
    }
    QSqlQuery q(m_db.connection());
    q.prepare(QStringLiteral("SELECT pg_advisory_lock(?)"));
    q.addBindValue(qint64(m_purpose));
    m_held = Database::run(q);
}

InstanceLock::~InstanceLock() {
    if (!m_held || m_file) return;
    QSqlQuery q(m_db.connection());
    q.prepare(QStringLiteral("SELECT pg_advisory_unlock(?)"));
    q.addBindValue(qint64(m_purpose));
    Database::run(q);
}

Transaction::Transaction(Database& db) : m_owner(db), m_db(db.connection()) {
    if (!m_owner.isAvailable()) return;
    Database::Guard guard(m_owner);
    m_active = m_db.transaction();
    if (!m_active) guard.failed();
}

Transaction::~Transaction() {
    if (!m_active) return;
    const Database::Guard guard(m_owner);
    m_db.rollback();
}

bool Transaction::commit() {
    if (!m_active) return false;
    m_active = false;
    Database::Guard guard(m_owner);
    if (m_db.commit()) return true;
    noteFailure(m_db.lastError());
    guard.failed();
    return false;
}
