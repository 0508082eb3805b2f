#pragma once

#include "TemplateGenerator.h"
#include "protocol/ApiCall.h"
#include "storage/AccountStore.h"

#include <QByteArray>
#include <QJsonValue>
#include <QSet>

#include <functional>
#include <memory>
#include <variant>

class ServiceContext;
class WorkerPool;

// The methods of the two endpoints, apart from HTTP. Every protocol-level outcome, refusals
// included, is a JSON reply; item calls answer an object, list calls an array.
class ServiceApi {
public:
    explicit ServiceApi(ServiceContext& context);
    ~ServiceApi();

    struct Reply {
        QJsonValue body;
        QByteArray newSessionToken;  // set by a successful Login
        bool sessionEnded = false;   // set by Logout: the cookie goes too
        QString user;                // who called, once known (for the access log)
    };

    // A call whose body was read but refused (no Method, Params not an object): a wrong app
    // key is named first, as for every other call.
    Reply refuseMalformed(const ApiCall& call, const QString& refusal) const;
    // User ids are short; anything longer is refused before it is kept anywhere.
    static constexpr int kMaxUidLength = 64;
    // The template endpoint; sessionToken is the cookie's value (may be empty).
    Reply templates(const ApiCall& call, const QByteArray& sessionToken);

    // One call of either endpoint, answered through answer: at once, or, for a password check,
    // once a worker has done it, so that the serving thread answers other calls meanwhile.
    // answer always runs, on the serving thread; it must itself check that whoever asked is
    // still there. The login endpoint takes Login, and Logout of the session of sessionToken
    // (may be empty); failed logins are throttled per user ID and client address.
    void call(const ApiCall& call, bool loginEndpoint, const QByteArray& sessionToken,
              const QString& clientAddress, std::function<void(Reply)> answer);

    // Whether any call waits for a worker.
    bool hasCallsInFlight() const;
    // Runs on a worker before each password check: lets a test hold them.
    void setWorkerGate(const std::function<void()>& gate);

    // Password checks at a time, and how many more may wait; beyond that a login is refused
    // as busy. Argon2 takes 64 MiB and most of a core for each.
    static constexpr int kPasswordThreads = 2;
    static constexpr int kPasswordsWaiting = 16;

    // The user of a session who may use the template service; nothing otherwise, a failure
    // when the database cannot tell.
    Result<std::optional<Account>> templateUser(const QByteArray& sessionToken);

    // The refusal while the database is away.
    static Reply unavailable();

    static constexpr const char* kTemplatePermission = "ManuScriptGen";
    // May change any user's template.
    static constexpr const char* kTemplateAdminPermission = "TemplateAdmin";

private:
    // A login whose password is still to be checked: copies, so any thread may check it.
    struct PendingLogin {
        QString uid, password, diskSn, clientVersion, clientAddress;
        qint64 platformId = 1;
        QByteArray passwordHash;  // empty for an unknown user: the dummy hash is checked
    };
    // Either the answer, or the password to check first.
    std::variant<Reply, PendingLogin> beginLogin(const ApiCall& call,
                                                 const QByteArray& sessionToken,
                                                 const QString& clientAddress);
    static bool checkPassword(const PendingLogin& login);
    Reply finishLogin(const PendingLogin& login, bool verified);
    void loginLater(const PendingLogin& login, std::function<void(Reply)> answer);

    bool appKeyMatches(const ApiCall& call) const;
    QJsonValue uploadTable(const QJsonObject& params, const Account& account);
    // The refusal of an upload under a title that uploader (empty: the service) has.
    QJsonValue titleTaken(const QString& title, const QString& uploader) const;
    QJsonValue generateTemplate(const QJsonObject& params, const Account& account);
    enum class LinkChange { Renew, Revoke };
    // RenewTemplateLink and RevokeTemplateLink: the template's owner, or a template
    // administrator, gives it a new link key or none.
    QJsonValue changeTemplateLink(const QJsonObject& params, const Account& account,
                                  LinkChange change);
    // Each template with what TemplateUrl says to account (ServiceContext::templateUrlFor).
    QJsonArray templateList(const Account& account);
    QJsonArray fontList();
    QJsonArray tableList();

    ServiceContext& m_context;
    TemplateGenerator m_generator;
    std::unique_ptr<WorkerPool> m_passwords;
    // Logins being checked, by client address and user ID: one at a time each, so that a burst
    // of parallel guesses cannot slip past the throttle before the first failure counts.
    QSet<QString> m_checking;
};

// Decodes an uploaded table strictly: valid Base64, then valid UTF-8, at most 4 MiB and
// 200,000 characters, at least one character. Gives the text or the refusal.
Result<QString> decodeUploadedTable(const QString& base64);

// The limits every stored table keeps: 1 to 200,000 characters. The refusal starts with prefix.
Result<void> checkTableText(const QString& text, const QString& prefix);

// A table's title: at most this many characters, no controls, no "/" and no "\\".
Result<void> checkTableTitle(const QString& title);

constexpr qsizetype kMaxTableBytes = 4 * 1024 * 1024;
constexpr qsizetype kMaxTableTitleCharacters = 200;
constexpr qsizetype kMaxTableCharacters = 200000;
