#pragma once

#include <QLatin1StringView>
#include <QStringList>

#include "WireKind.h"

// The fields of the records that are not template parameters, in record order, as
// X(key, kind). The key is the JSON member name and the record field's name alike.

// Every record's own base fields.
#define SCRIBORA_BASE_FIELDS(X) \
    X(Guid, Text)               \
    X(Id, Integer)              \
    X(IsDisabled, Bool)         \
    X(ErrorCode, Integer)       \
    X(Exception, Bool)          \
    X(ExceptionMessage, Text)   \
    X(TimeStamp, Text)          \
    X(DateStamp, Text)

// The user: the login request and the login reply.
#define SCRIBORA_USER_FIELDS(X) \
    X(Uid, Text)                \
    X(Pwd, Text)                \
    X(PlatformId, Integer)      \
    X(ClientVersion, Text)      \
    X(DiskSn, Text)             \
    X(Name, Text)               \
    X(Title, Text)              \
    X(Dept, Text)               \
    X(RoleGuid, Text)           \
    X(FuncMenus, TextList)      \
    X(FontNames, TextList)      \
    X(RecentFonts, TextList)

// What Login sends, in this order: the user's fields that the service reads.
#define SCRIBORA_LOGIN_PARAMS(X) \
    X(Uid, Text)                 \
    X(Pwd, Text)                 \
    X(DiskSn, Text)              \
    X(PlatformId, Integer)       \
    X(ClientVersion, Text)

// A font for the hint text.
#define SCRIBORA_FONT_FIELDS(X) \
    X(FontName, Text)           \
    X(FileName, Text)

// A character table stored by the service; also the upload request and its reply.
#define SCRIBORA_FONT_TABLE_FIELDS(X) \
    X(Title, Text)                    \
    X(FileName, Text)                 \
    X(Base64Text, Text)

namespace wire {

// Each key as a constant, for code that reads or writes one record's members by hand.
#define SCRIBORA_WIRE_KEY_CONSTANT(name, kind) inline constexpr QLatin1StringView name{#name};
namespace userKey {
SCRIBORA_USER_FIELDS(SCRIBORA_WIRE_KEY_CONSTANT)
}
namespace fontKey {
SCRIBORA_FONT_FIELDS(SCRIBORA_WIRE_KEY_CONSTANT)
}
namespace fontTableKey {
SCRIBORA_FONT_TABLE_FIELDS(SCRIBORA_WIRE_KEY_CONSTANT)
}
#undef SCRIBORA_WIRE_KEY_CONSTANT

#define SCRIBORA_WIRE_NAME(name, kind) QStringLiteral(#name),
inline QStringList loginParamKeyNames() {
    return {SCRIBORA_LOGIN_PARAMS(SCRIBORA_WIRE_NAME)};
}
inline QStringList fontTableKeyNames() {
    return {SCRIBORA_FONT_TABLE_FIELDS(SCRIBORA_WIRE_NAME)};
}
#undef SCRIBORA_WIRE_NAME

}  // namespace wire
