#pragma once

#include <QList>
#include <memory>

#include "Json.h"

// The construction rule shared by every list record: one item per element of a JSON array, in
// order; nothing is printed. Anything but an array (an error object, null, a scalar) gives an
// empty list: walking an error object's members would turn a failed call into blank entries.
template <class Item>
QList<std::shared_ptr<Item>> listFromJson(const JSON& json) {
    QList<std::shared_ptr<Item>> out;
    if (!json.isArray()) return out;
    const auto elements = json.items();
    out.reserve(elements.size());
    for (const auto& element : elements) out.append(std::make_shared<Item>(element.second));
    return out;
}
