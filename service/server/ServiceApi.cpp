/*
 * Answers the service's JSON calls: login and logout on one endpoint, template methods on the
 * other. call() runs the first step while the database is available and answers at once, except
 * for a login that needs its password checked. That one goes through loginLater() to a worker pool
 * and comes back to finishLogin(), which reads the account again before it opens a session.
 * Template methods pass the app key, session and permission checks in templates() before they
 * reach their handlers, which return a JSON body for it to wrap.
 */
#include "ServiceApi.h"

#include "ServiceContext.h"
#include "TxtFileReaderWriter.h"
#include "WorkerPool.h"
#include "auth/PasswordHasher.h"
#include "layout/CharacterTable.h"
#include "protocol/FieldReader.h"
#include "protocol/LayoutRules.h"

#include "Methods.h"
#include "RecordKeys.h"
#include "TemplateParamKeys.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// One text serves an unknown user, a wrong password and an account changed during the check, so
// the answer does not tell which it was.
const QString kBadCredentials = QStringLiteral("用户名或密码错误");
const QString kThrottled = QStringLiteral("尝试次数过多，请稍后再试");
const QString kNoPermission = QStringLiteral("未登录或无权使用模板服务");
const QString kBadAppKey = QStringLiteral("参数错误：AppKey 无效");
const QString kBusy = QStringLiteral("服务器繁忙，请稍后再试");
const QString kUnavailable = QStringLiteral("服务暂时不可用，请稍后再试");

// A refusal carries neither a session token nor a user ID, which are the second and last fields of
// the reply.
ServiceApi::Reply refuse(const QString& message, qint64 code = wire::ErrorCode::Refused) {
    return {refusalReply(message, code), {}, false, {}};
}

// The method name comes from the caller and is echoed, so it is cut to 64 characters to keep the
// answer short.
QString unknownMethod(const QString& method) {
    return QStringLiteral("参数错误：Method 不支持“%1”").arg(method.left(64));
}

}  // namespace

bool ServiceApi::appKeyMatches(const ApiCall& call) const {
    return constantTimeEquals(call.appKey.toUtf8(), ServiceContext::appKey());
}

// Password checks have a pool of their own, with a limited queue, because hashing is slow by
// design and would hold up the serving thread.
ServiceApi::ServiceApi(ServiceContext& context)
    : m_context(context),
      m_generator(context),
      m_passwords(std::make_unique<WorkerPool>(kPasswordThreads, kPasswordsWaiting)) {
    // An unknown user's first login must not be the one that makes the dummy hash.
    PasswordHasher::dummyHash();
}

ServiceApi::~ServiceApi() = default;

void ServiceApi::setWorkerGate(const std::function<void()>& gate) {
    m_passwords->setGate(gate);
}

// Only password checks can be outstanding: every other call has its answer before call() returns.
bool ServiceApi::hasCallsInFlight() const {
    return m_passwords->outstanding() > 0;
}

ServiceApi::Reply ServiceApi::unavailable() {
    return refuse(kUnavailable, wire::ErrorCode::Unavailable);
}

// A caller without the right app key is told only that, and not what was wrong with the rest of
// the call.
ServiceApi::Reply ServiceApi::refuseMalformed(const ApiCall& call, const QString& refusal) const {
    return refuse(appKeyMatches(call) ? refusal : kBadAppKey,
                  appKeyMatches(call) ? wire::ErrorCode::Refused : wire::ErrorCode::BadAppKey);
}

