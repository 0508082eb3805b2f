/*
 * Turns a request body into an ApiCall and builds the JSON envelopes of the replies. A body that
 * is no JSON object gives nothing at all, while a readable object with a bad member gives a
 * ParsedCall holding a Failure, so the caller can tell the two apart and answer the second in the
 * protocol's own form.
 */
#include "ApiCall.h"

#include <QJsonDocument>
#include <QJsonParseError>

std::optional<ParsedCall> parseApiCall(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject root = doc.object();
    ApiCall call;
    // Read first, so that a refused call can still be checked for its key.
    const QJsonValue appKey = root.value(QLatin1String("AppKey"));
    // An AppKey that is missing or not text reads as empty and is not refused here.
    call.appKey = appKey.isString() ? appKey.toString() : QString();
    const QJsonValue method = root.value(QLatin1String("Method"));
    if (!method.isString() || method.toString().isEmpty()) {
        return ParsedCall{call, Failure{QStringLiteral("参数错误：Method 不能为空")}};
    }
    call.method = method.toString();
    const QJsonValue params = root.value(QLatin1String("Params"));
    if (params.isObject()) {
        // A missing or null Params leaves the default empty object; an array, text, number or
        // boolean is refused.
        call.params = params.toObject();
    } else if (!params.isUndefined() && !params.isNull()) {
        return ParsedCall{call, Failure{QStringLiteral("参数错误：Params 必须是对象")}};
    }
    return ParsedCall{call, {}};
}

QJsonObject refusalReply(const QString& message, qint64 code) {
    QJsonObject reply;
    reply.insert(QLatin1String("Exception"), true);
    reply.insert(QLatin1String("ExceptionMessage"), message);
    reply.insert(QLatin1String("ErrorCode"), code);
    return reply;
}

QJsonObject refusalReply(const Failure& failure) {
    // A code of 0 counts as none and becomes Refused.
    return refusalReply(failure.text, failure.code ? failure.code : wire::ErrorCode::Refused);
}

QJsonObject successReply(QJsonObject record) {
    // Overwrites members of the same names, so a record cannot carry an old Exception into the
    // reply.
    record.insert(QLatin1String("Exception"), false);
    record.insert(QLatin1String("ExceptionMessage"), QString());
    return record;
}
