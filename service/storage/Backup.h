#pragma once

#include <QString>

#include "Result.h"

class CatalogueStore;
class DataFolder;
class Database;

// A consistent copy of a data folder, made while the service runs: the database through
// SQLite's own snapshot (VACUUM INTO) or, on PostgreSQL, pg_dump into postgresDumpPath(out);
// the added fonts, and the pages of every template. out must not exist yet; it is made
// owner-only, as the data folder is.
QString postgresDumpPath(const QString& out);
Result<void> backupDataFolder(const DataFolder& folder, const Database& database,
                              const CatalogueStore& catalogue, const QString& out);
