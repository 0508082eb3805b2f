#pragma once

#include <functional>
#include <memory>

#include "BaseClient.h"
#include "UserItem.h"

class UserLoginManager : public BaseClient {
public:
    UserLoginManager() = delete;
    // Sends Uid, Pwd, DiskSn, PlatformId and ClientVersion; the handler gets the reply's user.
    static void Login(std::shared_ptr<UserItem> user,
                      std::function<void(std::shared_ptr<UserItem>)> completionHandler);
};
