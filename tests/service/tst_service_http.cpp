// The whole service over real HTTP on loopback: login, sessions and rights, the catalogue,
// uploads, template generation and its pages, and transport faults.
#include "ErrorCodes.h"
#include "LayoutFile.h"
#include "ServiceFixture.h"
#include "layout/PageLayout.h"
#include "layout/TemplateRevision.h"
#include "render/PageMarks.h"
#include "render/ViewerPage.h"
#include "storage/DataFolder.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <tuple>

namespace {

// The password of the accounts that init() adds. It holds Chinese characters and a space, so each
// login also takes it through JSON as UTF-8, and login() searches the replies for those very
// bytes.
const QString kPassword = QStringLiteral("墨池 s3cret");

// Takes bytes, not text: a literal such as "永" goes in as its UTF-8 bytes, which is what lets
// uploads_data() also encode GB18030 and malformed input. A literal passed directly ends at its
// first zero byte.
QString b64(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

// Takes the text already encoded, so that a row can send Base64 that is itself wrong. The file
// name is made from the title, so a title with a slash in it gives such a file name too.
QJsonObject upload(const QString& title, const QString& base64) {
    return {{QStringLiteral("Title"), title},
            {QStringLiteral("FileName"), title + QStringLiteral(".txt")},
            {QStringLiteral("Base64Text"), base64}};
}

// layout.json as the slicer reads it.
wire::TemplateLayout readLayout(const QByteArray& json) {
    // A reply that does not parse gives a warning and an empty layout instead of a dereferenced
    // error. The caller's next comparison then fails, with the reason printed above it.
    const Result<wire::TemplateLayout> read = wire::readLayoutFile(json);
    if (!read.ok()) qWarning("layout.json does not read: %s", qPrintable(read.error()));
    return read.ok() ? *read : wire::TemplateLayout{};
}

// One entry for each cell, in the order of the cells, so this equals the table's text only when
// WriteCount is 1: "一二三" written twice would give six characters. fromUcs4 turns a character above
// U+FFFF into its two surrogates.
QString charactersOf(const wire::TemplateLayout& layout) {
    QString out;
    for (const wire::LayoutCell& cell : layout.cells) out += QString::fromUcs4(&cell.character, 1);
    return out;
}

// The marks of a page (0-based) of record with count characters, its page code carrying
// revision: what a page of that revision must hold.
QByteArray marksOfPage(const QJsonObject& record, qint64 count, const QString& revision, int page) {
    // Works out the marks afresh from the stored record, so a page is compared with what its
    // parameters call for. The record must be one the store has accepted, since neither result is
    // checked. Page is 0-based here while addresses count from 1: page 0 is pages/1.svg.
    const Result<TemplateParams> p = storedParams(record);
    const Result<PageLayout> layout = planLayout(*p, count * p->WriteCount);
    return pagemarks::marksSvg(pagemarks::planPageMarks(*p, *layout), p->Uid, revision, page,
                               layout->pageCount);
}

// A request that is accepted as it stands; tests change a field or two of the copy they get. The
// empty Uid asks for a new template, and the empty TipFontName leaves the font to the service. A
// test that changes a template must put the Uid in, or it makes a second one.
QJsonObject goodTemplate() {
    return QJsonObject{{"Title", "练习"},
                       {"Uid", ""},
                       {"PaperSizeTag", 0},
                       {"PaperDirectionTag", 0},
                       {"MarginL", 42.52},
                       {"MarginT", 42.52},
                       {"MarginR", 42.52},
                       {"MarginB", 56.69},
                       {"PaddingX", 6},
                       {"PaddingY", 6},
                       {"WidthOut", 56.69},
                       {"HeightOut", 56.69},
                       {"WidthInRadio", 0.8},
                       {"HeightInRadio", 0.8},
                       {"TipPosTag", 0},
                       {"TipFontName", ""},
                       {"TipSize", 12},
                       {"TipOffsetX", 0},
                       {"TipOffsetY", 0},
                       {"WriteCount", 1},
                       {"GlyphConfirmBoxVisible", true},
                       {"GlyphConfirmBoxOffset", 4},
                       {"OutFrameColor", "#000000"},
                       {"InFrameColor", "#C0C0C0"},
                       {"OutFrameWidth", 1},
                       {"InFrameWidth", 0.5},
                       {"CenterVisible", false},
                       {"TianGridVisible", true},
                       {"MiGridVisible", false},
                       {"HorReflineList", QJsonArray{12.5, 30}},
                       {"CopyRightLogoImageHidden", false},
                       {"FontTableTitle", "GB2312一级"}};
}

}  // namespace

// Qt Test calls init() before and cleanup() after each test function, and for a function with a
// _data partner before and after each of its rows. So every row has its own service and client,
// and nothing stored by one row can be relied on in the next. What is set in initTestCase() lasts
// for the whole process.
class HttpTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once, before the first init() builds a service. The quotas have to be in the
    // environment by then: set any later, they would come after the first read and have no effect.
    void initTestCase() {
        SCRIBORA_INIT_TEST_DATABASE();
        // Small quotas, read once per process; every other case stays below them.
        qputenv("SCRIBORA_QUOTA_TEMPLATES", "3");
        // Leaves room for the 50 tables of parallelUploadsAllStored(), while quotasHoldPerUser()
        // can still reach the limit in a short loop. A test that stores more tables as one user
        // needs this raised, together with the number in the message expected there.
        qputenv("SCRIBORA_QUOTA_TABLES", "60");
        // 1 MiB: one table of 540,000 bytes fits and two, 1,080,000 bytes, do not.
        // quotasHoldPerUser() depends on this.
        qputenv("SCRIBORA_QUOTA_TABLE_BYTES", "1048576");
    }
    void init();
    // Ends the service as soon as its row is over, before the next init() makes another.
    void cleanup() { m_service.reset(); }

    void login_data();
    void login();
    void sessionCookie();
    void throttle();
    void templateCallsNeedARightfulSession_data();
    void templateCallsNeedARightfulSession();
    void removedUserLosesSession();
    void sessionsEndWithTheAccountsChange_data();
    void sessionsEndWithTheAccountsChange();
    void sessionsOutliveARestart();
    void overlongUidIsRefusedUnkept();
    void onlyTheOwnerChangesATemplate_data();
    void onlyTheOwnerChangesATemplate();
    void listRepliesAreArrays();
    void uploads_data();
    void uploads();
    void sameTitleTwiceReplaces();
    void sqlMetacharactersStoredVerbatim();
    void generateAndViewTemplate();
    void viewerSaysWhenPagesCarryNoMarks_data();
    void viewerSaysWhenPagesCarryNoMarks();
    void updateKeepsRevisionAndUid();
    void everyRevisionStaysServed();
    void revisionAddresses_data();
    void revisionAddresses();
    void templatesFromBeforeKeepServing();
    void tableTitlesBelongToTheirUploaders_data();
    void tableTitlesBelongToTheirUploaders();
    void generationRefusals_data();
    void generationRefusals();
    void pathsStayInsideTheirFolders_data();
    void pathsStayInsideTheirFolders();
    void pagesNeedASessionOrTheLink_data();
    void pagesNeedASessionOrTheLink();
    void transportFaults();
    void callsAreJsonFromTheServiceItself_data();
    void callsAreJsonFromTheServiceItself();
    void quotasHoldPerUser();
    void unreadDownloadsTakeLittleMemory();
    void everyReplyCarriesSecurityHeaders_data();
    void everyReplyCarriesSecurityHeaders();
    void parallelUploadsAllStored();

private:
    QNetworkAccessManager& loggedIn();

    // The service under test, running in this process. Tests reach through its context to the
    // stores, to check what was kept as well as what was answered.
    std::unique_ptr<ServiceFixture> m_service;
    // Its cookie jar carries the session from one call to the next. A new manager for each row
    // starts without a session; tests that need two users at once, or none, make another one.
    std::unique_ptr<QNetworkAccessManager> m_nam;
};

// Runs before each row. Amy and bob differ by a single right, ManuScriptGen, so a call that works
// for her and not for him shows that this right decides.
void HttpTest::init() {
    m_service = std::make_unique<ServiceFixture>();
    // A failure here keeps the test function from running, so the tests themselves can use the
    // service without asking again.
    QVERIFY(m_service->ready);
    m_service->addUser(QStringLiteral("amy"), kPassword,
                       {QStringLiteral("TextManager"), QStringLiteral("ManuScriptGen")});
    // Bob can log in but has no right to the template service; templateCallsNeedARightfulSession()
    // relies on that.
    m_service->addUser(QStringLiteral("bob"), kPassword, {QStringLiteral("TextManager")});
    m_nam = std::make_unique<QNetworkAccessManager>();
}

// Logs amy in and returns the shared manager, whose jar now holds her session. QVERIFY returns
// without a value and so cannot be used in a function that returns one: a failed login only warns
// here, and the caller's next check fails on the refusal it gets.
QNetworkAccessManager& HttpTest::loggedIn() {
    const HttpReply r = m_service->login(*m_nam, QStringLiteral("amy"), kPassword);
    if (r.exception()) qWarning("login failed: %s", qPrintable(r.message()));
    return *m_nam;
}

// The wrong password, the unknown user, the empty password and the uid in another case all expect
// one and the same message, so the answer does not tell which part was wrong. The empty uid and
// the app key have messages of their own, as they say nothing about accounts.
void HttpTest::login_data() {
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("appKey");
    QTest::addColumn<QString>("message");  // empty: success
    QTest::newRow("good") << "amy" << kPassword << kAppKey << "";
    QTest::newRow("wrong password") << "amy"
                                    << "guess" << kAppKey << "用户名或密码错误";
    QTest::newRow("unknown user") << "nobody" << kPassword << kAppKey << "用户名或密码错误";
    QTest::newRow("empty password") << "amy"
                                    << "" << kAppKey << "用户名或密码错误";
    // The account is "amy". A uid is matched exactly, so another case is simply an unknown user.
    QTest::newRow("uid differs in case") << "AMY" << kPassword << kAppKey << "用户名或密码错误";
    QTest::newRow("empty uid") << "" << kPassword << kAppKey << "参数错误：Uid 不能为空";
    QTest::newRow("wrong app key") << "amy" << kPassword << "00000000-0000-0000-0000-000000000000"
                                   << "参数错误：AppKey 无效";
    QTest::newRow("no app key") << "amy" << kPassword << ""
                                << "参数错误：AppKey 无效";
}

// One body for success and refusal: an empty message in the row means success, and the checks up
// to the early return hold for both.
void HttpTest::login() {
    QFETCH(QString, uid);
    QFETCH(QString, password);
    QFETCH(QString, appKey);
    QFETCH(QString, message);
    const HttpReply r = m_service->call(*m_nam, kLoginPath, QStringLiteral("Login"),
                                        {{"Uid", uid},
                                         {"Pwd", password},
                                         {"DiskSn", "D1"},
                                         {"PlatformId", 1},
                                         {"ClientVersion", "1.0.0"}},
                                        appKey);
    // A refused login is still HTTP 200; the refusal is in the JSON body, as for the other calls.
    QCOMPARE(r.status, 200);
    QVERIFY(r.json.isObject());
    QCOMPARE(r.exception(), !message.isEmpty());
    QCOMPARE(r.message(), message);
    // A cookie comes with a success and only then, so a refused login starts no session.
    QCOMPARE(r.setCookie.isEmpty(), !message.isEmpty());
    // Checked for refusals as well as successes: neither the user object nor an error text may
    // repeat the password.
    QVERIFY(!r.body.contains(kPassword.toUtf8()));
    if (!message.isEmpty()) return;
    const QJsonObject user = r.object();
    QCOMPARE(user.value("Uid").toString(), QStringLiteral("amy"));
    // Reads as empty whether the field is blank or left out; the check is that no password comes
    // back.
    QCOMPARE(user.value("Pwd").toString(), QString());
    QCOMPARE(user.value("Name").toString(), QStringLiteral("用户 amy"));
    QCOMPARE(user.value("Dept").toString(), QStringLiteral("字库部"));
    QCOMPARE(user.value("PlatformId").toInteger(), 1);
    QCOMPARE(user.value("DiskSn").toString(), QStringLiteral("D1"));
    // The order counts too: the rights come back in the order in which init() gave them.
    QCOMPARE(user.value("FuncMenus").toArray(), (QJsonArray{"TextManager", "ManuScriptGen"}));
    QVERIFY(user.value("FontNames").isArray());
    QVERIFY(user.value("RecentFonts").isArray());
}

