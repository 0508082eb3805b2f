#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "Result.h"

class Database;

struct Account {
    QString uid, name, title, dept, roleGuid;
    QStringList funcMenus, fontNames, recentFonts;
    QByteArray passwordHash;  // Argon2id, encoded
};

class AccountStore {
public:
    explicit AccountStore(Database& db) : m_db(db) {}

    // The account, none when there is no such user, or a failure when the database cannot
    // tell: a login must never take that for a wrong password.
    Result<std::optional<Account>> lookup(const QString& uid) const;
    // The account; none as well when the database cannot tell.
    std::optional<Account> find(const QString& uid) const;
    QList<Account> list() const;  // by uid; without password hashes
    Result<void> add(const Account& account);
    Result<void> setPasswordHash(const QString& uid, const QByteArray& hash);
    // Ends the user's sessions and withdraws the links of the user's templates with it.
    Result<void> remove(const QString& uid);

private:
    Database& m_db;
};
