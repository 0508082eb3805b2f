#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <memory>
#include <optional>
#include <type_traits>

#include "DatabaseUrl.h"
#include "Result.h"

class DatabaseHealth;
class QLockFile;
class QSqlDriver;
class StatementWatchdog;

// The service's database: SQLite (the default) or PostgreSQL through Qt's QPSQL driver. One
// connection per object, used from the thread that made it. The schema is created and migrated
// on open, under a lock, so instances that start together migrate once. Every statement binds
// its values; the few places where the two engines' SQL differs are in the dialect below.
class Database {
public:
    explicit Database(const QString& sqliteFile);
    explicit Database(const DatabaseUrl& url);
    // Migrates no further than schemaVersion: a database as an earlier version left it, for
    // the tests of the migrations after it.
    Database(const DatabaseUrl& url, int schemaVersion);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool isOpen() const { return m_open; }
    QString errorText() const { return m_error; }
    QSqlDatabase connection() const { return QSqlDatabase::database(m_name, false); }
    const DatabaseUrl& url() const { return m_url; }
    bool isPostgres() const { return m_url.isPostgres(); }

    // Dialect: the bytes a text column takes in UTF-8 (column is a name from the code).
    QString byteLengthOf(const char* column) const;

    // A query prepared for sql, kept prepared for the next caller: preparing costs SQLite a
    // third of a small call, and PostgreSQL a round trip of its own. Bind and run it at once;
    // once the caller lets go of it, it is reset for the next.
    std::shared_ptr<QSqlQuery> prepared(const QString& sql);

    // Whether the last statement or commit of this thread that failed did so on a full disk.
    static bool lastFailureWasFullDisk();

    // Runs a prepared query; on failure logs it (never the bound values) and returns false.
    // A PostgreSQL connection found lost then (a server restart, a dropped link) is made
    // again, so that the next call works; while serving, see guardWhileServing().
    static bool run(QSqlQuery& query);

    // While serving, a database that is slow or away must not hold up the serving thread:
    // statements that take longer than kStatementLimitMs are cut off, a prober watches the
    // database on a connection of its own, and once this connection is found lost every call
    // fails at once, until the prober has seen the database answer and the connection is made
    // anew. PostgreSQL only: SQLite waits for its lock as before.
    void guardWhileServing();
    static constexpr int kStatementLimitMs = 2000;
    // Whether calls may go to the database now: false at once while it is known to be away.
    bool isAvailable();
    // Whether the database answers, as the prober last saw: never waits, never touches this
    // connection. True when not guarded.
    bool seemsReachable() const;
    // How many times the connection was found lost: a call during which this changed failed
    // for that, whatever it would otherwise have answered.
    quint64 losses() const { return m_losses; }

    // Runs work under one guard: its result, or nothing when the database is away, or was
    // found lost while work ran (whatever work made of that).
    template <typename Work>
    auto whileAvailable(Work&& work) -> std::optional<std::invoke_result_t<Work>>;

    // Held around work on the connection, a whole call or one statement: while the outermost
    // is held the statement watchdog runs, and each inner one starts its limit again.
    class [[nodiscard]] Guard {
    public:
        explicit Guard(Database& db);
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        // The statement under this guard failed: finds out whether the connection went too.
        void failed();

    private:
        Database& m_db;
    };

    // Earlier revisions kept of each character table; older ones are dropped. A template keeps
    // every revision: page codes name them.
    static constexpr int kKeptRevisions = 5;
    // Drops all but the newest kKeptRevisions rows of table whose column is key.
    bool pruneRevisions(const char* table, const char* column, const QString& key);

    // How many numbered migrations the database has had.
    int schemaVersion() const;

    QString meta(const QString& key) const;
    bool setMeta(const QString& key, const QString& value);

    // The schema version this build migrates to.
    static int latestSchemaVersion();

private:
    bool openSqlite();
    bool openPostgres();
    bool migrate();
    bool migrateSqlite();
    bool migratePostgres();
    Result<void> applyMigrations(QSqlQuery& q, int from);
    static void reconnectIfLost(const QSqlDriver* driver);
    bool runGuarded(QSqlQuery& query);
    int socket() const;
    void noteLost(bool cut);
    bool reconnect();

    DatabaseUrl m_url;
    int m_targetVersion = 0;
    QHash<QString, std::shared_ptr<QSqlQuery>> m_statements;  // see prepared()
    QString m_name;
    QString m_error;
    bool m_open = false;
    // Set by guardWhileServing().
    std::unique_ptr<DatabaseHealth> m_health;
    std::unique_ptr<StatementWatchdog> m_watchdog;
    int m_guardDepth = 0;
    bool m_lost = false;
    quint64 m_losses = 0;
};

template <typename Work>
auto Database::whileAvailable(Work&& work) -> std::optional<std::invoke_result_t<Work>> {
    if (!isAvailable()) return std::nullopt;
    const quint64 lossesBefore = m_losses;
    std::optional<std::invoke_result_t<Work>> out;
    {
        const Guard guard(*this);
        out.emplace(work());
    }
    if (m_losses != lossesBefore) return std::nullopt;
    return out;
}

// Work that one instance at a time does, such as filling a new database: on PostgreSQL an
// advisory lock of this connection, on SQLite a lock file beside the database (QLockFile, which
// a crashed holder does not keep); held until destroyed, other instances wait for it.
class InstanceLock {
public:
    enum class Purpose : qint64 { Seeding = 7353920422 };
    InstanceLock(Database& db, Purpose purpose);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

private:
    Database& m_db;
    Purpose m_purpose;
    bool m_held = false;
    std::unique_ptr<QLockFile> m_file;
};

// A transaction that rolls back unless committed.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    bool commit();

private:
    Database& m_owner;
    QSqlDatabase m_db;
    bool m_active = false;
};