// Covers the cookie's attributes, the form of its token, what the database keeps of it, and that
// the template service accepts it.
void HttpTest::sessionCookie() {
    const HttpReply r = m_service->login(*m_nam, QStringLiteral("amy"), kPassword);
    QVERIFY(!r.exception());
    QVERIFY(r.setCookie.startsWith("ScriboraSession="));
    QVERIFY(r.setCookie.contains("; HttpOnly"));
    QVERIFY(r.setCookie.contains("; SameSite=Strict"));
    QVERIFY(r.setCookie.contains("; Path=/"));
    // "ScriboraSession=" is 16 characters long, so the token runs from index 16 up to the first
    // semicolon, and its length is the semicolon's position less 16. Renaming the cookie changes
    // both numbers.
    const QByteArray token = r.setCookie.mid(16, r.setCookie.indexOf(';') - 16);
    QCOMPARE(token.size(), 43);
    // Only a hash of the token is kept: the database file never holds it (on PostgreSQL,
    // sessionsOutliveARestart looks at the stored rows).
    if (m_service->databaseUrl.isEmpty()) {
        // Searches the raw bytes of the file, so the token would be found whichever table held it.
        QFile db(m_service->context->folder().databasePath());
        QVERIFY(db.open(QIODevice::ReadOnly));
        QVERIFY(!db.readAll().contains(token));
    }
    // The cookie opens the template service.
    QVERIFY(m_service->call(*m_nam, kTemplatePath, "GetTemplateFontList").json.isArray());
}

// Five wrong passwords lock a uid, so the sixth attempt is refused even with the right one. The
// first five must still get the ordinary message, which shows that the lock does not come early.
void HttpTest::throttle() {
    for (int i = 0; i < 5; ++i)
        QCOMPARE(m_service->login(*m_nam, "amy", "wrong").message(),
                 QStringLiteral("用户名或密码错误"));
    // Locked now, even for the right password; another uid is not.
    QCOMPARE(m_service->login(*m_nam, "amy", kPassword).message(),
             QStringLiteral("尝试次数过多，请稍后再试"));
    // Bob calls from the same address as amy's failed attempts, so the lock cannot be on the
    // address alone.
    QVERIFY(!m_service->login(*m_nam, "bob", kPassword).exception());
    // Unknown uids are throttled the same way, so the answer tells nothing about existence.
    for (int i = 0; i < 5; ++i) m_service->login(*m_nam, "ghost", "wrong");
    // This is the sixth attempt for "ghost", a uid without an account. It gets the message that
    // amy got, so being locked does not show that an account exists.
    QCOMPARE(m_service->login(*m_nam, "ghost", "wrong").message(),
             QStringLiteral("尝试次数过多，请稍后再试"));
}

// Five methods with four kinds of refusal each make 20 rows, and two rows for methods this address
// does not have make 22. A method added to the service belongs in the list below, to get all four
// checks.
void HttpTest::templateCallsNeedARightfulSession_data() {
    QTest::addColumn<QString>("who");  // "", "bob", "forged", "amy"
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("appKey");
    QTest::addColumn<QString>("message");
    const QStringList methods = {"GetTemplateParamList", "GetTemplateFontList",
                                 "GetTemplateFontTableList", "UploadTemplateFontTableItem",
                                 "GetTemplateItem"};
    for (const QString& m : methods) {
        QTest::addRow("no session %s", qPrintable(m))
            << "" << m << kAppKey << "未登录或无权使用模板服务";
        QTest::addRow("without ManuScriptGen %s", qPrintable(m))
            << "bob" << m << kAppKey << "未登录或无权使用模板服务";
        QTest::addRow("forged cookie %s", qPrintable(m))
            << "forged" << m << kAppKey << "未登录或无权使用模板服务";
        QTest::addRow("wrong app key %s", qPrintable(m))
            << "amy" << m << "D2E8F014-5B3A-4E9C-8F27-16C4A9B0E35E"
            << "参数错误：AppKey 无效";
    }
    // Sent with amy's session and the right key, so that only the method is left to be refused.
    QTest::newRow("unknown method")
        << "amy"
        << "DeleteEverything" << kAppKey << "参数错误：Method 不支持“DeleteEverything”";
    // Login is a method of the other address; here it has to be as unknown as a made-up name.
    QTest::newRow("login at template endpoint")
        << "amy"
        << "Login" << kAppKey << "参数错误：Method 不支持“Login”";
}

// Each method gets the parameters of a valid upload. Nothing in them gives cause for a refusal, so
// the message must come from the session, the key or the method.
void HttpTest::templateCallsNeedARightfulSession() {
    QFETCH(QString, who);
    QFETCH(QString, method);
    QFETCH(QString, appKey);
    if (who == QLatin1String("forged")) {
        // Has the 43 characters of a real token, so it is refused for being unknown and not for
        // its length. The cookie names no domain or path; the jar fills them in from the address
        // given with it.
        QNetworkCookie cookie("ScriboraSession", QByteArray(43, 'A'));
        m_nam->cookieJar()->setCookiesFromUrl({cookie}, QUrl(m_service->base + u'/'));
    } else if (!who.isEmpty()) {
        QVERIFY(!m_service->login(*m_nam, who, kPassword).exception());
    }
    // Counted before the call, to show at the end that a refused upload stored nothing.
    const int tablesBefore = m_service->context->catalogue().tables().size();
    const HttpReply r = m_service->call(*m_nam, kTemplatePath, method,
                                        upload(QStringLiteral("t"), b64("永")), appKey);
    QCOMPARE(r.status, 200);
    QVERIFY(r.json.isObject());
    QVERIFY(r.exception());
    QTEST(r.message(), "message");
    QCOMPARE(m_service->context->catalogue().tables().size(), tablesBefore);
}

// The first call shows that the session works, so the refusal after it can only come from the
// removal. The account goes through the store while the session is open: rights are looked up at
// the call, not just at login.
void HttpTest::removedUserLosesSession() {
    QNetworkAccessManager& nam = loggedIn();
    QVERIFY(m_service->call(nam, kTemplatePath, "GetTemplateFontList").json.isArray());
    QVERIFY(m_service->context->accounts().remove(QStringLiteral("amy")).ok());
    QCOMPARE(m_service->call(nam, kTemplatePath, "GetTemplateFontList").message(),
             QStringLiteral("未登录或无权使用模板服务"));
}

void HttpTest::sessionsEndWithTheAccountsChange_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("logout") << "logout";
    QTest::newRow("new password, from another process") << "passwd";
    QTest::newRow("removed and added again, from another process") << "readd";
}

// Each change must end a session that was working a moment before. Two of them are made through a
// second context, so the running service can learn of them only from what is stored.
void HttpTest::sessionsEndWithTheAccountsChange() {
    QFETCH(QString, change);
    QNetworkAccessManager& nam = loggedIn();
    QVERIFY(m_service->call(nam, kTemplatePath, "GetTemplateFontList").json.isArray());
    // The command line works on the same data folder from a process of its own.
    ServiceContext other(m_service->dataDir(), m_service->databaseUrl);
    QVERIFY(other.isReady());
    if (change == "logout") {
        const HttpReply out = m_service->call(nam, kLoginPath, "Logout");
        QCOMPARE(out.exception(), false);
        // Max-Age=0 makes the client drop its cookie at once, besides the session ending on the
        // service's side.
        QVERIFY(out.setCookie.contains("Max-Age=0"));
    } else if (change == "passwd") {
        QVERIFY(other.accounts().setPasswordHash("amy", PasswordHasher::hash("new")).ok());
    } else {
        // The new account has the same uid, password and right as the old one, so nothing about
        // the user explains a refusal. The old session must not pass to an account that merely has
        // the same uid.
        QVERIFY(other.accounts().remove("amy").ok());
        Account again;
        again.uid = "amy";
        again.funcMenus = {"ManuScriptGen"};
        again.passwordHash = PasswordHasher::hash(kPassword);
        QVERIFY(other.accounts().add(again).ok());
    }
    QCOMPARE(m_service->call(nam, kTemplatePath, "GetTemplateFontList").message(),
             QStringLiteral("未登录或无权使用模板服务"));
}

// A second context on the same data plays the restarted service: it has nothing in memory from the
// login, so it can know the token only from the database.
void HttpTest::sessionsOutliveARestart() {
    const HttpReply r = m_service->login(*m_nam, QStringLiteral("amy"), kPassword);
    // Keeps the "name=value" part before the first semicolon; the token is then all that follows
    // the first equals sign.
    const QByteArray cookie = r.setCookie.split(';').first();
    const QByteArray token = cookie.mid(cookie.indexOf('=') + 1);
    QCOMPARE(token.size(), 43);
    ServiceContext restarted(m_service->dataDir(), m_service->databaseUrl);
    // The session is found by its token and gives back the uid that logged in.
    QCOMPARE(restarted.sessions().touch(token), QStringLiteral("amy"));
    // Only a hash of the token is kept.
    QSqlQuery q(restarted.database().connection());
    // Reads the stored column itself, which works on either database, where sessionCookie()
    // searches the SQLite file.
    QVERIFY(q.exec("SELECT token_hash FROM sessions"));
    while (q.next()) QVERIFY(!q.value(0).toByteArray().contains(token));
}

// 65 characters is one more than allowed. Such a uid is refused before the throttle counts it, so
// overlong names do not pile up there.
void HttpTest::overlongUidIsRefusedUnkept() {
    const QString uid(65, u'a');
    const HttpReply r = m_service->login(*m_nam, uid, kPassword);
    QCOMPARE(r.message(), QStringLiteral("参数错误：Uid 最多 64 个字符"));
    // Ten attempts are twice the five that lock a uid in throttle(), so a uid that was counted
    // would be locked by now.
    for (int i = 0; i < 10; ++i) m_service->login(*m_nam, uid, "x");
    QVERIFY(!m_service->context->throttle().isLocked(uid, QStringLiteral("127.0.0.1")));
}

// Owner against requester, with an empty message where the change is allowed. The sample has no
// owner, so only an administrator may change it.
void HttpTest::onlyTheOwnerChangesATemplate_data() {
    QTest::addColumn<QString>("owner");  // empty: the sample made at first start
    QTest::addColumn<QString>("requester");
    QTest::addColumn<QString>("message");
    QTest::newRow("the owner") << "amy"
                               << "amy"
                               << "";
    QTest::newRow("another user") << "amy"
                                  << "cai"
                                  << "无权修改此模板";
    QTest::newRow("a template administrator") << "amy"
                                              << "ada"
                                              << "";
    QTest::newRow("the sample, a user") << ""
                                        << "cai"
                                        << "无权修改此模板";
    QTest::newRow("the sample, an administrator") << ""
                                                  << "ada"
                                                  << "";
}

