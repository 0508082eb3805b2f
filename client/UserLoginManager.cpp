#include "UserLoginManager.h"

#include "ScriboraClientConfig.h"
#include "ServiceCall.h"
#include "UrlResources.h"

void UserLoginManager::Login(std::shared_ptr<UserItem> user,
                             std::function<void(std::shared_ptr<UserItem>)> completionHandler) {
    static const QStringList names{"Uid", "Pwd", "DiskSn", "PlatformId", "ClientVersion"};
    const QVariantMap dict = paramsFromRecord(*user, names);
    user.reset();  // the request record is not kept
    CallWebApi(dict, UrlResources::userLoginManagerUrl(), QStringLiteral("Login"),
               ScriboraClientConfig::appKey(),
               [handler = std::move(completionHandler)](const JSON& json) {
                   handler(std::make_shared<UserItem>(json));
               });
}

void UserLoginManager::Logout(std::function<void(std::shared_ptr<UserItem>)> completionHandler) {
    CallWebApi(UrlResources::userLoginManagerUrl(), QStringLiteral("Logout"),
               ScriboraClientConfig::appKey(),
               [handler = std::move(completionHandler)](const JSON& json) {
                   handler(std::make_shared<UserItem>(json));
               });
}
