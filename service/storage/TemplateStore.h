#pragma once

#include <QDateTime>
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
    QString owner;  // the uid that made it; empty for templates older than owners
    // 32 hex digits, set when the template is made and kept through its revisions; a new one
    // when the link is renewed, empty while it is withdrawn.
    QString linkKey;
    // The character table's text the pages are made from; read by tableText() and
    // atRevision(), as lists need none of it. Empty for templates whose pages were written out
    // as files.
    QString tableText;
    // The revision these parameters and text make (layout/TemplateRevision.h); empty for
    // templates whose pages are files.
    QString revision;
};

// One kept revision of a template, as lists show it.
struct KeptRevision {
    QString id;  // what its page codes carry
    int pageCount = 0;
    QDateTime madeAt;  // UTC; when it was first made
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
    // The template whose link has this key, while its owner is still a user (templates of the
    // service itself, without an owner, keep their links).
    std::optional<StoredTemplate> findByLinkKey(const QString& key) const;
    // Gives the template a new link key (empty: no link); the old one stops at once. False
    // when there is no such template or the database fails.
    bool replaceLinkKey(const QString& uid, const QString& key);
    // The hint fonts named by the template's current record and by its kept revisions: what
    // its viewers may ask for.
    QStringList fontNamesOf(const QString& uid) const;
    // Inserts or updates, keeping the owner and link key it had. With a text, the parameters
    // and text are kept as a revision (layout/TemplateRevision.h), which becomes the current
    // one; a revision the template has had already becomes current again. Gives the revision's
    // id, empty without a text.
    Result<QString> save(const StoredTemplate& t);
    // The template's revisions, newest (by when first made) first; none for templates whose
    // pages are files.
    QList<KeptRevision> revisions(const QString& uid) const;
    int revisionCount(const QString& uid) const;
    // The template as it was at a kept revision: that revision's parameters, page count and
    // text, with the template's uid, owner and link key.
    std::optional<StoredTemplate> atRevision(const QString& uid, const QString& revision) const;
    // The text the current revision's pages are made from (empty for the templates of file
    // pages); none for an unknown template.
    std::optional<QString> tableText(const QString& uid) const;
    qint64 countOwnedBy(const QString& owner) const;

private:
    Database& m_db;
};