// Makes or picks a template, changes its title as the requester, then compares both the answer and
// the stored record with what the row allows.
void HttpTest::onlyTheOwnerChangesATemplate() {
    QFETCH(QString, owner);
    QFETCH(QString, requester);
    QFETCH(QString, message);
    // Cai has the right to make templates and ada has that and TemplateAdmin, so both get past the
    // session check and only ownership is left to decide.
    m_service->addUser("cai", kPassword, {"ManuScriptGen"});
    m_service->addUser("ada", kPassword, {"ManuScriptGen", "TemplateAdmin"});
    QString uid;
    if (owner.isEmpty()) {
        // The list has the newest first, and the sample was made at first start, so it is the last
        // entry.
        uid = m_service->context->templates().list().constLast().uid;
    } else {
        QNetworkAccessManager& nam = loggedIn();
        QJsonObject t = goodTemplate();
        t["FontTableTitle"] = "GB2312一级";
        uid = m_service->call(nam, kTemplatePath, "GetTemplateItem", t)
                  .object()
                  .value("Uid")
                  .toString();
        QVERIFY(isTemplateUid(uid));
    }
    // A manager of its own keeps the requester's cookie apart from amy's, so both sessions exist
    // side by side.
    QNetworkAccessManager other;
    QCOMPARE(m_service->login(other, requester, kPassword).exception(), false);
    QJsonObject change = goodTemplate();
    change["Uid"] = uid;
    change["Title"] = "改过";
    change["FontTableTitle"] = "GB2312一级";
    const HttpReply r = m_service->call(other, kTemplatePath, "GetTemplateItem", change);
    QCOMPARE(r.message(), message);
    // The client tells this refusal by its code, to offer saving a copy.
    if (!message.isEmpty())
        QCOMPARE(r.json.toObject().value("ErrorCode").toInteger(),
                 wire::ErrorCode::NotYourTemplate);
    const auto stored = m_service->context->templates().find(uid);
    // Compares two booleans: the title was changed exactly when no refusal was expected. For cai
    // the title is still "练习", so both sides are false.
    QCOMPARE(stored->params.value("Title").toString() == "改过", message.isEmpty());
    QCOMPARE(stored->owner, owner);  // an administrator's change does not take the template over
}

// On success these calls answer with a bare array, not with an object around it. The seeded
// content of a new service is what the counts rest on: two tables and one template.
void HttpTest::listRepliesAreArrays() {
    QNetworkAccessManager& nam = loggedIn();
    const HttpReply fonts = m_service->call(nam, kTemplatePath, "GetTemplateFontList");
    QVERIFY(fonts.json.isArray());
    for (const QJsonValue& f : fonts.json.toArray()) {
        QVERIFY(!f.toObject().value("FontName").toString().isEmpty());
        QVERIFY(!f.toObject().value("FileName").toString().isEmpty());
    }
    const HttpReply tables = m_service->call(nam, kTemplatePath, "GetTemplateFontTableList");
    QVERIFY(tables.json.isArray());
    QCOMPARE(tables.json.toArray().size(), 2);
    // Compares the whole object, so a field added to the list would fail here. Base64Text is there
    // but blank: the list does not carry the tables' texts.
    QCOMPARE(tables.json.toArray().at(0).toObject(),
             (QJsonObject{{"Title", "GB2312"}, {"FileName", "GB2312.txt"}, {"Base64Text", ""}}));
    QCOMPARE(tables.json.toArray().at(1).toObject().value("Title").toString(),
             QStringLiteral("GB2312一级"));
    const HttpReply catalogue = m_service->call(nam, kTemplatePath, "GetTemplateParamList");
    QVERIFY(catalogue.json.isArray());
    QCOMPARE(catalogue.json.toArray().size(), 1);  // the sample
    const QJsonObject sample = catalogue.json.toArray().first().toObject();
    // The 32 fields of goodTemplate() and TemplateUrl. The layout rules kept with a record are not
    // among them, so a field more or less here means the reply to clients has changed.
    QCOMPARE(sample.size(), 33);
    // The service's own: its view address, as amy is not its owner.
    QCOMPARE(sample.value("TemplateUrl").toString(),
             m_service->context->templateViewUrl(sample.value("Uid").toString()));
    QVERIFY(sample.value("HorReflineList").isArray());
    QCOMPARE(sample.value("MarginL").toDouble(), 42.52);
    // Looks at the raw text, because a parsed number does not show how it was written. The comma
    // makes sure that the digits end there and no rounding error trails behind.
    QVERIFY(catalogue.body.contains("\"MarginL\":42.52,"));
}

// Rows with an empty message are accepted. The limits are tried from just outside, and the title's
// from both sides: 200 characters pass and 201 do not.
void HttpTest::uploads_data() {
    QTest::addColumn<QJsonObject>("params");
    QTest::addColumn<QString>("message");
    QTest::newRow("good") << upload("常用字", b64("永和九年\n岁在癸丑")) << "";
    QTest::newRow("bad Base64") << upload("t", "5rC4!!==")
                                << "参数错误：Base64Text 不是有效的 Base64 文本";
    // J stands for the bits 001001, and the last two of them belong to no byte. The proper form is
    // "QUI=", where they are zero; a lenient decoder would take both for "AB".
    QTest::newRow("padding bits set")
        << upload("t", "QUJ=") << "参数错误：Base64Text 不是有效的 Base64 文本";
    // The text of the "good" row in another encoding and under the same title, so uploads()
    // expects the same stored text from both.
    QTest::newRow("GB18030")
        << upload("常用字",
                  b64("\xD3\xC0\xBA\xCD\xBE\xC5\xC4\xEA\x0A\xCB\xEA\xD4\xDA\xB9\xEF\xB3\xF3"))
        << "";
    // Three bytes that fit none of the encodings: 0x80 can begin a character neither in UTF-8 nor
    // in GB18030, and the length is not a multiple of two, as UTF-16 needs, or of four, as UTF-32
    // does.
    QTest::newRow("no encoding fits")
        << upload("t", b64("a\x80z"))
        << "参数错误：Base64Text 解码后不是可识别的文本（UTF-8、UTF-16、UTF-32 或 GB18030）";
    // Three bytes over and not one, so that the Base64 text is longer as well: 1,398,103 groups of
    // four characters, against 1,398,102 for exactly 4 MiB. The row holds whether the limit is put
    // on the encoded or on the decoded length.
    QTest::newRow("too large") << upload("t", b64(QByteArray(4 * 1024 * 1024 + 3, 'a')))
                               << "参数错误：Base64Text 超过 4 MiB";
    // One character too many, yet only about 200 kB, far below the limit on bytes, so it is the
    // count of characters that refuses it.
    QTest::newRow("too many characters") << upload("t", b64(QByteArray(200001, 'a')))
                                         << "参数错误：Base64Text 的字符数超过 200000 个";
    QTest::newRow("empty title") << upload("", b64("永")) << "参数错误：Title 不能为空";
    QTest::newRow("title of 200 characters") << upload(QString(200, u'长'), b64("永")) << "";
    QTest::newRow("title of 201 characters")
        << upload(QString(201, u'长'), b64("永")) << "参数错误：Title 最多 200 个字符";
    // The title goes into the row's name percent-encoded, since a line break or control character
    // would garble the test's output.
    for (const QString& bad : {QStringLiteral("a/b"), QStringLiteral("a\\b"),
                               QStringLiteral("a\u0007b"), QStringLiteral("a\nb")})
        QTest::newRow(qPrintable("title " + bad.toUtf8().toPercentEncoding()))
            << upload(bad, b64("永")) << "参数错误：Title 不能含控制字符、“/”或“\\”";
    // White space alone counts as empty and gets the same message.
    QTest::newRow("blank title") << upload(" \t", b64("永")) << "参数错误：Title 不能为空";
    // Line breaks separate characters and are not counted as such, so a text of line breaks alone
    // is an empty table.
    QTest::newRow("no characters")
        << upload("t", b64("\n\n")) << "参数错误：Base64Text 不含任何字符";
    // A number is not turned into the text "5". There is no FileName either, but the message has
    // to be about the Title.
    QTest::newRow("title of wrong kind")
        << QJsonObject{{"Title", 5}, {"Base64Text", b64("永")}} << "参数错误：Title 必须是文本";
}

void HttpTest::uploads() {
    QFETCH(QJsonObject, params);
    QFETCH(QString, message);
    QNetworkAccessManager& nam = loggedIn();
    const HttpReply r = m_service->call(nam, kTemplatePath, "UploadTemplateFontTableItem", params);
    QCOMPARE(r.status, 200);
    QCOMPARE(r.message(), message);
    QCOMPARE(r.exception(), !message.isEmpty());
    const QJsonArray tables =
        m_service->call(nam, kTemplatePath, "GetTemplateFontTableList").json.toArray();
    // Two seeded tables, and a third only when the upload was accepted, so a refusal leaves
    // nothing behind.
    QCOMPARE(tables.size(), message.isEmpty() ? 3 : 2);
    if (!message.isEmpty()) return;
    QCOMPARE(r.object().value("Title").toString(), params.value("Title").toString());
    // The reply confirms the table without sending its text back.
    QCOMPARE(r.object().value("Base64Text").toString(), QString());
    const QString title = params.value("Title").toString();
    // The list ends with the table uploaded last.
    QCOMPARE(tables.last().toObject().value("Title").toString(), title);
    // Both the UTF-8 and the GB18030 row use this title: whatever the encoding sent, the stored
    // text is the same, line break included.
    if (title == QStringLiteral("常用字"))
        QCOMPARE(*m_service->context->catalogue().tableText(title),
                 QStringLiteral("永和九年\n岁在癸丑"));
}

// Amy uploads under a title of her own a second time, which replaces the text without adding a
// table.
void HttpTest::sameTitleTwiceReplaces() {
    QNetworkAccessManager& nam = loggedIn();
    QVERIFY(
        !m_service
             ->call(nam, kTemplatePath, "UploadTemplateFontTableItem", upload("表", b64("一二三")))
             .exception());
    QVERIFY(
        !m_service
             ->call(nam, kTemplatePath, "UploadTemplateFontTableItem", upload("表", b64("四五")))
             .exception());
    const QJsonArray tables =
        m_service->call(nam, kTemplatePath, "GetTemplateFontTableList").json.toArray();
    QCOMPARE(tables.size(), 3);
    QCOMPARE(*m_service->context->catalogue().tableText(QStringLiteral("表")),
             QStringLiteral("四五"));
    // Two uploads and a count of one: the earlier text is not kept beside the new one.
    QCOMPARE(m_service->context->catalogue().tableRevisionCount(QStringLiteral("表")), 1);
    // Generation uses the new text: two characters, one page.
    QJsonObject t = goodTemplate();
    t["FontTableTitle"] = "表";
    const HttpReply r = m_service->call(nam, kTemplatePath, "GetTemplateItem", t);
    QVERIFY2(!r.exception(), qPrintable(r.message()));
    const HttpReply layout = m_service->get(
        nam, r.object().value("TemplateUrl").toString() + QStringLiteral("layout.json"));
    // Two characters written once each make two cells. The replaced text would have made three.
    QCOMPARE(layout.object().value("cells").toArray().size(), 2);
}

