/*
 * Resolves each service address on the first call to its function and keeps it in a local static,
 * so a setting changed later is not seen until the program restarts.
 */
#include "UrlResources.h"

#include "ClientSettings.h"

const QString& UrlResources::userLoginManagerUrl() {
    static const QString url = ClientSettings::read(
        "SCRIBORA_LOGIN_URL",
        ClientSettings::serviceBaseUrl() + "/userauthmanagement/userloginmanagerhandler.ashx");
    return url;
}

const QString& UrlResources::templateManagerUrl() {
    static const QString url = ClientSettings::read(
        "SCRIBORA_TEMPLATE_URL",
        ClientSettings::serviceBaseUrl() + "/templatemanagement/templatemanagerhandler.ashx");
    return url;
}
