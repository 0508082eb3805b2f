#pragma once

#include <QString>
#include <QStringList>

// Code table files: entries joined by CR LF, nothing before the first or after the last.
namespace CodeTable {
QString write(const QStringList& entries);
QStringList read(const QString& text);
}  // namespace CodeTable
