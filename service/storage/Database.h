#pragma once

#include <QSqlDatabase>
#include <QString>

class QSqlQuery;

// The service's SQLite database. One connection per object, used from the thread that made
// it. The schema is created and migrated on open. Every statement binds its values.
class Database {
public:
    explicit Database(const QString& filePath);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool isOpen() const { return m_open; }
    QString errorText() const { return m_error; }
    QSqlDatabase connection() const { return QSqlDatabase::database(m_name, false); }

    // Runs a prepared query; on failure logs it (never the bound values) and returns false.
    static bool run(QSqlQuery& query);

    // Earlier revisions kept of each table and template; older ones are dropped.
    static constexpr int kKeptRevisions = 5;
    // Drops all but the newest kKeptRevisions rows of table whose column is key.
    bool pruneRevisions(const char* table, const char* column, const QString& key);

    // How many numbered migrations the database has had.
    int schemaVersion() const;

    QString meta(const QString& key) const;
    bool setMeta(const QString& key, const QString& value);

private:
    bool createSchema();

    QString m_name;
    QString m_error;
    bool m_open = false;
};

// A transaction that rolls back unless committed.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    bool commit();

private:
    QSqlDatabase m_db;
    bool m_active = false;
};
