#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

#include "Result.h"

class Database;
class QIODevice;

struct FontEntry {
    QString name;      // offered as FontName and TipFontName
    QString fileName;  // served at /fonts/<fileName>
    qint64 size = -1;  // bytes of the file, which lives in the database; -1: not moved in yet
    QString path;      // a font listed before files lived in the database: where its file is,
                       // absolute or relative to the data folder's fonts/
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
    // Adds a font with its file, read from content to its end, in one transaction.
    Result<void> addFont(const QString& name, const QString& fileName, QIODevice& content);
    // Moves the file of a font listed before files lived in the database into it.
    Result<void> storeFontFile(const QString& fileName, QIODevice& content);
    // A font file is kept in pieces of this size, the last one shorter.
    static constexpr qint64 kFontChunkBytes = 64 * 1024;
    // Piece index of a font's file; empty when there is no such piece.
    QByteArray fontChunk(const QString& fileName, qint64 index) const;

    QList<TableEntry> tables() const;
    std::optional<QString> tableText(const QString& title) const;
    // Who may give an existing title a new text: anyone (the service itself, its
    // administrator), or only the user who uploaded it first.
    enum class Replace { Any, OwnOnly };
    // Stores a table; an existing title gets the new text and its earlier text is kept as a
    // revision, in one transaction.
    // uploader: the user who uploads it, kept from the first upload on. With Replace::OwnOnly,
    // a title uploaded by anyone else, or by no one (the service's own), is refused with code
    // TitleTaken, even when that upload happens in the same moment.
    Result<TableChange> putTable(const QString& title, const QString& fileName, const QString& text,
                                 qint64 characterCount, const QString& uploader = {},
                                 Replace replace = Replace::Any);
    // Who uploaded the table: empty for the service's own tables and those from before
    // uploaders were kept; none for an unknown title.
    std::optional<QString> tableUploader(const QString& title) const;
    // What a user's uploads take: how many tables, and their texts' bytes in UTF-8.
    struct Usage {
        qint64 tables = 0;
        qint64 bytes = 0;
    };
    Usage usageOf(const QString& uploader) const;
    int tableRevisionCount(const QString& title) const;

private:
    // Stores content's pieces and the file's size; inside the caller's transaction.
    Result<void> writeFontFile(const QString& fileName, QIODevice& content);

    Database& m_db;
};
