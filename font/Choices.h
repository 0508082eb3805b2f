#pragma once

#include "Result.h"

#include <QHash>
#include <QString>
#include <QStringList>

// A designer's overrides of the chooser, kept in a choices file (by default choices.json in
// the first cut folder): for a character, the sample to use, or none of them.
namespace font {

struct Override {
    QString pick;           // the sample's absolute path; empty with rejected
    bool rejected = false;  // none of the samples is good enough: write it again

    friend bool operator==(const Override&, const Override&) = default;
};

struct Choices {
    QHash<char32_t, Override> overrides;
};

QString defaultChoicesPath(const QString& firstFolder);
// A file that does not exist reads as no overrides; a damaged one is refused.
Result<Choices> readChoices(const QString& path);
// The choices of a build over folders: path, or when it is empty the first folder's file.
Result<Choices> readChoicesFor(const QString& path, const QStringList& folders);
// Atomically; picks are stored relative to the file's folder, so folders can move together.
Result<void> writeChoices(const QString& path, const Choices& choices);

}  // namespace font
