#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

#include "Result.h"

class Database;

struct StoredTemplate {
    QString uid;
    QJsonObject params;  // the record's fields as replied, without TemplateUrl
    int pageCount = 0;
    QString owner;    // the uid that made it; empty for templates older than owners
    QString linkKey;  // 32 hex digits; set once, when the template is made
    // The character table's text the pages are made from; read by tableText(), as lists need
    // none of it. Empty for templates whose pages were written out as files.
    QString tableText;
};

// A fresh link key: 128 bits from the system's random source.
QString newTemplateLinkKey();
// Whether text has the form of a link key.
bool isTemplateLinkKey(const QString& text);

class TemplateStore {
public:
    explicit TemplateStore(Database& db) : m_db(db) {}

    QList<StoredTemplate> list() const;  // newest (last generated) first
    std::optional<StoredTemplate> find(const QString& uid) const;
    std::optional<StoredTemplate> findByLinkKey(const QString& key) const;
    // Inserts or updates; an update keeps the earlier parameters as a revision, and the owner
    // and link key it had.
    Result<void> save(const StoredTemplate& t);
    int revisionCount(const QString& uid) const;
    // The text the template's pages are made from (empty for the templates of file pages).
    std::optional<QString> tableText(const QString& uid) const;
    qint64 countOwnedBy(const QString& owner) const;

private:
    Database& m_db;
};
