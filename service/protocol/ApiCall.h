#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// One call of the wire protocol: POST {"Method", "AppKey", "Params"}.
struct ApiCall {
    QString method;
    QString appKey;
    QJsonObject params;
};

// Bodies larger than this are refused before they are parsed.
constexpr qsizetype kMaxRequestBodyBytes = 16 * 1024 * 1024;

// Reads a request body. Returns nothing when the body is not a JSON object (a transport
// fault, answered with HTTP 400). A missing "Params" reads as an empty object; a "Params"
// of another kind, or a missing "Method", is a protocol refusal reported through *refusal;
// the call then still carries its app key.
std::optional<ApiCall> parseApiCall(const QByteArray& body, QString* refusal);

// The reply to a refused call: Exception true and the Chinese reason.
QJsonObject refusalReply(const QString& message);

// Marks a record as a successful reply.
QJsonObject successReply(QJsonObject record);