// The uid and the title would each end a quoted string and begin a new statement if they were
// pasted into SQL. They must come back unchanged from the lookups as well as from the inserts.
void HttpTest::sqlMetacharactersStoredVerbatim() {
    const QString uid = QStringLiteral("o'brien\"; DROP TABLE users; --");
    m_service->addUser(uid, kPassword, {QStringLiteral("ManuScriptGen")});
    const HttpReply login = m_service->login(*m_nam, uid, kPassword);
    QVERIFY2(!login.exception(), qPrintable(login.message()));
    QCOMPARE(login.object().value("Uid").toString(), uid);
    // Also holds % and _, the wildcards of LIKE. It has no slash or control character, which an
    // upload would refuse before the database is reached.
    const QString title = QStringLiteral("x'); DELETE FROM char_tables; -- %_");
    QVERIFY(
        !m_service
             ->call(*m_nam, kTemplatePath, "UploadTemplateFontTableItem", upload(title, b64("永")))
             .exception());
    const QJsonArray tables =
        m_service->call(*m_nam, kTemplatePath, "GetTemplateFontTableList").json.toArray();
    // Two seeded tables and this one: the DELETE in the title did not run.
    QCOMPARE(tables.size(), 3);
    QCOMPARE(tables.last().toObject().value("Title").toString(), title);
    QJsonObject t = goodTemplate();
    t["Title"] = title;
    // Here the title is used to find the table, where above it was only stored.
    t["FontTableTitle"] = title;
    const HttpReply r = m_service->call(*m_nam, kTemplatePath, "GetTemplateItem", t);
    QVERIFY2(!r.exception(), qPrintable(r.message()));
    QCOMPARE(r.object().value("Title").toString(), title);
    QCOMPARE(m_service->context->templates().list().first().params.value("Title").toString(),
             title);
}

void HttpTest::viewerSaysWhenPagesCarryNoMarks_data() {
    QTest::addColumn<double>("margin");
    QTest::addColumn<bool>("notice");
    QTest::newRow("margins with room for the marks") << 42.52 << false;
    QTest::newRow("margins too narrow for them") << 2.0 << true;
}

// The template is made in both rows; narrow margins are no error. What changes is the viewer,
// which tells the user when the pages have no marks.
void HttpTest::viewerSaysWhenPagesCarryNoMarks() {
    QFETCH(double, margin);
    QFETCH(bool, notice);
    QNetworkAccessManager& nam = loggedIn();
    QJsonObject t = goodTemplate();
    t["FontTableTitle"] = "GB2312一级";
    // Sets all four sides, so that no side is left with room for the marks.
    for (const char* side : {"MarginL", "MarginT", "MarginR", "MarginB"}) t[side] = margin;
    const HttpReply made = m_service->call(nam, kTemplatePath, "GetTemplateItem", t);
    QVERIFY2(!made.exception(), qPrintable(made.message()));
    const HttpReply viewer = m_service->get(nam, made.object().value("TemplateUrl").toString());
    QCOMPARE(viewer.status, 200);
    QCOMPARE(viewer.body.contains("id=\"no-marks\""), notice);
    if (notice) QVERIFY(viewer.body.contains(u"扫描后不能自动切字"_qs.toUtf8()));
}

// Follows one template from the request to its record, viewer, pages, layout and font, first with
// amy's session and then through the link alone.
void HttpTest::generateAndViewTemplate() {
    QNetworkAccessManager& nam = loggedIn();
    QJsonObject t = goodTemplate();
    // An empty title is allowed and becomes the default title checked below.
    t["Title"] = "";
    t["FontTableTitle"] = "GB2312";
    const HttpReply r = m_service->call(nam, kTemplatePath, "GetTemplateItem", t);
    QCOMPARE(r.status, 200);
    QVERIFY2(!r.exception(), qPrintable(r.message()));
    const QJsonObject item = r.object();
    QCOMPARE(item.value("Title").toString(), QStringLiteral("未命名模板"));
    QVERIFY(isTemplateUid(item.value("Uid").toString()));
    const QString uid = item.value("Uid").toString();
    const QString url = item.value("TemplateUrl").toString();
    const QString key = m_service->context->templates().find(uid)->linkKey;
    QVERIFY(isTemplateLinkKey(key));
    // The address in the reply holds the link key, so whoever gets this address can open the
    // template without logging in.
    QCOMPARE(url, m_service->base + "/t/" + key + "/templates/" + uid + "/");
    // An empty font name becomes the service's default font (the first), if it has one.
    const QList<FontEntry> fonts = m_service->context->catalogue().fonts();
    QCOMPARE(item.value("TipFontName").toString(),
             fonts.isEmpty() ? QString() : fonts.first().name);
    // Everything else comes back as sent.
    for (auto it = t.begin(); it != t.end(); ++it) {
        // These three are filled in by the service when they arrive empty, and are checked above.
        // The other fields must come back exactly, down to the numbers and the reference lines.
        if (it.key() == "Title" || it.key() == "Uid" || it.key() == "TipFontName") continue;
        QCOMPARE(item.value(it.key()), it.value());
    }
    // The layout rules the service keeps with the record stay with it.
    QVERIFY(!item.contains("LayoutVersion") && !item.contains("HintBox"));
    QVERIFY(m_service->context->templates().find(uid)->params.contains("LayoutVersion"));

    // 6,763 characters at 8 x 9 per A4 page: each hint strip holds its text and confirm box
    // clear of the frames.
    const HttpReply viewer = m_service->get(nam, url);
    QCOMPARE(viewer.status, 200);
    QVERIFY(viewer.contentType.startsWith("text/html"));
    // 72 cells to a page: 93 pages hold 6,696 characters, and the remaining 67 need a 94th.
    QCOMPARE(viewer.body.count("class=\"page\""), 94);
    QVERIFY(viewer.body.contains("共 <span id=\"page-count\">94</span> 页"));
    const HttpReply page = m_service->get(nam, url + QStringLiteral("pages/94.svg"));
    QCOMPARE(page.status, 200);
    QVERIFY(page.contentType.startsWith("image/svg+xml"));
    QVERIFY(page.body.contains("第 94 / 94 页"));
    // Pages are numbered from 1 to the page count, so the first number past the end and zero are
    // both not found.
    QCOMPARE(m_service->get(nam, url + QStringLiteral("pages/95.svg")).status, 404);
    QCOMPARE(m_service->get(nam, url + QStringLiteral("pages/0.svg")).status, 404);
    const HttpReply layout = m_service->get(nam, url + QStringLiteral("layout.json"));
    QCOMPARE(layout.status, 200);
    QCOMPARE(layout.object().value("cells").toArray().size(), 6763);
    QCOMPARE(layout.object().value("pageCount").toInt(), 94);
    // Without the trailing slash the viewer redirects, so its relative links work.
    QNetworkRequest noSlash(QUrl(url.chopped(1)));
    // Otherwise the manager would follow the redirect and report the viewer's status, not the 301.
    noSlash.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    const HttpReply redirect = ServiceFixture::wait(nam.get(noSlash));
    QCOMPARE(redirect.status, 301);
    // Through its link the template needs no session: the web view loads it as a plain page,
    // and the viewer's font comes through the same link. Without the link, neither comes.
    QNetworkAccessManager anonymous;
    QCOMPARE(m_service->get(anonymous, url).status, 200);
    if (!fonts.isEmpty()) {
        // Two steps up from /t/KEY/templates/UID/ is /t/KEY/, so the font's address keeps the key.
        // An address starting from the root would lose it and need a session.
        const QString fontUrl =
            QUrl(url).resolved(QUrl("../../fonts/" + fonts.first().fileName)).toString();
        QVERIFY(fontUrl.contains("/t/"));
        const HttpReply font = m_service->get(anonymous, fontUrl);
        QCOMPARE(font.status, 200);
        QVERIFY(font.body == ServiceFixture::standInFontBytes());
        // The same font without the key in its address is refused to a client that has no session.
        QCOMPARE(m_service->get(anonymous, "/fonts/" + fonts.first().fileName).status, 403);
        QVERIFY(font.contentType.startsWith("font/"));
        QVERIFY(viewer.body.contains("url(\"../../fonts/" + fonts.first().fileName.toUtf8()));
    }
    // The catalogue lists it first.
    const QJsonArray catalogue =
        m_service->call(nam, kTemplatePath, "GetTemplateParamList").json.toArray();
    // The sample and the new template.
    QCOMPARE(catalogue.size(), 2);
    QCOMPARE(catalogue.first().toObject().value("Uid").toString(), uid);
}

// Sending a request with the Uid of an existing template adds a revision to it, and the template
// keeps its identity and its place as one entry in the list.
void HttpTest::updateKeepsRevisionAndUid() {
    QNetworkAccessManager& nam = loggedIn();
    const HttpReply first = m_service->call(nam, kTemplatePath, "GetTemplateItem", goodTemplate());
    QVERIFY(!first.exception());
    const QString uid = first.object().value("Uid").toString();
    QJsonObject t = goodTemplate();
    t["Uid"] = uid;
    t["Title"] = "改过的";
    t["WriteCount"] = 2;
    const HttpReply second = m_service->call(nam, kTemplatePath, "GetTemplateItem", t);
    QVERIFY2(!second.exception(), qPrintable(second.message()));
    QCOMPARE(second.object().value("Uid").toString(), uid);
    QCOMPARE(m_service->context->templates().revisionCount(uid), 2);
    QCOMPARE(m_service->context->templates().list().size(), 2);  // sample + this one
    const HttpReply layout = m_service->get(
        nam, second.object().value("TemplateUrl").toString() + QStringLiteral("layout.json"));
    // The table has 3,755 characters and each is now written twice: 7,510 cells. The layout at the
    // plain address is that of the new revision.
    QCOMPARE(layout.object().value("cells").toArray().size(), 3755 * 2);
    QCOMPARE(layout.object().value("title").toString(), QStringLiteral("改过的"));
    // Pages are made when asked for: nothing of them is written to the data folder.
    QDir templates(m_service->context->folder().templatesDir());
    // Hidden entries count too, so a leftover working folder would also be found.
    QCOMPARE(templates.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 0);
}

