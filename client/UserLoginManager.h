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
    // Ends the session that the last login opened (its cookie goes with the call), so that it
    // cannot be used once the user has logged out. The handler gets the reply as a record.
    static void Logout(std::function<void(std::shared_ptr<UserItem>)> completionHandler);
};
