#pragma once

#include <QtGlobal>

// What a failed call's "ErrorCode" says, so that the client tells one failure from another by
// its code, never by its Chinese text. HTTP statuses (100 to 599) stand for themselves, as
// BaseClient gives them for a reply that is not 2xx.
namespace wire::ErrorCode {

// Failures on the client's side: no reply came.
inline constexpr qint64 Unreachable = -1;  // no connection, or the connection broke
inline constexpr qint64 TimedOut = -2;     // no reply within the time-out
inline constexpr qint64 NotSent = -3;      // refused before sending (plain HTTP to another host)

// Refusals by the service, in a reply with Exception true.
inline constexpr qint64 Refused = 1000;  // any other refusal: a parameter, a missing table…
inline constexpr qint64 BadAppKey = 1001;
inline constexpr qint64 BadCredentials = 1002;
inline constexpr qint64 Throttled = 1003;
inline constexpr qint64 Busy = 1004;
inline constexpr qint64 NotPermitted = 1005;  // not logged in, or no right to the tool
inline constexpr qint64 NotYourTemplate = 1006;
inline constexpr qint64 QuotaReached = 1007;
inline constexpr qint64 StorageFull = 1008;
inline constexpr qint64 ServerFault = 1009;  // the service failed, not the call
inline constexpr qint64 TitleTaken = 1010;   // a character table of that title is another's
inline constexpr qint64 Unavailable = 1011;  // the service's database is away for now

}  // namespace wire::ErrorCode
