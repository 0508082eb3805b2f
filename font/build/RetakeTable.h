#pragma once

#include "DraftGlyphs.h"
#include "Result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// What is left to write: the characters of a table that have no usable sample in the cut
// folders, as a character table to make the next template from.
namespace font {

// The characters of table (once each, in its order) that no chosen sample draws: never
// asked by the folders' templates, missing, blank, clipped, or rejected by the designer.
QList<char32_t> retakeCharacters(const QList<char32_t>& table, const DraftGlyphsResult& draft);

// Writes characters as the character tools write tables: one after another, UTF-8,
// atomically; the service's upload and every table reader take it.
Result<void> saveRetakeTable(const QString& path, const QList<char32_t>& characters);

struct RetakeOptions {
    QStringList glyphFolders;
    QString tablePath;    // read as every table file is (a BOM, else UTF-8, else GB18030)
    QString outPath;      // written as UTF-8, atomically
    QString choicesPath;  // empty: choices.json of the first folder
    bool force = false;   // replace an existing out
    std::function<void(const Progress&)> progress;
    const std::atomic_bool* cancel = nullptr;
};

struct RetakeSummary {
    qsizetype table = 0;     // distinct characters of the table
    qsizetype retake = 0;    // written to out
    qsizetype notAsked = 0;  // of those, in no template of the folders
};

Result<RetakeSummary> writeRetakeTable(const RetakeOptions& options);

}  // namespace font