// Makes three revisions, with the table's text replaced after the first. Each must go on being
// served with the parameters, text and title it was made with, and making an earlier one again
// must bring that same revision back.
void HttpTest::everyRevisionStaysServed() {
    QNetworkAccessManager& nam = loggedIn();
    const auto generate = [this, &nam](const QJsonObject& t) {
        const HttpReply r = m_service->call(nam, kTemplatePath, "GetTemplateItem", t);
        if (r.exception()) qWarning("generation refused: %s", qPrintable(r.message()));
        return r.object();
    };
    // Each call uses the one title, so it replaces the text that later generations read.
    const auto uploadTable = [this, &nam](const QByteArray& text) {
        return !m_service
                    ->call(nam, kTemplatePath, "UploadTemplateFontTableItem",
                           upload("我的表", b64(text)))
                    .exception();
    };
    QVERIFY(uploadTable("一二三"));
    QJsonObject t = goodTemplate();
    t["FontTableTitle"] = "我的表";
    // The width of the inner lines is different in all three revisions, 0.5, 0.75 and 1.25, and is
    // read back from each layout to tell them apart.
    t["InFrameWidth"] = 0.5;
    const QJsonObject first = generate(t);
    const QString uid = first.value("Uid").toString();
    const QString url = first.value("TemplateUrl").toString();
    QVERIFY(isTemplateUid(uid));

    // The table changes; the template keeps the text it was made with until it is made again.
    QVERIFY(uploadTable("四五六七"));
    // Read after the second upload but before a new generation, so the text must come from what
    // was kept with the template and not from the table.
    QCOMPARE(charactersOf(readLayout(m_service->get(nam, url + "layout.json").body)),
             QStringLiteral("一二三"));
    // From here on the requests change the same template; without the Uid they would make others.
    t["Uid"] = uid;
    t["InFrameWidth"] = 0.75;
    const QJsonObject second = generate(t);
    t["InFrameWidth"] = 1.25;
    t["Title"] = "第三版";
    QVERIFY(!generate(t).isEmpty());

    const QList<KeptRevision> kept = m_service->context->templates().revisions(uid);
    QCOMPARE(kept.size(), 3);
    // In the order of the list, newest first, so made[i] describes kept.at(i). The second revision
    // already has the new text but still the old title.
    const struct {
        double innerWidth;
        QString characters, title;
    } made[] = {{1.25, "四五六七", "第三版"}, {0.75, "四五六七", "练习"}, {0.5, "一二三", "练习"}};
    QNetworkAccessManager anonymous;  // through the template's link
    for (int i = 0; i < 3; ++i) {
        const QString revision = kept.at(i).id;
        const QString dir = url + "r/" + revision + '/';
        const HttpReply layoutReply = m_service->get(anonymous, dir + "layout.json");
        QCOMPARE(layoutReply.status, 200);
        const wire::TemplateLayout layout = readLayout(layoutReply.body);
        QCOMPARE(layout.header.revision, revision);
        QCOMPARE(layout.header.guides.innerLineWidth, made[i].innerWidth);
        QCOMPARE(layout.header.title, made[i].title);
        QCOMPARE(charactersOf(layout), made[i].characters);
        // Its page carries its revision in the page code.
        const HttpReply page = m_service->get(anonymous, dir + "pages/1.svg");
        QCOMPARE(page.status, 200);
        // The record is taken at this revision, not the current one, because the expected marks
        // depend on its own parameters.
        const StoredTemplate at = *m_service->context->templates().atRevision(uid, revision);
        QVERIFY(page.body.contains(marksOfPage(at.params, made[i].characters.size(), revision, 0)));
        // Its viewer says which revision it shows, and leads to the current one and to the
        // others, all relative to where it is.
        const HttpReply viewer = m_service->get(anonymous, dir);
        QCOMPARE(viewer.status, 200);
        QVERIFY(viewer.body.contains(("版本 " + revision).toUtf8()));
        // Only the entry at index 0 is current; the two older ones must say that they are not.
        QCOMPARE(viewer.body.contains(u"不是当前版本"_qs.toUtf8()), i > 0);
        // Two steps up from r/REV/ is the template's own address. Being relative, the link keeps
        // the key when there is one and also works for a logged-in user.
        QVERIFY(viewer.body.contains("id=\"current\" href=\"../../\""));
        for (const KeptRevision& other : kept)
            QVERIFY(viewer.body.contains("href=\"../../r/" + other.id.toLatin1() + "/\""));
    }
    // The current address serves the newest, and lists them all, newest first.
    QCOMPARE(readLayout(m_service->get(anonymous, url + "layout.json").body).header.revision,
             kept.first().id);
    const QByteArray viewer = m_service->get(anonymous, url).body;
    qsizetype at = 0;
    // Each search starts where the last link was found and must find the next one further on, so
    // this checks the order as well as the presence.
    for (const KeptRevision& r : kept) {
        const qsizetype next = viewer.indexOf("<li><a href=\"r/" + r.id.toLatin1() + "/\">", at);
        QVERIFY2(next > at, qPrintable(r.id));
        at = next;
    }
    QCOMPARE(viewer.count("（当前）"), 1);
    QVERIFY(viewer.contains(kept.first().id.toLatin1() + "</a> " +
                            viewerDate(kept.first().madeAt).toUtf8() +
                            " <span class=\"current\">"));
    // A kept revision's viewer takes its font through the link too.
    const QList<FontEntry> fonts = m_service->context->catalogue().fonts();
    if (!fonts.isEmpty()) {
        // A revision lies two levels deeper than the current viewer, so its font needs four steps
        // up: past REV, r, UID and templates to /t/KEY/. The address is resolved and fetched as a
        // browser would do it.
        const QUrl dir(url + "r/" + kept.last().id + '/');
        const QByteArray font = "../../../../fonts/" + fonts.first().fileName.toUtf8();
        QVERIFY(m_service->get(anonymous, dir.toString()).body.contains("url(\"" + font));
        QCOMPARE(m_service->get(anonymous, dir.resolved(QUrl(font)).toString()).status, 200);
    }

    // Made again as it was, a revision becomes current again, and no new one.
    const QString secondRevision = kept.at(1).id;
    // Sends the reply of the second generation back as a request. The table still has the text of
    // that time, and a revision depends on the parameters and the text, so the same revision comes
    // out and the count stays at three.
    QCOMPARE(generate(second).value("Uid").toString(), uid);
    QCOMPARE(m_service->context->templates().revisionCount(uid), 3);
    QCOMPARE(m_service->context->templates().find(uid)->revision, secondRevision);
    QCOMPARE(readLayout(m_service->get(anonymous, url + "layout.json").body).header.revision,
             secondRevision);
}

// The words in capitals are replaced in the test, as keys and revisions exist only once it has
// made its templates. REV1 is the earlier revision, with one page, and REV2 the later, with two.
// Without a key or a session the answer is 403; what a valid link does not lead to is 404.
void HttpTest::revisionAddresses_data() {
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<int>("status");
    const auto row = [](const char* name, const char* target, bool loggedIn, int status) {
        QTest::newRow(name) << QByteArray(target) << loggedIn << status;
    };
    row("kept viewer, link", "/t/KEY/templates/UID/r/REV1/", false, 200);
    row("kept layout, link", "/t/KEY/templates/UID/r/REV1/layout.json", false, 200);
    row("kept page, link", "/t/KEY/templates/UID/r/REV1/pages/1.svg", false, 200);
    row("page of the later revision", "/t/KEY/templates/UID/r/REV2/pages/2.svg", false, 200);
    // Page 2 exists in the current revision only. The page count has to be that of the revision
    // asked for.
    row("page the revision did not have", "/t/KEY/templates/UID/r/REV1/pages/2.svg", false, 404);
    row("kept viewer, session", "/templates/UID/r/REV1/", true, 200);
    row("kept layout, session", "/templates/UID/r/REV1/layout.json", true, 200);
    row("kept page, session", "/templates/UID/r/REV1/pages/1.svg", true, 200);
    row("kept viewer, no session", "/templates/UID/r/REV1/", false, 403);
    row("kept layout, no session", "/templates/UID/r/REV1/layout.json", false, 403);
    row("kept page, no session", "/templates/UID/r/REV1/pages/1.svg", false, 403);
    row("unknown revision", "/t/KEY/templates/UID/r/0000ABCD/layout.json", false, 404);
    row("revision of another template", "/t/KEY/templates/UID/r/SAMPLEREV/", false, 404);
    row("revision in lower case", "/t/KEY/templates/UID/r/LOWERREV1/", false, 404);
    row("not a revision", "/t/KEY/templates/UID/r/..%2f..%2f/", false, 404);
    row("no revision", "/t/KEY/templates/UID/r/", false, 404);
    row("anything else in a revision", "/t/KEY/templates/UID/r/REV1/x.json", false, 404);
    // The key is valid, but for the sample. A link opens its own template and no other.
    row("another template's link", "/t/SAMPLEKEY/templates/UID/r/REV1/", false, 404);
    row("revision without its slash", "/t/KEY/templates/UID/r/REV1", false, 301);
}

void HttpTest::revisionAddresses() {
    QFETCH(QByteArray, target);
    QFETCH(bool, loggedIn);
    QFETCH(int, status);
    // The row's value loggedIn hides the method of that name, hence this->. Amy is logged in for
    // each row, because the templates have to be made; whether the request itself carries her
    // session is decided further down.
    QNetworkAccessManager& nam = this->loggedIn();
    QJsonObject t = goodTemplate();
    t["FontTableTitle"] = "GB2312一级";
    t["WriteCount"] = 1;
    t["HorReflineList"] = QJsonArray{};
    // 80 cells a page: one page of the first revision, two of the second.
    QVERIFY(!m_service
                 ->call(nam, kTemplatePath, "UploadTemplateFontTableItem",
                        upload("三字", b64("一二三")))
                 .exception());
    t["FontTableTitle"] = "三字";
    // Three characters written once: three cells, one page.
    const HttpReply first = m_service->call(nam, kTemplatePath, "GetTemplateItem", t);
    QVERIFY2(!first.exception(), qPrintable(first.message()));
    t["Uid"] = first.object().value("Uid").toString();
    // Three characters written 30 times make 90 cells, more than one page holds, so this revision
    // has two pages.
    t["WriteCount"] = 30;
    QVERIFY(!m_service->call(nam, kTemplatePath, "GetTemplateItem", t).exception());
    TemplateStore& store = m_service->context->templates();
    const StoredTemplate made = *store.find(t["Uid"].toString());
    const StoredTemplate sample = store.list().constLast();
    const QList<KeptRevision> kept = store.revisions(made.uid);
    QCOMPARE(kept.size(), 2);
    // Checked before the addresses are tried, since the rows about page 2 mean nothing unless the
    // revisions differ in this way.
    QCOMPARE(store.atRevision(made.uid, kept.at(1).id)->pageCount, 1);
    QCOMPARE(made.pageCount, 2);
    // A revision of digits alone (one in 40 or so) reads the same in lower case.
    if (target.contains("LOWERREV1") && kept.at(1).id.toLower() == kept.at(1).id)
        QSKIP("this revision has no letters to lower");
    // Longer words must go first: KEY is part of SAMPLEKEY and REV1 part of LOWERREV1. Replaced
    // the other way round, the row for the sample's key would ask with "SAMPLE" and this
    // template's key.
    target.replace("SAMPLEREV", sample.revision.toLatin1())
        .replace("SAMPLEKEY", sample.linkKey.toLatin1())
        .replace("LOWERREV1", kept.at(1).id.toLower().toLatin1())
        .replace("REV1", kept.at(1).id.toLatin1())
        .replace("REV2", kept.at(0).id.toLatin1())
        .replace("UID", made.uid.toLatin1())
        .replace("KEY", made.linkKey.toLatin1());
    // The manager brings amy's cookie along. rawStatus() is given no manager, so the other rows go
    // out without her session.
    if (loggedIn) {
        QCOMPARE(m_service->get(nam, QString::fromLatin1(target)).status, status);
        return;
    }
    QCOMPARE(m_service->rawStatus(target), status);
    if (status == 301) {
        QNetworkRequest request(QUrl(m_service->base + QString::fromLatin1(target)));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = nam.get(request);
        ServiceFixture::wait(reply);
        // The address is relative to the one asked for: from .../r/REV1 the answer "REV1/" leads
        // to .../r/REV1/, with or without a key in front.
        QCOMPARE(reply->rawHeader("Location"), kept.at(1).id.toLatin1() + '/');
    }
}