// The first half of a login, before any hashing. It returns a Reply when the matter is settled
// already, or else a PendingLogin with copies of everything the worker and finishLogin() need.
std::variant<ServiceApi::Reply, ServiceApi::PendingLogin> ServiceApi::beginLogin(
    const ApiCall& call, const QByteArray& sessionToken, const QString& clientAddress) {
    if (!appKeyMatches(call)) return refuse(kBadAppKey, wire::ErrorCode::BadAppKey);
    // Logout succeeds whether or not the token belonged to an open session, so repeating it does
    // no harm.
    if (call.method == wire::method::Logout) {
        m_context.sessions().close(sessionToken);
        Reply reply{successReply({}), {}, false, {}};
        reply.sessionEnded = true;
        return reply;
    }
    if (call.method != wire::method::Login) return refuse(unknownMethod(call.method));

    PendingLogin login;
    login.clientAddress = clientAddress;
    FieldReader r(call.params);
    namespace key = wire::userKey;
    r.read(key::Uid, &login.uid);
    r.read(key::Pwd, &login.password);
    r.read(key::DiskSn, &login.diskSn);
    r.read(key::PlatformId, &login.platformId);
    r.read(key::ClientVersion, &login.clientVersion);
    // One check after the reads covers all five fields.
    if (!r.ok()) return refuse(r.error());
    if (login.uid.isEmpty()) return refuse(QStringLiteral("参数错误：Uid 不能为空"));
    // The length is limited before the ID is used as a key for the throttle and the account
    // lookup.
    if (login.uid.size() > kMaxUidLength)
        return refuse(QStringLiteral("参数错误：Uid 最多 %1 个字符").arg(kMaxUidLength));

    // A database that cannot tell is never taken for an unlocked pair or an unknown user.
    const Result<bool> locked = m_context.throttle().lockState(login.uid, clientAddress);
    if (!locked.ok()) return unavailable();
    // A locked pair is turned away here, before it can cost an account lookup or a password hash.
    if (*locked) return refuse(kThrottled, wire::ErrorCode::Throttled);
    const Result<std::optional<Account>> account = m_context.accounts().lookup(login.uid);
    if (!account.ok()) return unavailable();
    // For an unknown user the hash stays empty, which is how checkPassword() recognises one. The
    // caller is not told at this point.
    if (*account) login.passwordHash = (*account)->passwordHash;
    return login;
}

// Runs on a worker, so it uses only the copy in login and touches neither the context nor the
// database.
bool ServiceApi::checkPassword(const PendingLogin& login) {
    if (login.passwordHash.isEmpty()) {
        // An unknown user costs as much as a known one, so timing tells no one which IDs exist.
        PasswordHasher::verifyDummy(login.password);
        return false;
    }
    return PasswordHasher::verify(login.passwordHash, login.password);
}

// The second half of a login, run when the worker's result is in. Nothing learned in beginLogin()
// is relied on here without comparing it with the account as it is now.
ServiceApi::Reply ServiceApi::finishLogin(const PendingLogin& login, bool verified) {
    LoginThrottle& throttle = m_context.throttle();
    // Read again: the account may have gone, or its password changed, while the check ran.
    const Result<std::optional<Account>> found = m_context.accounts().lookup(login.uid);
    if (!found.ok()) return unavailable();
    const std::optional<Account>& account = *found;
    // Comparing the hashes catches a password changed during the check: the old password was
    // verified against the old hash, but the account now holds another, so the login is refused.
    // Each of these cases counts as a failed attempt.
    if (!verified || !account || account->passwordHash != login.passwordHash) {
        throttle.recordFailure(login.uid, login.clientAddress);
        return refuse(kBadCredentials, wire::ErrorCode::BadCredentials);
    }
    throttle.recordSuccess(login.uid, login.clientAddress);

    namespace key = wire::userKey;
    QJsonObject user;
    user.insert(key::Uid, account->uid);
    // The record keeps its password field, but the password is not sent back.
    user.insert(key::Pwd, QString());
    // The platform, the client version and, below, the disk number are echoed from the request;
    // the other fields come from the account.
    user.insert(key::PlatformId, login.platformId);
    user.insert(key::ClientVersion, login.clientVersion);
    user.insert(key::DiskSn, login.diskSn);
    user.insert(key::Name, account->name);
    user.insert(key::Title, account->title);
    user.insert(key::Dept, account->dept);
    user.insert(key::RoleGuid, account->roleGuid);
    user.insert(key::FuncMenus, QJsonArray::fromStringList(account->funcMenus));
    user.insert(key::FontNames, QJsonArray::fromStringList(account->fontNames));
    user.insert(key::RecentFonts, QJsonArray::fromStringList(account->recentFonts));
    // An empty token means that the session could not be stored. The login is then refused, since
    // the client would hold a session that no later call could find.
    const QByteArray token = m_context.sessions().open(account->uid);
    if (token.isEmpty())
        return refuse(QStringLiteral("服务器无法保存登录会话，请稍后再试"),
                      wire::ErrorCode::ServerFault);
    return {successReply(user), token, false, account->uid};
}

