#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace wire {

// The kinds of value a record field takes on the wire, and the C++ type that holds each.
enum class Kind { Text, Integer, Float, Bool, TextList, FloatList };

template <Kind K>
struct KindType;
template <>
struct KindType<Kind::Text> {
    using type = QString;
};
template <>
struct KindType<Kind::Integer> {
    using type = qint64;
};
template <>
struct KindType<Kind::Float> {
    using type = float;
};
template <>
struct KindType<Kind::Bool> {
    using type = bool;
};
template <>
struct KindType<Kind::TextList> {
    using type = QStringList;
};
template <>
struct KindType<Kind::FloatList> {
    using type = QList<float>;
};

template <Kind K>
using TypeOf = typename KindType<K>::type;

}  // namespace wire