// Writes the two kinds of old template straight into a database and folder, starts a service on
// them and reads both through their links. The one made from a text gets a revision; the one with
// page files is served as it lies.
void HttpTest::templatesFromBeforeKeepServing() {
    // A data folder and database as the version before kept revisions left them: a template
    // made from a text, and one whose pages are files.
    m_service.reset();
    QTemporaryDir folder;
    const QString dataDir = folder.path() + QStringLiteral("/data");
    const QString url = freshTestDatabase();
    DataFolder data(dataDir);
    QVERIFY(data.prepare().ok());
    const QString made = QStringLiteral("0f0e0d0c-0b0a-4908-8706-050403020100");
    const QString files = QStringLiteral("1f0e0d0c-0b0a-4908-8706-050403020100");
    // This template can be rendered again, so it needs a complete record. The other one has
    // nothing but a title, and its page can come only from the file.
    QJsonObject record = goodTemplate();
    record["Uid"] = made;
    const QString text = QStringLiteral("永和九年");
    const QString madeKey = newTemplateLinkKey(), filesKey = newTemplateLinkKey();
    {
        // The block closes this connection before the service opens the same database. Without an
        // address for a database server, the database is the file in the data folder.
        Database db(
            url.isEmpty() ? DatabaseUrl::sqliteFile(data.databasePath()) : *DatabaseUrl::parse(url),
            7);
        QVERIFY2(db.isOpen(), qPrintable(db.errorText()));
        QSqlQuery q(db.connection());
        // Plain SQL, because the store of today would write a record in today's form. The question
        // marks are, in order: uid, params, page count, sequence, link key and table text. The
        // calls below must bind in that order; after each exec the binding starts again at the
        // first.
        q.prepare(
            "INSERT INTO templates (uid, params, page_count, created_at, updated_ms,"
            " sequence, owner, link_key, table_text) VALUES (?, ?, ?, 'x', 1, ?, 'amy', ?, ?)");
        for (const auto& [uid, params, key, tableText, sequence] :
             {std::tuple{made, record, madeKey, text, 1},
              std::tuple{files, QJsonObject{{"Title", "旧页"}}, filesKey, QStringLiteral(""), 2}}) {
            q.addBindValue(uid);
            q.addBindValue(QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact)));
            q.addBindValue(1);
            q.addBindValue(sequence);
            q.addBindValue(key);
            q.addBindValue(tableText);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
    }
    // Put where the service looks for the pages of a template kept as files: its own folder, then
    // pages, numbered from 1.
    const QString pages = data.templateDir(files) + QStringLiteral("/pages");
    QVERIFY(QDir().mkpath(pages));
    QFile page(pages + QStringLiteral("/1.svg"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("<svg>旧页</svg>");
    page.close();

    // The service meets the old data here for the first time, so bringing it up to date is part of
    // what must succeed.
    m_service = ServiceFixture::onData(dataDir, url);
    QVERIFY(m_service->ready);
    // Links work while their owner is a user.
    m_service->addUser(QStringLiteral("amy"), kPassword, {QStringLiteral("ManuScriptGen")});
    // Worked out from the record and the text alone. The service has to arrive at the same
    // revision for a template that was stored without one.
    const Result<QString> revision = templateRevision(record, text);
    QVERIFY(revision.ok());
    QNetworkAccessManager anonymous;
    const QString base = m_service->base + "/t/" + madeKey + "/templates/" + made + '/';
    const wire::TemplateLayout current =
        readLayout(m_service->get(anonymous, base + "layout.json").body);
    QCOMPARE(current.header.revision, *revision);
    QCOMPARE(charactersOf(current), text);
    // The revision has an address of its own, although the template was not generated again.
    const HttpReply kept = m_service->get(anonymous, base + "r/" + *revision + "/layout.json");
    QCOMPARE(kept.status, 200);
    QCOMPARE(readLayout(kept.body).header.revision, *revision);
    QCOMPARE(m_service->get(anonymous, base + "r/" + *revision + "/pages/1.svg").status, 200);
    QVERIFY(
        m_service->get(anonymous, base).body.contains("href=\"r/" + revision->toLatin1() + "/\""));
    // Pages that are files are served as before, and have no revisions.
    const QString old = m_service->base + "/t/" + filesKey + "/templates/" + files + '/';
    // Compared whole: the file's bytes are served as they are, with nothing rendered or added.
    QCOMPARE(m_service->get(anonymous, old + "pages/1.svg").body, QByteArray("<svg>旧页</svg>"));
    const HttpReply oldViewer = m_service->get(anonymous, old);
    QCOMPARE(oldViewer.status, 200);
    QVERIFY(!oldViewer.body.contains("id=\"revisions\""));
    // Even a revision that exists for the other template is not found here.
    QCOMPARE(m_service->get(anonymous, old + "r/" + *revision + "/").status, 404);
}

// Amy uploads under a title that is already in use, and the row says whose it was. Only her own
// may be replaced; the refusal names the holder, so that she knows why she has to choose another.
void HttpTest::tableTitlesBelongToTheirUploaders_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("firstUploader");  // "-": the service's own table
    QTest::addColumn<QString>("message");        // to amy, uploading it again; empty: accepted
    QTest::newRow("one's own title") << "表"
                                     << "amy"
                                     << "";
    // The doubled word is right: the message puts "用户" before the display name, and cai's display
    // name is itself "用户 cai".
    QTest::newRow("another user's title")
        << "表"
        << "cai"
        << "字符表“表”属于用户 用户 cai（cai），不能覆盖；请换一个标题上传";
    // Dan has no account, so there is no display name to show and the message falls back on the
    // uid.
    QTest::newRow("a removed user's title") << "表"
                                            << "dan"
                                            << "字符表“表”属于用户 dan，不能覆盖；请换一个标题上传";
    QTest::newRow("a seeded title") << "GB2312"
                                    << "-"
                                    << "字符表“GB2312”是服务自带的，不能覆盖；请换一个标题上传";
    // A table stored with no uploader is treated as the service's own, so nobody takes it over by
    // uploading first.
    QTest::newRow("a table from before uploaders were kept")
        << "旧表"
        << ""
        << "字符表“旧表”是服务自带的，不能覆盖；请换一个标题上传";
}

void HttpTest::tableTitlesBelongToTheirUploaders() {
    QFETCH(QString, title);
    QFETCH(QString, firstUploader);
    QFETCH(QString, message);
    CatalogueStore& catalogue = m_service->context->catalogue();
    // These two really upload over HTTP, so the service itself must record who they are. Cai also
    // gets an account in amy's row, where it does no harm.
    if (firstUploader == QLatin1String("cai") || firstUploader == QLatin1String("amy")) {
        m_service->addUser("cai", kPassword, {"ManuScriptGen"});
        QNetworkAccessManager first;
        QVERIFY(!m_service->login(first, firstUploader, kPassword).exception());
        QVERIFY(!m_service
                     ->call(first, kTemplatePath, "UploadTemplateFontTableItem",
                            upload(title, b64("一二")))
                     .exception());
    } else if (firstUploader != QLatin1String("-")) {
        // An uploader without an account cannot log in, so the table is put into the store
        // directly. For "-" nothing is done: the seeded table is already there.
        QVERIFY(catalogue.putTable(title, "a.txt", QStringLiteral("一二"), 2, firstUploader).ok());
    }
    const QString before = *catalogue.tableText(title);
    const int tables = int(catalogue.tables().size());
    const HttpReply r = m_service->call(loggedIn(), kTemplatePath, "UploadTemplateFontTableItem",
                                        upload(title, b64("三")));
    QCOMPARE(r.message(), message);
    QCOMPARE(r.exception(), !message.isEmpty());
    QCOMPARE(catalogue.tables().size(), tables);
    if (message.isEmpty()) {
        QCOMPARE(*catalogue.tableText(title), QStringLiteral("三"));
        // Replacing leaves one text, not the old one beside the new.
        QCOMPARE(catalogue.tableRevisionCount(title), 1);
        return;
    }
    // A code of its own lets a client tell this refusal from others without reading the message.
    QCOMPARE(r.object().value("ErrorCode").toInteger(), wire::ErrorCode::TitleTaken);
    QCOMPARE(*catalogue.tableText(title), before);
    // The "?" appears if the store knows no uploader for the title, which keeps that apart from an
    // uploader recorded as empty, as the seeded tables have.
    QCOMPARE(catalogue.tableUploader(title).value_or("?"),
             firstUploader == QLatin1String("-") ? QString() : firstUploader);
}

// Each row spoils one field of a good request, so the message must name that field. Limits are
// tried just outside: WriteCount at 0 and 101, reference lines at 51, the title at 201 characters.
void HttpTest::generationRefusals_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("message");
    // The row's name holds the value as JSON as well as the field, since several fields come up
    // more than once: WriteCount has the rows "WriteCount=[0]" and "WriteCount=[101]".
    auto row = [](const char* field, QJsonValue v, const char* message) {
        QTest::addRow("%s=%s", field,
                      QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).constData())
            << QString::fromLatin1(field) << v << QString::fromUtf8(message);
    };
    row("PaperSizeTag", 2, "参数错误：PaperSizeTag 必须是 0（A4）或 1（A3）");
    row("PaperDirectionTag", 5, "参数错误：PaperDirectionTag 必须是 0（纵向）或 1（横向）");
    row("TipPosTag", -1, "参数错误：TipPosTag 必须是 0（上）、1（下）、2（左）或 3（右）");
    row("WidthOut", 0, "参数错误：WidthOut 必须大于 0");
    row("HeightOut", -1, "参数错误：HeightOut 必须大于 0");
    row("MarginL", -1, "参数错误：MarginL 不能为负数");
    row("MarginT", -1, "参数错误：MarginT 不能为负数");
    row("MarginR", -1, "参数错误：MarginR 不能为负数");
    row("MarginB", -1, "参数错误：MarginB 不能为负数");
    row("PaddingX", -1, "参数错误：PaddingX 不能为负数");
    row("PaddingY", -1, "参数错误：PaddingY 不能为负数");
    row("OutFrameWidth", -1, "参数错误：OutFrameWidth 不能为负数");
    row("InFrameWidth", -1, "参数错误：InFrameWidth 不能为负数");
    row("TipSize", -1, "参数错误：TipSize 不能为负数");
    row("WidthInRadio", 1.5, "参数错误：WidthInRadio 必须在 0 到 1 之间");
    row("HeightInRadio", -0.5, "参数错误：HeightInRadio 必须在 0 到 1 之间");
    row("WriteCount", 0, "参数错误：WriteCount 必须在 1 到 100 之间");
    row("WriteCount", 101, "参数错误：WriteCount 必须在 1 到 100 之间");
    row("OutFrameColor", "blue", "参数错误：OutFrameColor 不是有效的颜色（应为 #RRGGBB）");
    row("InFrameColor", "#12", "参数错误：InFrameColor 不是有效的颜色（应为 #RRGGBB）");
    row("FontTableTitle", "没有这张表", "参数错误：FontTableTitle 找不到字符表“没有这张表”");
    row("FontTableTitle", "", "参数错误：FontTableTitle 不能为空");
    row("TipFontName", "Comic Sans", "参数错误：TipFontName 找不到字体“Comic Sans”");
    // Positive and therefore valid by itself, but wider than what the margins leave. From here on
    // some rows are refused only once the page is laid out, and the message names every field that
    // plays a part.
    row("WidthOut", 600,
        "参数错误：WidthOut 过大，页面的内容区（去掉 MarginL、MarginR 后）放不下一个格子");
    row("HeightOut", 900,
        "参数错误：HeightOut 过大，页面的内容区（去掉 MarginT、MarginB 后）放不下一个格子");
    // With MarginR at 42.52 the two margins take 602.52 together, more than the page is wide.
    row("MarginL", 560, "参数错误：MarginL、MarginR 过大，页面上没有留下内容区");
    // The hint is above the cell, as TipPosTag is 0, so its size adds to the cell's height. The
    // cell alone would fit, which is why the message names TipSize beside HeightOut.
    row("TipSize", 700,
        "参数错误：HeightOut 加 TipSize 过大，页面的内容区（去掉 MarginT、MarginB 后）放不下一个"
        "格子及其提示区");
    // A well-formed Uid that no template has. It is refused rather than used for a new template,
    // and it gets the same message as the malformed one below.
    row("Uid", "534a5281-21fa-4954-92c8-92ca5e4ff50a",
        "参数错误：Uid 不是已有模板的标识（新建模板时请留空）");
    row("Uid", "../../etc", "参数错误：Uid 不是已有模板的标识（新建模板时请留空）");
    // Numbers and booleans sent as text are refused, not converted.
    row("WidthOut", "56", "参数错误：WidthOut 必须是有限的数字");
    row("TianGridVisible", "yes", "参数错误：TianGridVisible 必须是 true 或 false");
    row("HorReflineList", "12,30", "参数错误：HorReflineList 必须是数字数组");
    QJsonArray manyLines;
    for (int i = 0; i < 51; ++i) manyLines.append(10);
    row("HorReflineList", manyLines, "参数错误：HorReflineList 最多 50 条");
    row("Title", QString(201, u'长'), "参数错误：Title 最多 200 个字符");
}

