#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

#include "Manifest.h"

// Which folder each template's cells go to, under the folder a run was given. A template
// that has a folder there already (the folder itself, or one just inside it, by the uid its
// manifest names) keeps it, so that a later run adds to it. Otherwise a run that meets one
// template cuts into the given folder itself, unless that holds another template's cells; and
// a run that meets several gives each a folder of its own inside the given one, named from its
// title made safe for a file name, with the start of its uid added where that name is taken.
namespace templatefolders {

struct Met {
    QString uid, title;
};

// By uid, the folder of every template met, in the order met.
QHash<QString, QString> plan(const QString& outDir, const QList<Met>& met);

// A title as a folder name: no separators or characters a file system or a shell trips on,
// no leading dots, at most 60 characters; "模板" when nothing is left.
QString safeName(const QString& title);

// What template a folder's manifest names: nothing when it has none, or none readable.
std::optional<manifest::Head> headOf(const QString& folder);

}  // namespace templatefolders
