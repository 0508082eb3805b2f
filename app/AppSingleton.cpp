/*
 * Keeps the logged-in user in one function-local static shared pointer, which both accessors reach
 * through storage().
 */
#include "AppSingleton.h"

namespace {
std::shared_ptr<UserItem>& storage() {
    static std::shared_ptr<UserItem> user;
    return user;
}
}  // namespace

std::shared_ptr<UserItem> AppSingleton::loginUser() {
    return storage();
}

void AppSingleton::setLoginUser(std::shared_ptr<UserItem> user) {
    storage() = std::move(user);
}