void HttpTest::generationRefusals() {
    QFETCH(QString, field);
    QFETCH(QJsonValue, value);
    QNetworkAccessManager& nam = loggedIn();
    QJsonObject t = goodTemplate();
    t[field] = value;
    const HttpReply r = m_service->call(nam, kTemplatePath, "GetTemplateItem", t);
    QCOMPARE(r.status, 200);
    QVERIFY(r.exception());
    QTEST(r.message(), "message");
    // A refused generation leaves no record behind, not even an unfinished one.
    QCOMPARE(m_service->context->templates().list().size(), 1);  // only the sample
}

// The first two rows and the last show that the placeholders and the service work; the others ask
// for something outside the template's pages or the fonts, with the dots written plainly and
// percent-encoded, and get 404.
void HttpTest::pathsStayInsideTheirFolders_data() {
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");
    QTest::newRow("viewer") << QByteArray("/t/KEY/templates/UID/") << 200;
    QTest::newRow("page") << QByteArray("/t/KEY/templates/UID/pages/1.svg") << 200;
    QTest::newRow("page up to layout")
        << QByteArray("/t/KEY/templates/UID/pages/../layout.json") << 404;
    // The file exists in the data folder, so a 404 means that the address was not followed to it.
    QTest::newRow("page up to database")
        << QByteArray("/t/KEY/templates/UID/pages/../../../scribora-service.sqlite") << 404;
    QTest::newRow("encoded dots") << QByteArray(
                                         "/t/KEY/templates/UID/pages/%2e%2e%2f%2e%2e%2fx.svg")
                                  << 404;
    QTest::newRow("uid up") << QByteArray("/t/KEY/templates/../scribora-service.sqlite") << 404;
    QTest::newRow("uid traversal") << QByteArray("/t/KEY/templates/..%2f..%2fetc/") << 404;
    // The key is good and the Uid well formed, but the template does not exist.
    QTest::newRow("unknown template")
        << QByteArray("/t/KEY/templates/534a5281-21fa-4954-92c8-92ca5e4ff50a/") << 404;
    QTest::newRow("font up") << QByteArray("/t/KEY/fonts/../scribora-service.sqlite") << 404;
    QTest::newRow("font encoded up")
        << QByteArray("/t/KEY/fonts/..%2fscribora-service.sqlite") << 404;
    // Decoded, the name would be an absolute path, which must not replace the fonts' folder.
    QTest::newRow("font absolute") << QByteArray("/t/KEY/fonts/%2fetc%2fpasswd") << 404;
    QTest::newRow("unknown font") << QByteArray("/t/KEY/fonts/nothing.ttf") << 404;
    QTest::newRow("root") << QByteArray("/") << 404;
    QTest::newRow("health") << QByteArray("/healthz") << 200;
}

void HttpTest::pathsStayInsideTheirFolders() {
    QFETCH(QByteArray, target);
    // The service is new and holds only the sample, so the first entry is the sample.
    const StoredTemplate t = m_service->context->templates().list().first();
    target.replace("UID", t.uid.toLatin1()).replace("KEY", t.linkKey.toLatin1());
    QTEST(m_service->rawStatus(target), "status");
}

// A session or the template's own key opens a template. Without either the answer is 403, and with
// a key that does not fit it is 404, the same as for a template that does not exist.
void HttpTest::pagesNeedASessionOrTheLink_data() {
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<int>("status");
    QTest::newRow("viewer, no session") << QByteArray("/templates/UID/") << false << 403;
    QTest::newRow("page, no session") << QByteArray("/templates/UID/pages/1.svg") << false << 403;
    QTest::newRow("layout, no session") << QByteArray("/templates/UID/layout.json") << false << 403;
    // No such font is installed. The answer is still 403 and not 404, so a client without a
    // session does not learn which fonts there are.
    QTest::newRow("font, no session") << QByteArray("/fonts/any.ttf") << false << 403;
    QTest::newRow("viewer, session") << QByteArray("/templates/UID/") << true << 200;
    QTest::newRow("layout, session") << QByteArray("/templates/UID/layout.json") << true << 200;
    QTest::newRow("viewer, link") << QByteArray("/t/KEY/templates/UID/") << false << 200;
    QTest::newRow("layout, link") << QByteArray("/t/KEY/templates/UID/layout.json") << false << 200;
    QTest::newRow("wrong key") << QByteArray("/t/00000000000000000000000000000000/templates/UID/")
                               << false << 404;
    QTest::newRow("another template's key")
        << QByteArray("/t/OTHERKEY/templates/UID/") << false << 404;
    // Keys are compared exactly, so the same key in capitals is a different one.
    QTest::newRow("key in upper case") << QByteArray("/t/UPPERKEY/templates/UID/") << false << 404;
}

void HttpTest::pagesNeedASessionOrTheLink() {
    QFETCH(QByteArray, target);
    QFETCH(bool, loggedIn);
    QFETCH(int, status);
    QNetworkAccessManager& nam = this->loggedIn();
    QJsonObject other = goodTemplate();
    other["FontTableTitle"] = "GB2312一级";
    // A second template, needed for its key: OTHERKEY is valid, but not for the sample.
    const QString otherUid = m_service->call(nam, kTemplatePath, "GetTemplateItem", other)
                                 .object()
                                 .value("Uid")
                                 .toString();
    const StoredTemplate sample = m_service->context->templates().list().constLast();
    const StoredTemplate made = *m_service->context->templates().find(otherUid);
    QVERIFY(sample.uid != made.uid);
    // KEY must come last, because OTHERKEY and UPPERKEY end in it and would be spoilt if it were
    // replaced first.
    target.replace("UID", sample.uid.toLatin1())
        .replace("OTHERKEY", made.linkKey.toLatin1())
        .replace("UPPERKEY", sample.linkKey.toUpper().toLatin1())
        .replace("KEY", sample.linkKey.toLatin1());
    if (loggedIn)
        QCOMPARE(m_service->get(nam, QString::fromLatin1(target)).status, status);
    else
        QCOMPARE(m_service->rawStatus(target), status);
}

// "viewer" and "api" are markers that the test turns into addresses; the other two are used as
// paths. The rows take in a page, a plain answer, a path that is not found and a refused call.
void HttpTest::everyReplyCarriesSecurityHeaders_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("health") << "/healthz";
    QTest::newRow("viewer") << "viewer";
    QTest::newRow("unknown path") << "/nothing-here";
    QTest::newRow("API call") << "api";
}

void HttpTest::everyReplyCarriesSecurityHeaders() {
    QFETCH(QString, path);
    QNetworkAccessManager& nam = loggedIn();
    QNetworkRequest request;
    if (path == "viewer")
        request.setUrl(
            m_service->context->templateUrl(m_service->context->templates().list().constFirst()));
    else if (path == "api")
        request.setUrl(QUrl(m_service->base + QLatin1String(kTemplatePath)));
    else
        request.setUrl(QUrl(m_service->base + path));
    // The body has no app key, so the call is refused: refusals must carry the headers as well.
    QNetworkReply* reply = path == "api" ? nam.post(request, QByteArray("{}")) : nam.get(request);
    QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000));
    // The reply is deleted only when the event loop runs again, so its headers and body can still
    // be read below.
    reply->deleteLater();
    QCOMPARE(reply->rawHeader("X-Content-Type-Options"), QByteArray("nosniff"));
    QVERIFY(reply->rawHeader("Content-Security-Policy").contains("frame-ancestors 'none'"));
    QCOMPARE(reply->rawHeader("X-Frame-Options"), QByteArray("DENY"));
    if (path == "viewer") {
        // Only the viewer's own script runs: its nonce is in the policy and on the script.
        const QByteArray csp = reply->rawHeader("Content-Security-Policy");
        QVERIFY(csp.startsWith("default-src 'none'; script-src 'nonce-"));
        // "'nonce-" is seven characters long; the nonce lies between it and the next single quote.
        const QByteArray nonce = csp.mid(csp.indexOf("'nonce-") + 7).split('\'').first();
        QVERIFY(nonce.size() >= 16);
        // The same nonce must be on the page's script. If the two differed, a browser would refuse
        // to run it.
        QVERIFY(reply->readAll().contains("<script nonce=\"" + nonce + "\">"));
    }
}

namespace {

// The second field of this Linux file is the number of memory pages in use by the process, taken
// here as 4 KiB each. Gives 0 when the file cannot be opened, as on other systems.
qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * 4096;
}

}  // namespace

// Forty clients ask for a large font and stop reading after the first bytes. The service must send
// it piece by piece as each client takes it. It runs in this process, so the process's own memory
// shows what it holds.
void HttpTest::unreadDownloadsTakeLittleMemory() {
    // Large enough that forty whole copies in memory would fail the check below.
    const qint64 fontBytes = 8 * 1024 * 1024;
    m_service->addFont(QStringLiteral("大字体"), fontBytes);
    // A link opens its template's hint font.
    QJsonObject made = goodTemplate();
    made["TipFontName"] = "大字体";
    const HttpReply r = m_service->call(loggedIn(), kTemplatePath, "GetTemplateItem", made);
    QVERIFY2(!r.exception(), qPrintable(r.message()));
    const StoredTemplate t =
        *m_service->context->templates().find(r.object().value("Uid").toString());
    // Written to a socket by hand, because a network manager would go on reading the answer. The
    // name in the address is the font's title in percent-encoded UTF-8.
    const QByteArray request = "GET /t/" + t.linkKey.toLatin1() +
                               "/fonts/%E5%A4%A7%E5%AD%97%E4%BD%93.ttf HTTP/1.1\r\nHost: x\r\n\r\n";
    // Measured after the font and the template are in place, so that making them does not count as
    // growth.
    const qint64 before = residentBytes();
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < 40; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        // Once 4,096 bytes are waiting, the socket takes no more from the system. The system's
        // buffers then fill up, and the service can no longer write to this client.
        socket->setReadBufferSize(4096);  // a client that reads nothing more
        socket->connectToHost(QHostAddress::LocalHost, m_service->port);
        QVERIFY(socket->waitForConnected(5000));
        socket->write(request);
        // Keeps the socket open until the end of the test; a closed one would let the service drop
        // its download.
        clients.push_back(std::move(socket));
    }
    // Every client has its answer's first bytes, and takes no more.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(clients.begin(), clients.end(),
                                         [](const auto& s) { return s->bytesAvailable() > 0; }),
                             20000);
    // Peeking leaves the bytes where they are, so the check itself makes no room for more data.
    for (const auto& socket : clients) QCOMPARE(socket->peek(12), QByteArray("HTTP/1.1 200"));
    const qint64 grown = residentBytes() - before;
    // 64 MiB for 40 clients is 1.6 MiB each, a fifth of the font. Whole copies would take 320 MiB.
    QVERIFY2(grown < 64 * 1024 * 1024,
             qPrintable(QStringLiteral("%1 MB for 40 unread downloads of a %2 MB font")
                            .arg(grown >> 20)
                            .arg(fontBytes >> 20)));
}

