#pragma once

#include <memory>

#include "UserItem.h"

// Holds the logged-in user for the life of the process.
class AppSingleton {
public:
    AppSingleton() = delete;
    static std::shared_ptr<UserItem> loginUser();
    static void setLoginUser(std::shared_ptr<UserItem> user);
};
