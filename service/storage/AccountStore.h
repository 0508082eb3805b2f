#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class Database;

struct Account {
    QString uid, name, title, dept, roleGuid;
    QStringList funcMenus, fontNames, recentFonts;
    QByteArray passwordHash;  // Argon2id, encoded
};

class AccountStore {
public:
    explicit AccountStore(Database& db) : m_db(db) {}

    std::optional<Account> find(const QString& uid) const;
    QList<Account> list() const;  // by uid; without password hashes
    bool add(const Account& account, QString* error);
    bool setPasswordHash(const QString& uid, const QByteArray& hash, QString* error);
    bool remove(const QString& uid, QString* error);

private:
    Database& m_db;
};
