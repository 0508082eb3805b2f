#pragma once

#include <QString>

class UrlResources {
public:
    UrlResources() = delete;
    // SCRIBORA_LOGIN_URL, else the service base URL + the login path.
    static const QString& userLoginManagerUrl();
    // SCRIBORA_TEMPLATE_URL, else the service base URL + the template path.
    static const QString& templateManagerUrl();
};
