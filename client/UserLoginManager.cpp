/*
 * Turns login and logout into web calls whose JSON reply becomes a new UserItem for the handler.
 * Both go to the same address and differ in the method name and in the parameters, which only
 * login sends.
 */
#include "UserLoginManager.h"

#include "ScriboraClientConfig.h"
#include "Methods.h"
#include "RecordKeys.h"
#include "ServiceCall.h"
#include "UrlResources.h"

void UserLoginManager::Login(std::shared_ptr<UserItem> user,
                             std::function<void(std::shared_ptr<UserItem>)> completionHandler) {
    static const QStringList names = wire::loginParamKeyNames();
    // user must not be null. Its values are copied into dict here, before the record is released
    // below.
    const QVariantMap dict = paramsFromRecord(*user, names);
    user.reset();  // the request record is not kept
    CallWebApi(dict, UrlResources::userLoginManagerUrl(), wire::method::Login,
               ScriboraClientConfig::appKey(),
               [handler = std::move(completionHandler)](const JSON& json) {
                   handler(std::make_shared<UserItem>(json));
               });
}

void UserLoginManager::Logout(std::function<void(std::shared_ptr<UserItem>)> completionHandler) {
    CallWebApi(UrlResources::userLoginManagerUrl(), wire::method::Logout,
               ScriboraClientConfig::appKey(),
               [handler = std::move(completionHandler)](const JSON& json) {
                   handler(std::make_shared<UserItem>(json));
               });
}
