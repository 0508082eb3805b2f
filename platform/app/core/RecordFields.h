#pragma once

#include <type_traits>

#include "WireKind.h"

// A record's fields are written out from its X(name, kind) lists (wire/RecordKeys.h,
// wire/TemplateParamKeys.h), so a field is named once for the record and the wire alike. For
// each field: the member m_<name>, the getter <name>() by value, the setter set<name>() and its
// registration under <name>. In a record:
//
//   public:
//       SCRIBORA_USER_FIELDS(SCRIBORA_RECORD_ACCESSORS)
//   private:
//       SCRIBORA_USER_FIELDS(SCRIBORA_RECORD_MEMBER)
//
// and in its constructor, before any value is read, so that keys() keeps the list's order:
//
//   addFields({SCRIBORA_USER_FIELDS(SCRIBORA_RECORD_ENTRY)});

// Numbers and flags by value, texts and lists by const reference.
template <class T>
using RecordSetterArg = std::conditional_t<std::is_scalar_v<T>, T, const T&>;

#define SCRIBORA_RECORD_TYPE(kind) wire::TypeOf<wire::Kind::kind>

#define SCRIBORA_RECORD_ACCESSORS(name, kind)                       \
    SCRIBORA_RECORD_TYPE(kind) name() const {                       \
        return m_##name;                                            \
    }                                                               \
    void set##name(RecordSetterArg<SCRIBORA_RECORD_TYPE(kind)> v) { \
        m_##name = v;                                               \
    }

#define SCRIBORA_RECORD_MEMBER(name, kind) SCRIBORA_RECORD_TYPE(kind) m_##name{};

#define SCRIBORA_RECORD_ENTRY(name, kind) {#name, &m_##name},
