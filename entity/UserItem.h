#pragma once

#include <QString>
#include <QStringList>

#include "BaseDataEntity.h"

// The user: the login request, and the logged-in user built from the login reply.
class UserItem : public BaseDataEntity {
public:
    explicit UserItem(const JSON& json);
    UserItem(const QString& uid, const QString& pwd, const QString& diskSn,
             const QString& clientVersion);

    SCRIBORA_USER_FIELDS(SCRIBORA_RECORD_ACCESSORS)

private:
    UserItem();

    SCRIBORA_USER_FIELDS(SCRIBORA_RECORD_MEMBER)
};
