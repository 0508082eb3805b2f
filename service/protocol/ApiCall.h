#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include "ErrorCodes.h"
#include "Result.h"

#include <optional>

// One call of the wire protocol: POST {"Method", "AppKey", "Params"}.
struct ApiCall {
    QString method;
    QString appKey;
    QJsonObject params;
};

// Bodies larger than this are refused before they are parsed.
constexpr qsizetype kMaxRequestBodyBytes = 16 * 1024 * 1024;

// A request body read as far as it goes, and whether its call can be served.
struct ParsedCall {
    // A refused call still carries its app key.
    ApiCall call;
    Result<void> accepted;
};

// Reads a request body. Returns nothing when the body is not a JSON object (a transport
// fault, answered with HTTP 400). A missing "Params" reads as an empty object; a "Params"
// of another kind, or a missing "Method", is a protocol refusal.
std::optional<ParsedCall> parseApiCall(const QByteArray& body);

// The reply to a refused call: Exception true, the Chinese reason and the code that the client
// tells it by (wire/ErrorCodes.h).
QJsonObject refusalReply(const QString& message, qint64 code = wire::ErrorCode::Refused);
// The same for a failed step; a failure without a code of its own is a plain refusal.
QJsonObject refusalReply(const Failure& failure);

// Marks a record as a successful reply.
QJsonObject successReply(QJsonObject record);