// Reaches each quota set in initTestCase() and then shows what does not count against it: changing
// a template, replacing a table, and what another user has stored.
void HttpTest::quotasHoldPerUser() {
    QNetworkAccessManager& nam = loggedIn();
    QString first;
    for (int i = 0; i < 3; ++i) {
        const HttpReply r = m_service->call(nam, kTemplatePath, "GetTemplateItem", goodTemplate());
        QVERIFY2(!r.exception(), qPrintable(r.message()));
        if (i == 0) first = r.object().value("Uid").toString();
    }
    // The fourth template is one more than the three allowed.
    QCOMPARE(m_service->call(nam, kTemplatePath, "GetTemplateItem", goodTemplate()).message(),
             QStringLiteral("已达到配额：每位用户最多 3 个模板"));
    QJsonObject update = goodTemplate();
    update["Uid"] = first;  // changing one of them is no new template
    QVERIFY(!m_service->call(nam, kTemplatePath, "GetTemplateItem", update).exception());

    // The titles "0" to "59" are all different and therefore make 60 tables; a repeated one would
    // replace a table and leave the quota unreached.
    for (int i = 0; i < 60; ++i)
        QVERIFY(!m_service
                     ->call(nam, kTemplatePath, "UploadTemplateFontTableItem",
                            upload(QString::number(i), b64("永")))
                     .exception());
    QCOMPARE(
        m_service->call(nam, kTemplatePath, "UploadTemplateFontTableItem", upload("61", b64("永")))
            .message(),
        QStringLiteral("已达到配额：每位用户最多上传 60 个字符表"));
    // Replacing one's own table is no new table.
    QVERIFY(
        !m_service->call(nam, kTemplatePath, "UploadTemplateFontTableItem", upload("0", b64("和")))
             .exception());
    // Another user has quotas of their own; bytes count too.
    m_service->addUser("cai", kPassword, {"ManuScriptGen"});
    QNetworkAccessManager other;
    QVERIFY(!m_service->login(other, "cai", kPassword).exception());
    // 180,000 characters stay below the limit of 200,000 for one table, and at three bytes each
    // give 540,000 bytes. One such table fits into 1,048,576 bytes, while two need 1,080,000.
    const QByteArray big = QString(180000, u'永').toUtf8();  // 540,000 bytes
    QVERIFY(
        !m_service
             ->call(other, kTemplatePath, "UploadTemplateFontTableItem", upload("大1", b64(big)))
             .exception());
    QCOMPARE(
        m_service
            ->call(other, kTemplatePath, "UploadTemplateFontTableItem", upload("大2", b64(big)))
            .message(),
        QStringLiteral("已达到配额：每位用户上传的字符表最多共 1 MiB"));
}

// Two layers of refusal: a request that is not a call at all gets an HTTP status of its own, while
// a call that was understood and refused gets 200 and a message.
void HttpTest::transportFaults() {
    QNetworkAccessManager& nam = loggedIn();
    QCOMPARE(m_service->post(nam, kTemplatePath, "not json").status, 400);
    // Valid JSON, but an array: a call has to be an object.
    QCOMPARE(m_service->post(nam, kTemplatePath, "[1,2]").status, 400);
    QCOMPARE(m_service->post(nam, "/nowhere.ashx", "{}").status, 404);
    QCOMPARE(m_service->get(nam, kTemplatePath).status, 405);
    // The title alone is 16 MiB, and the JSON around it takes the body above that. It is refused
    // by its size, before anything is said about the title's length.
    const QByteArray huge = "{\"Method\":\"UploadTemplateFontTableItem\",\"AppKey\":\"" +
                            QByteArray(kAppKey) + "\",\"Params\":{\"Title\":\"" +
                            QByteArray(16 * 1024 * 1024, 'a') + "\"}}";
    QCOMPARE(m_service->post(nam, kTemplatePath, huge).status, 413);
    // A protocol refusal is still HTTP 200 with a JSON body; the app key is checked first.
    const HttpReply noMethod =
        m_service->post(nam, kTemplatePath, "{\"AppKey\":\"" + QByteArray(kAppKey) + "\"}");
    QCOMPARE(noMethod.status, 200);
    QCOMPARE(noMethod.message(), QStringLiteral("参数错误：Method 不能为空"));
    // The first body has a wrong key and no method, the second no key and an array for Params.
    // Both get the message about the key, on both addresses, so the key is looked at before the
    // rest.
    for (const QByteArray& body :
         {QByteArray("{\"AppKey\":\"x\"}"), QByteArray("{\"Method\":\"Login\",\"Params\":[1]}")}) {
        for (const char* path : {kTemplatePath, kLoginPath}) {
            const HttpReply r = m_service->post(nam, QLatin1String(path), body);
            QCOMPARE(r.status, 200);
            QCOMPARE(r.message(), QStringLiteral("参数错误：AppKey 无效"));
        }
    }
    // The service still answers afterwards.
    QVERIFY(m_service->call(nam, kTemplatePath, "GetTemplateFontList").json.isArray());
}

// An empty origin means that the header is not sent, as by a client that is no browser. Where it
// is sent, it must be the service's own address, and another port is already another origin.
void HttpTest::callsAreJsonFromTheServiceItself_data() {
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("origin");  // "own": the service's public address
    QTest::addColumn<int>("status");
    QTest::newRow("JSON") << QByteArray("application/json; charset=utf-8") << QByteArray() << 200;
    // The media type is compared without regard to case, and a parameter such as the charset in
    // the row above does not matter.
    QTest::newRow("JSON, upper case") << QByteArray("Application/JSON") << QByteArray() << 200;
    QTest::newRow("JSON from the service's own page")
        << QByteArray("application/json") << QByteArray("own") << 200;
    // What a page of any site may post without asking first.
    QTest::newRow("plain text") << QByteArray("text/plain") << QByteArray() << 415;
    QTest::newRow("form") << QByteArray("application/x-www-form-urlencoded") << QByteArray() << 415;
    QTest::newRow("multipart") << QByteArray("multipart/form-data; boundary=x") << QByteArray()
                               << 415;
    QTest::newRow("no type") << QByteArray() << QByteArray() << 415;
    QTest::newRow("JSON from another site")
        << QByteArray("application/json") << QByteArray("https://evil.example") << 403;
    QTest::newRow("JSON from another port")
        << QByteArray("application/json") << QByteArray("http://127.0.0.1:1") << 403;
    // Browsers send the word "null" for a page without an origin of its own, such as one in a
    // sandboxed frame. It must not be taken for a missing header.
    QTest::newRow("JSON from an opaque origin")
        << QByteArray("application/json") << QByteArray("null") << 403;
}

// The call is good in every other respect, with amy's session and the right key, so only the two
// headers can be the reason for a refusal.
void HttpTest::callsAreJsonFromTheServiceItself() {
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, origin);
    QFETCH(int, status);
    QNetworkAccessManager& nam = loggedIn();
    QNetworkRequest request(QUrl(m_service->base + kTemplatePath));
    if (!contentType.isEmpty()) request.setRawHeader("Content-Type", contentType);
    // The service's address, port included, is known only once it runs, so the row holds a word in
    // its place.
    if (origin == "own") origin = m_service->base.toLatin1();
    if (!origin.isEmpty()) request.setRawHeader("Origin", origin);
    const QByteArray body = "{\"Method\":\"GetTemplateFontList\",\"AppKey\":\"" +
                            QByteArray(kAppKey) + "\",\"Params\":{}}";
    const HttpReply r = ServiceFixture::wait(nam.post(request, body));
    QCOMPARE(r.status, status);
    // The list is an array, so an array comes back exactly when the call was let through.
    QCOMPARE(r.json.isArray(), status == 200);
}

// Sends 50 uploads together and checks that each was answered without an error, that they really
// overlapped, and that all of them were stored.
void HttpTest::parallelUploadsAllStored() {
    loggedIn();
    // Several clients, each with the session cookie, all at once. A manager keeps at most six
    // requests to one host in flight, so nine of them carry all 50 uploads at the same time.
    const QList<QNetworkCookie> cookies =
        m_nam->cookieJar()->cookiesForUrl(QUrl(m_service->base + u'/'));
    // Shared pointers, because a QList needs elements that can be copied and a network manager
    // cannot be.
    QList<std::shared_ptr<QNetworkAccessManager>> clients;
    for (int i = 0; i < 9; ++i) {
        clients.append(std::make_shared<QNetworkAccessManager>());
        clients.last()->cookieJar()->setCookiesFromUrl(cookies, QUrl(m_service->base + u'/'));
    }
    // A manager only opens another connection while its others are busy: 50 connections mean
    // 50 uploads in flight together.
    auto* tcp = m_service->server->findChild<QTcpServer*>();
    // The server is looked up among the service's child objects; without it there would be nothing
    // to count connections on.
    QVERIFY(tcp);
    int connections = 0;
    connect(tcp, &QTcpServer::newConnection, this, [&connections] { ++connections; });
    int done = 0, failed = 0;
    for (int i = 0; i < 50; ++i) {
        const QJsonObject body{
            {"Method", "UploadTemplateFontTableItem"},
            {"AppKey", kAppKey},
            {"Params", upload(QStringLiteral("并发%1").arg(i), b64(QByteArray::number(i)))}};
        QNetworkRequest request(QUrl(m_service->base + QLatin1String(kTemplatePath)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // Handed out in turn: with 50 uploads over nine clients, the first five get six each and
        // the others five, so none goes above the six at a time that a manager allows.
        QNetworkReply* reply =
            clients.at(i % clients.size())->post(request, QJsonDocument(body).toJson());
        connect(reply, &QNetworkReply::finished, this, [reply, &done, &failed] {
            const QJsonObject r = QJsonDocument::fromJson(reply->readAll()).object();
            // Counts as failed when the transfer failed, when the service refused, and also when
            // the answer has no Exception field and so is not one of the service's own.
            if (reply->error() != QNetworkReply::NoError || r.value("Exception").toBool() ||
                !r.contains("Exception"))
                ++failed;
            // Failures are counted here too, so that the wait below ends and the number of
            // failures is reported, rather than a timeout.
            ++done;
            reply->deleteLater();
        });
    }
    QTRY_COMPARE_WITH_TIMEOUT(done, 50, 30000);
    QCOMPARE(failed, 0);
    // Shows that the test did what it meant to: fewer connections would mean that some uploads
    // waited for others to finish.
    QCOMPARE(connections, 50);
    const QList<TableEntry> tables = m_service->context->catalogue().tables();
    // The 50 uploads and the two seeded tables.
    QCOMPARE(tables.size(), 52);
    // A set, because the order in which the uploads were stored is not fixed.
    QSet<QString> titles;
    for (const TableEntry& t : tables) titles.insert(t.title);
    for (int i = 0; i < 50; ++i) QVERIFY(titles.contains(QStringLiteral("并发%1").arg(i)));
    // Looks at one text as well as the titles: each table must hold the text sent with its own
    // title.
    QCOMPARE(*m_service->context->catalogue().tableText(QStringLiteral("并发42")),
             QStringLiteral("42"));
}

// Runs the tests with an event loop but without a display, which is all that the network classes
// need. The include after it brings in the code made for Q_OBJECT, as the class is declared in a
// source file and not in a header.
QTEST_GUILESS_MAIN(HttpTest)
#include "tst_service_http.moc"