void ServiceApi::call(const ApiCall& call, bool loginEndpoint, const QByteArray& sessionToken,
                      const QString& clientAddress, std::function<void(Reply)> answer) {
    // While the database is away every call is answered at once, and never as if what it
    // looked for were not there.
    std::optional<std::variant<Reply, PendingLogin>> begun =
        m_context.database().whileAvailable([&]() -> std::variant<Reply, PendingLogin> {
            if (loginEndpoint) return beginLogin(call, sessionToken, clientAddress);
            return templates(call, sessionToken);
        });
    // No value means that the database was away, so whatever the step would have answered gives
    // way to "unavailable".
    if (!begun) return answer(unavailable());
    if (Reply* reply = std::get_if<Reply>(&*begun)) return answer(std::move(*reply));
    loginLater(std::get<PendingLogin>(*begun), std::move(answer));
}

// The answer is given exactly once: here, when the check cannot start, or from the completion
// after the worker is done.
void ServiceApi::loginLater(const PendingLogin& login, std::function<void(Reply)> answer) {
    const QString key = login.clientAddress + u'\n' + login.uid;
    // One check at a time for each address and user. Without this, many guesses sent together
    // would all pass the throttle before the first failure was recorded.
    if (m_checking.contains(key)) return answer(refuse(kThrottled, wire::ErrorCode::Throttled));
    // Room is checked before the key is entered in m_checking, because only the completion takes
    // it out again: a key whose job did not run would stay throttled.
    if (m_passwords->full()) return answer(refuse(kBusy, wire::ErrorCode::Busy));
    m_checking.insert(key);
    m_passwords->submit<bool>([login] { return checkPassword(login); },
                              [this, login, key, answer = std::move(answer)](bool verified) {
                                  // The key is released first, whatever the outcome, so that even
                                  // an "unavailable" answer leaves the user able to try again.
                                  m_checking.remove(key);
                                  // The database is checked afresh, since it may have gone away
                                  // between call() and the end of the hashing.
                                  std::optional<Reply> reply = m_context.database().whileAvailable(
                                      [&] { return finishLogin(login, verified); });
                                  answer(reply ? std::move(*reply) : unavailable());
                              });
}

// The gate for every template method. The handlers below it take an account that exists and has
// the template permission, and do not check either again.
ServiceApi::Reply ServiceApi::templates(const ApiCall& call, const QByteArray& sessionToken) {
    if (!appKeyMatches(call)) return refuse(kBadAppKey, wire::ErrorCode::BadAppKey);

    const Result<std::optional<Account>> user = templateUser(sessionToken);
    if (!user.ok()) return unavailable();
    const std::optional<Account>& account = *user;
    // No session, a removed user and a missing permission all end here with the same refusal.
    if (!account) return refuse(kNoPermission, wire::ErrorCode::NotPermitted);

    const QString& m = call.method;
    // Handlers report their own refusals in the body, so these too go out with the account's ID.
    const auto answer = [&account](QJsonValue body) {
        return Reply{std::move(body), {}, false, account->uid};
    };
    if (m == wire::method::GetTemplateParamList) return answer(templateList(*account));
    if (m == wire::method::GetTemplateFontList) return answer(fontList());
    if (m == wire::method::GetTemplateFontTableList) return answer(tableList());
    if (m == wire::method::UploadTemplateFontTableItem)
        return answer(uploadTable(call.params, *account));
    if (m == wire::method::GetTemplateItem) return answer(generateTemplate(call.params, *account));
    if (m == wire::method::RenewTemplateLink)
        return answer(changeTemplateLink(call.params, *account, LinkChange::Renew));
    if (m == wire::method::RevokeTemplateLink)
        return answer(changeTemplateLink(call.params, *account, LinkChange::Revoke));
    return refuse(unknownMethod(m));
}

