#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "protocol/Result.h"

class Database;

struct FontEntry {
    QString name;      // offered as FontName and TipFontName
    QString fileName;  // served at /fonts/<fileName>
    QString path;      // absolute, or relative to the data folder's fonts/
};

struct TableEntry {
    QString title;
    QString fileName;
    qint64 characterCount = 0;
};

// What storing a table did.
enum class TableChange { Added, Replaced };

// Fonts and character tables, in the order they were added.
class CatalogueStore {
public:
    explicit CatalogueStore(Database& db) : m_db(db) {}

    QList<FontEntry> fonts() const;
    std::optional<FontEntry> fontByName(const QString& name) const;
    std::optional<FontEntry> fontByFileName(const QString& fileName) const;
    Result<void> addFont(const FontEntry& font);

    QList<TableEntry> tables() const;
    std::optional<QString> tableText(const QString& title) const;
    // Stores a table; an existing title gets the new text and its earlier text is kept as a
    // revision, in one transaction.
    // uploader: the user who uploads it, kept from the first upload on.
    Result<TableChange> putTable(const QString& title, const QString& fileName, const QString& text,
                                 qint64 characterCount, const QString& uploader = {});
    // What a user's uploads take: how many tables, and their texts' bytes in UTF-8.
    struct Usage {
        qint64 tables = 0;
        qint64 bytes = 0;
    };
    Usage usageOf(const QString& uploader) const;
    int tableRevisionCount(const QString& title) const;

private:
    Database& m_db;
};
