#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

#include "protocol/Result.h"

class Database;

struct StoredTemplate {
    QString uid;
    QJsonObject params;  // the record's fields as replied, without TemplateUrl
    int pageCount = 0;
    QString owner;  // the uid that made it; empty for templates older than owners
};

class TemplateStore {
public:
    explicit TemplateStore(Database& db) : m_db(db) {}

    QList<StoredTemplate> list() const;  // newest (last generated) first
    std::optional<StoredTemplate> find(const QString& uid) const;
    // Inserts or updates; an update keeps the earlier parameters as a revision and the owner
    // it had.
    Result<void> save(const StoredTemplate& t);
    int revisionCount(const QString& uid) const;

private:
    Database& m_db;
};
