#pragma once

#include "Manifest.h"
#include "Result.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

// The written cells of one or more cut folders (what scribora-slice made), gathered by
// character: several repeats on a sheet, several sheets, several folders.
namespace font {

struct Sample {
    char32_t character = 0;
    QString folder;  // the cut folder, absolute
    QString file;    // relative to the folder: "U+4E00/U+4E00_2.png"
    int repeat = 0;
    int page = 0;
    QString revision;
    bool blank = true, clipped = false, doubtful = false;  // as the slicer found
    QRectF inner;             // the inner frame in the image's pixels; empty when none
    manifest::Guides guides;  // what is printed in the cell, from the page; may be empty

    QString path() const { return folder + u'/' + file; }
};

struct Writing {
    QStringList folders;         // absolute, as given
    QList<char32_t> characters;  // every character the folders' templates ask for, first seen first
    QHash<char32_t, QList<Sample>> samples;  // of each character, blank ones included
};

// Reads the folders' manifests. An empty folder, one without a manifest or with a damaged
// one is refused with a message naming it.
Result<Writing> readCutFolders(const QStringList& folders);

}  // namespace font
