#pragma once

#include <QString>

class ScriboraClientConfig {
public:
    ScriboraClientConfig() = delete;
    // The application key sent with every call: SCRIBORA_APP_KEY, read once.
    static const QString& appKey();
};
