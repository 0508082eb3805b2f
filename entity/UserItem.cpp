#include "UserItem.h"

// PlatformId is 1 until a reply says otherwise, as the service assumes when a login omits it.
UserItem::UserItem() : m_PlatformId(1) {
    addFields({SCRIBORA_USER_FIELDS(SCRIBORA_RECORD_ENTRY)});
}

UserItem::UserItem(const JSON& json) : UserItem() {
    setValue(json, {});
}

UserItem::UserItem(const QString& uid, const QString& pwd, const QString& diskSn,
                   const QString& clientVersion)
    : UserItem() {
    m_Uid = uid;
    m_Pwd = pwd;
    m_DiskSn = diskSn;
    m_ClientVersion = clientVersion;
}
