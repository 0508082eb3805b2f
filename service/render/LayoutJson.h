#pragma once

#include "layout/PageLayout.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The machine-readable layout of a template, for slicing scanned sheets: the page size and,
// for every cell, its page (1-based), outer frame box and character as code text.
QByteArray layoutJson(const QString& uid, const QString& title, const PageLayout& layout,
                      const QList<char32_t>& characters, qint64 writeCount);