// Has three outcomes: a failure when the database cannot tell, an empty optional when the caller
// may not use templates, or the account. Callers must keep the first two apart, or an outage would
// look like a lost session.
Result<std::optional<Account>> ServiceApi::templateUser(const QByteArray& sessionToken) {
    // The account is read on every call, so a removed user or a withdrawn menu takes effect
    // at once, without waiting for the session to expire.
    const Result<QString> uid = m_context.sessions().userOf(sessionToken);
    if (!uid.ok()) return uid.asFailure();
    if (uid->isEmpty()) return std::optional<Account>();
    Result<std::optional<Account>> account = m_context.accounts().lookup(*uid);
    if (!account.ok() || !*account) return account;
    // A valid session is not enough: without the template menu the account is treated as if nobody
    // were logged in.
    if (!(*account)->funcMenus.contains(QLatin1String(kTemplatePermission)))
        return std::optional<Account>();
    return account;
}

// Lists the stored templates of all owners, each with its layout rules taken out and a link worked
// out for the asking account.
QJsonArray ServiceApi::templateList(const Account& account) {
    QJsonArray out;
    for (const StoredTemplate& t : m_context.templates().list()) {
        QJsonObject record = withoutLayoutRules(t.params);
        record.insert(wire::kTemplateUrlKey, m_context.templateUrlFor(t, account.uid));
        out.append(record);
    }
    return out;
}

QJsonArray ServiceApi::fontList() {
    QJsonArray out;
    for (const FontEntry& f : m_context.catalogue().fonts())
        out.append(
            QJsonObject{{wire::fontKey::FontName, f.name}, {wire::fontKey::FileName, f.fileName}});
    return out;
}

// The text field is present but empty: a list would grow with the contents of every table if it
// carried them.
QJsonArray ServiceApi::tableList() {
    QJsonArray out;
    for (const TableEntry& t : m_context.catalogue().tables())
        out.append(QJsonObject{{wire::fontTableKey::Title, t.title},
                               {wire::fontTableKey::FileName, t.fileName},
                               {wire::fontTableKey::Base64Text, QString()}});
    return out;
}

// The limit counts code points, not UTF-16 units. size() can only be the larger of the two, so the
// conversion is needed only when it is over the limit: 40 characters outside the BMP have a size
// of 80 but count as 40.
Result<void> checkTableTitle(const QString& title) {
    // Every table list carries every title: they stay short and plain.
    if (title.size() > kMaxTableTitleCharacters &&
        QStringView(title).toUcs4().size() > kMaxTableTitleCharacters)
        return Failure{
            QStringLiteral("参数错误：Title 最多 %1 个字符").arg(kMaxTableTitleCharacters)};
    for (const QChar c : title)
        if (c.category() == QChar::Other_Control || c == u'/' || c == u'\\')
            return Failure{QStringLiteral("参数错误：Title 不能含控制字符、“/”或“\\”")};
    return {};
}

