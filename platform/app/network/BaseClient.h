#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>

#include "Json.h"

class QNetworkAccessManager;

// Base of the service clients: one JSON-over-HTTP call per service method.
//
// Request: POST {"Method": …, "AppKey": …, "Params": {…}}. The handler runs exactly once, on the
// main thread, with the reply's JSON, or with {"Exception": true, "ExceptionMessage": reason,
// "ErrorCode": HTTP status or -1} when the call failed.
class BaseClient {
public:
    using JsonHandler = std::function<void(const JSON&)>;

    static void CallWebApi(const QVariantMap& dict, const QString& apiUrl,
                           const QString& methodName, const QString& appKey,
                           JsonHandler completionHandler);
    static void CallWebApi(const QString& apiUrl, const QString& methodName, const QString& appKey,
                           JsonHandler completionHandler);

    // 30 s unless changed (tests shorten it).
    static void setTimeoutMs(int ms);
    static int timeoutMs();

    // The process's one network manager, with its cookie jar. Main thread only.
    static QNetworkAccessManager* networkManager();

    // The request with every value in its wire form (WireValue).
    static QByteArray requestBody(const QVariantMap& dict, const QString& methodName,
                                  const QString& appKey);
    // Builds the error object that failed calls hand to their handler.
    static JSON failure(const QString& reason, int errorCode);

protected:
    BaseClient() = delete;
};
