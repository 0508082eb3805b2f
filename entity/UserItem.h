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

    virtual QString Uid() const { return m_uid; }
    virtual void setUid(const QString& v) { m_uid = v; }
    virtual QString Pwd() const { return m_pwd; }
    virtual void setPwd(const QString& v) { m_pwd = v; }
    virtual qint64 PlatformId() const { return m_platformId; }
    virtual void setPlatformId(qint64 v) { m_platformId = v; }
    virtual QString ClientVersion() const { return m_clientVersion; }
    virtual void setClientVersion(const QString& v) { m_clientVersion = v; }
    virtual QString DiskSn() const { return m_diskSn; }
    virtual void setDiskSn(const QString& v) { m_diskSn = v; }
    virtual QString Name() const { return m_name; }
    virtual void setName(const QString& v) { m_name = v; }
    virtual QString Title() const { return m_title; }
    virtual void setTitle(const QString& v) { m_title = v; }
    virtual QString Dept() const { return m_dept; }
    virtual void setDept(const QString& v) { m_dept = v; }
    virtual QString RoleGuid() const { return m_roleGuid; }
    virtual void setRoleGuid(const QString& v) { m_roleGuid = v; }
    virtual QStringList FuncMenus() const { return m_funcMenus; }
    virtual void setFuncMenus(const QStringList& v) { m_funcMenus = v; }
    virtual QStringList FontNames() const { return m_fontNames; }
    virtual void setFontNames(const QStringList& v) { m_fontNames = v; }
    virtual QStringList RecentFonts() const { return m_recentFonts; }
    virtual void setRecentFonts(const QStringList& v) { m_recentFonts = v; }

private:
    void registerFields();

    QString m_uid;
    QString m_pwd;
    qint64 m_platformId = 1;
    QString m_clientVersion;
    QString m_diskSn;
    QString m_name;
    QString m_title;
    QString m_dept;
    QString m_roleGuid;
    QStringList m_funcMenus;
    QStringList m_fontNames;
    QStringList m_recentFonts;
};
