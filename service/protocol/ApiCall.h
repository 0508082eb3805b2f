#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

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

// The reply to a refused call: Exception true and the Chinese reason.
QJsonObject refusalReply(const QString& message);

// Marks a record as a successful reply.
QJsonObject successReply(QJsonObject record);
