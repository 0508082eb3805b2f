#pragma once

#include <QString>

#include "Result.h"

// Where the service keeps its state: an SQLite file (the default, in the data folder) or a
// PostgreSQL database named by a URL, postgresql://[user[:password]@][host][:port]/dbname,
// with optional ?host=/socket/dir and ?sslmode=… . Without a password in the URL, libpq's own
// ways apply (PGPASSWORD, ~/.pgpass, peer or trust authentication).
struct DatabaseUrl {
    enum class Engine { SQLite, PostgreSQL };
    Engine engine = Engine::SQLite;
    QString filePath;  // SQLite
    QString host, user, password, name, sslMode;
    int port = -1;

    static DatabaseUrl sqliteFile(const QString& path);
    // Reads a postgresql:// (or postgres://) URL; the reason in Chinese when it is not one.
    static Result<DatabaseUrl> parse(const QString& text);

    bool isPostgres() const { return engine == Engine::PostgreSQL; }
    // For logs and messages: the file, or the URL without its password.
    QString displayText() const;
    // The URL without its password, as pg_dump takes it.
    QString urlWithoutPassword() const;
};
