#include "UserItem.h"

UserItem::UserItem(const JSON& json) {
    registerFields();
    setValue(json, {});
}

UserItem::UserItem(const QString& uid, const QString& pwd, const QString& diskSn,
                   const QString& clientVersion)
    : m_uid(uid), m_pwd(pwd), m_clientVersion(clientVersion), m_diskSn(diskSn) {
    registerFields();
}

void UserItem::registerFields() {
    addField("Uid", &m_uid);
    addField("Pwd", &m_pwd);
    addField("PlatformId", &m_platformId);
    addField("ClientVersion", &m_clientVersion);
    addField("DiskSn", &m_diskSn);
    addField("Name", &m_name);
    addField("Title", &m_title);
    addField("Dept", &m_dept);
    addField("RoleGuid", &m_roleGuid);
    addField("FuncMenus", &m_funcMenus);
    addField("FontNames", &m_fontNames);
    addField("RecentFonts", &m_recentFonts);
}
