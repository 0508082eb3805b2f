#pragma once

#include <QList>
#include <cstdio>
#include <memory>

#include "Json.h"

// The construction rule shared by every list record: one item per element of a JSON array, in
// order, each element's key written to standard output as one line. Anything but an array (an
// error object, null, a scalar) gives an empty list and prints nothing: walking an error
// object's members would turn a failed call into blank entries.
template <class Item>
QList<std::shared_ptr<Item>> listFromJson(const JSON& json) {
    QList<std::shared_ptr<Item>> out;
    if (!json.isArray()) return out;
    const auto elements = json.items();
    out.reserve(elements.size());
    for (const auto& [key, element] : elements) {
        // One write per line, so lines from different lists never mix.
        const QByteArray line = key.toUtf8() + '\n';
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
        std::fflush(stdout);
        out.append(std::make_shared<Item>(element));
    }
    return out;
}
