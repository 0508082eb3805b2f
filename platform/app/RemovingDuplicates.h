#pragma once

#include <QStringList>

// The list without repeats: each entry's first occurrence stays, in the original order.
QStringList removingDuplicates(const QStringList& list);