// The checks run from cheap to costly: length of the text, strict decoding, exact byte size,
// character encoding, then number of characters. Each failure has its own message for the client.
Result<QString> decodeUploadedTable(const QString& base64) {
    // Built once for the two size checks. The first bound rounds up to whole groups: 4 bytes need
    // (4 + 2) / 3 × 4 = 8 characters.
    const Failure tooLarge{
        QStringLiteral("参数错误：Base64Text 超过 %1 MiB").arg(kMaxTableBytes / (1024 * 1024))};
    // Base64 of kMaxTableBytes is at most this long; refuse larger texts before decoding them.
    if (base64.size() > (kMaxTableBytes + 2) / 3 * 4) return tooLarge;
    // Characters outside Latin-1 are lost in this conversion; comparing the result with the
    // original text below brings that out.
    const QByteArray encoded = base64.toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(
        encoded, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // Only the one encoding of the bytes: padded, Latin-1 and with zero padding bits ("QR=="
    // decodes, but only "QQ==" is the encoding of "A").
    const bool canonical =
        decoded && base64 == QString::fromLatin1(encoded) && decoded.decoded.toBase64() == encoded;
    if (!canonical) return Failure{QStringLiteral("参数错误：Base64Text 不是有效的 Base64 文本")};
    // The length check works in groups of three bytes, so up to two bytes too many can get past
    // it. The exact size is tested here.
    if (decoded.decoded.size() > kMaxTableBytes) return tooLarge;
    // The same rules as a table file on the desktop: a BOM decides, else UTF-8, else GB18030.
    const std::optional<QString> text = TxtFileReaderWriter::decode(decoded.decoded);
    if (!text)
        return Failure{QStringLiteral(
            "参数错误：Base64Text 解码后不是可识别的文本（UTF-8、UTF-16、UTF-32 或 GB18030）")};
    const Result<void> checked = checkTableText(*text, QStringLiteral("参数错误：Base64Text "));
    if (!checked.ok()) return Failure{checked.error()};
    return *text;
}

// Counts what tableCharacters() finds, not the length of the text, so a text that yields no
// characters is refused even when it is not empty. The prefix lets each caller name the source in
// the message.
Result<void> checkTableText(const QString& text, const QString& prefix) {
    const qsizetype count = tableCharacters(text).size();
    if (count > kMaxTableCharacters)
        return Failure{prefix + QStringLiteral("的字符数超过 %1 个").arg(kMaxTableCharacters)};
    if (count == 0) return Failure{prefix + QStringLiteral("不含任何字符")};
    return {};
}

// Checks the fields first, then who holds the title, then the quotas, and only then writes.
// Refusals before the write leave the catalogue as it was.
QJsonValue ServiceApi::uploadTable(const QJsonObject& params, const Account& account) {
    QString title, fileName, base64;
    FieldReader r(params);
    r.read(wire::fontTableKey::Title, &title);
    r.read(wire::fontTableKey::FileName, &fileName);
    r.read(wire::fontTableKey::Base64Text, &base64);
    if (!r.ok()) return refusalReply(r.error());
    if (title.trimmed().isEmpty()) return refusalReply(QStringLiteral("参数错误：Title 不能为空"));
    if (const Result<void> named = checkTableTitle(title); !named.ok())
        return refusalReply(named.error());
    const Result<QString> text = decodeUploadedTable(base64);
    if (!text.ok()) return refusalReply(text.error());
    // The default name is taken from the title, which has passed checkTableTitle() and so holds no
    // path separators.
    if (fileName.isEmpty()) fileName = title + QStringLiteral(".txt");
    // A table is its uploader's: the templates of others were made from it, and their owners
    // expect it as they chose it.
    const std::optional<QString> uploader = m_context.catalogue().tableUploader(title);
    // No value means that the title is free. An empty one marks a table of the service itself; it
    // equals no account's ID, so such a table cannot be replaced from here.
    if (uploader && *uploader != account.uid) return titleTaken(title, *uploader);
    const ServiceContext::Quotas quotas = ServiceContext::quotas();
    const CatalogueStore::Usage used = m_context.catalogue().usageOf(account.uid);
    // Replacing one's own table adds none, so a user who has reached the limit can still update
    // the tables they have.
    if (!uploader && used.tables >= quotas.tables)
        return refusalReply(
            QStringLiteral("已达到配额：每位用户最多上传 %1 个字符表").arg(quotas.tables),
            wire::ErrorCode::QuotaReached);
    // Size is counted in UTF-8, whatever encoding was uploaded: a common hanzi that takes two
    // bytes in a GB18030 file counts as three.
    if (used.bytes + text->toUtf8().size() > quotas.tableBytes)
        return refusalReply(QStringLiteral("已达到配额：每位用户上传的字符表最多共 %1 MiB")
                                .arg(quotas.tableBytes / (1024 * 1024)),
                            wire::ErrorCode::QuotaReached);
    // OwnOnly has the store test the ownership itself, because someone else may take the title
    // between the look above and this write. That case comes back as TitleTaken and gets the same
    // answer as the early check.
    const Result<TableChange> stored =
        m_context.catalogue().putTable(title, fileName, *text, tableCharacters(*text).size(),
                                       account.uid, CatalogueStore::Replace::OwnOnly);
    if (!stored.ok() && stored.errorCode() == wire::ErrorCode::TitleTaken)
        return titleTaken(title, m_context.catalogue().tableUploader(title).value_or(QString()));
    if (!stored.ok()) return refusalReply(stored.asFailure());
    // Returns the title and the file name as stored, including a default name, but not the text
    // the client has just sent.
    return successReply(QJsonObject{{wire::fontTableKey::Title, title},
                                    {wire::fontTableKey::FileName, fileName},
                                    {wire::fontTableKey::Base64Text, QString()}});
}

// Names the holder of the title, so the user knows whom to ask. Without an account or a display
// name for the uploader, the bare ID is given.
QJsonValue ServiceApi::titleTaken(const QString& title, const QString& uploader) const {
    const QString what = QStringLiteral("字符表“%1”").arg(title);
    QString whose = QStringLiteral("是服务自带的");
    if (!uploader.isEmpty()) {
        const std::optional<Account> owner = m_context.accounts().find(uploader);
        whose = owner && !owner->name.isEmpty()
                    ? QStringLiteral("属于用户 %1（%2）").arg(owner->name, uploader)
                    : QStringLiteral("属于用户 %1").arg(uploader);
    }
    return refusalReply(what + whose + QStringLiteral("，不能覆盖；请换一个标题上传"),
                        wire::ErrorCode::TitleTaken);
}

QJsonValue ServiceApi::generateTemplate(const QJsonObject& params, const Account& account) {
    const Result<TemplateParams> p = TemplateParams::fromJson(params);
    if (!p.ok()) return refusalReply(p.error());
    // The generator is told who asks and whether they are a template administrator.
    const TemplateGenerator::Requester requester{
        account.uid, account.funcMenus.contains(QLatin1String(kTemplateAdminPermission))};
    const Result<StoredTemplate> stored = m_generator.generate(*p, requester);
    if (!stored.ok()) return refusalReply(stored.asFailure());
    // The record is built from what was stored, not from the request, so the client sees the
    // template as it was saved.
    QJsonObject record = withoutLayoutRules(stored->params);
    record.insert(wire::kTemplateUrlKey, m_context.templateUrlFor(*stored, account.uid));
    return successReply(record);
}

// Renews or revokes a template's link; both come down to storing a different link key.
QJsonValue ServiceApi::changeTemplateLink(const QJsonObject& params, const Account& account,
                                          LinkChange change) {
    QString uid;
    FieldReader r(params);
    r.read("Uid", &uid);
    if (!r.ok()) return refusalReply(r.error());
    // The form of the ID is checked before the store is searched. A malformed ID and an unknown
    // one get the same refusal.
    std::optional<StoredTemplate> stored =
        isTemplateUid(uid) ? m_context.templates().find(uid) : std::nullopt;
    if (!stored) return refusalReply(QStringLiteral("参数错误：Uid 不是已有模板的标识"));
    const bool admin = account.funcMenus.contains(QLatin1String(kTemplateAdminPermission));
    // A template without an owner, such as one made by the service, can be changed only by an
    // administrator.
    if ((stored->owner.isEmpty() || stored->owner != account.uid) && !admin)
        return refusalReply(QStringLiteral("无权更改此模板的链接"),
                            wire::ErrorCode::NotYourTemplate);
    // Revoking stores an empty key in place of a new one.
    const QString key = change == LinkChange::Renew ? newTemplateLinkKey() : QString();
    if (!m_context.templates().replaceLinkKey(uid, key))
        return refusalReply(QStringLiteral("无法保存模板“%1”的链接").arg(uid),
                            wire::ErrorCode::ServerFault);
    // The copy was read before the change, and the link below is built from it, so it needs the
    // new key as well.
    stored->linkKey = key;
    // Whoever may change the link gets it: an administrator hands it on for the owner.
    QJsonObject record = stored->params;
    record.insert(wire::kTemplateUrlKey, m_context.templateUrl(*stored));
    return successReply(record);
}
