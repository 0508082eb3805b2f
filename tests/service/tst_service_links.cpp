// A template's link over real HTTP: renewed and withdrawn by its owner, gone with its owner,
// given to its owner only, opening only its own font; and the access log, which names the
// users of sessions and never keeps a working link.
#include "ErrorCodes.h"
#include "ServiceFixture.h"
#include "storage/DataFolder.h"

#include <QSqlQuery>
#include <QTemporaryFile>
#include <QTest>

#include <unistd.h>
#include <cstdio>

namespace {

// Runs the service inside the test process and drives it over HTTP, with each test starting on a
// fresh ServiceFixture. A test makes templates through generate(), changes their links through
// changeLink(), both on a user's cached session, and then fetches addresses with an anonymous
// manager that has nothing but the URL to show. Expected addresses are built from the link key
// read straight out of the service's own store, so replies are checked against stored state. The
// access log is checked by turning standard error into a file for the length of a few requests.
const QString kPassword = QStringLiteral("链接 s3cret");

// Standard error into a file while it lives: where the access log goes.
class StderrCapture {
public:
    // The flush sends text already buffered to the old target before descriptor 2 is switched. A
    // duplicate of the old descriptor is kept, since dup2 closes the one it replaces.
    StderrCapture() {
        m_file.open();
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    // Flushes while descriptor 2 still points at the file, so captured text does not spill onto
    // the real standard error. This body runs before m_file is destroyed, so the stream is back in
    // place before the file goes.
    ~StderrCapture() {
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
    // Opens the file a second time by name: m_file shares its offset with descriptor 2, so reading
    // through it would move the place where the next log line is written. Gives an empty array if
    // the file cannot be opened.
    QByteArray text() {
        std::fflush(stderr);
        QFile read(m_file.fileName());
        return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
    }

private:
    QTemporaryFile m_file;
    // The descriptor standard error had before the capture; -1 until the constructor has
    // duplicated it.
    int m_saved = -1;
};

}  // namespace

// Qt Test calls init() and cleanup() around each test function and around each row of a
// data-driven one, so no template, user or key carries over between rows.
class LinksTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { SCRIBORA_INIT_TEST_DATABASE(); }
    void init();
    void cleanup() { m_service.reset(); }

    void renewedLinkReplacesTheOld();
    void revokedLinkStops();
    void changingALinkNeedsTheOwner_data();
    void changingALinkNeedsTheOwner();
    void linksGoWithTheirOwner_data();
    void linksGoWithTheirOwner();
    void catalogueGivesLinksToOwnersOnly();
    void aLinkOpensOnlyItsTemplatesFonts();
    void accessLogMasksKeysAndNamesSessionUsers();

private:
    // A user of the template service, logged in on a network manager of its own.
    QNetworkAccessManager& session(const QString& uid);
    // A new template of uid's, made through the protocol; its reply.
    QJsonObject generate(const QString& uid, const QJsonObject& changes = {});
    // The reply comes back unchecked, because some tests expect a refusal.
    HttpReply changeLink(const QString& uid, const char* method, const QString& templateUid);
    // A new manager for each request has no cookies, so only the address itself can open anything.
    int anonymousStatus(const QString& url) {
        QNetworkAccessManager anonymous;
        return m_service->get(anonymous, url).status;
    }
    // Reads the stored key, which is empty once the link is revoked. The template must exist: the
    // result of find() is dereferenced directly.
    QString keyOf(const QString& uid) { return m_service->context->templates().find(uid)->linkKey; }

    std::unique_ptr<ServiceFixture> m_service;
    // Managers by user id. They are held by pointer because a QNetworkAccessManager cannot be
    // copied or moved; references handed out by session() stay valid as the map grows.
    std::map<QString, std::unique_ptr<QNetworkAccessManager>> m_sessions;
};

void LinksTest::init() {
    // Cached sessions were logged in to the previous test's service and mean nothing to the new
    // one.
    m_sessions.clear();
    m_service = std::make_unique<ServiceFixture>();
    QVERIFY(m_service->ready);
    m_service->addUser(QStringLiteral("amy"), kPassword, {QStringLiteral("ManuScriptGen")});
    m_service->addUser(QStringLiteral("cai"), kPassword, {QStringLiteral("ManuScriptGen")});
    // ada differs from amy and cai only by the second group, which is what lets her change links
    // of templates she does not own.
    m_service->addUser(QStringLiteral("ada"), kPassword,
                       {QStringLiteral("ManuScriptGen"), QStringLiteral("TemplateAdmin")});
}

QNetworkAccessManager& LinksTest::session(const QString& uid) {
    // operator[] puts in a null pointer for a new user, so the login below happens once per user
    // and test. The user must have been added before the first call.
    std::unique_ptr<QNetworkAccessManager>& nam = m_sessions[uid];
    if (!nam) {
        nam = std::make_unique<QNetworkAccessManager>();
        const HttpReply r = m_service->login(*nam, uid, kPassword);
        // A failed login only warns. The manager stays cached without a session, and the caller's
        // own checks then fail.
        if (r.exception()) qWarning("login failed: %s", qPrintable(r.message()));
    }
    return *nam;
}

QJsonObject LinksTest::generate(const QString& uid, const QJsonObject& changes) {
    // The sample's parameters on the shorter table, as a template of the user's own.
    QJsonObject t = m_service->context->templates().list().constLast().params;
    // An empty Uid asks for a new template. A Uid passed in changes replaces it and makes a new
    // revision of that template instead.
    t["Uid"] = "";
    t["FontTableTitle"] = "GB2312一级";
    // Applied last, so the caller's values win over the sample's and over the two set above.
    for (auto it = changes.begin(); it != changes.end(); ++it) t[it.key()] = it.value();
    const HttpReply r = m_service->call(session(uid), kTemplatePath, "GetTemplateItem", t);
    // After a refusal the returned object lacks the template's fields, and callers read empty
    // strings from it.
    if (r.exception()) qWarning("generation refused: %s", qPrintable(r.message()));
    return r.object();
}

HttpReply LinksTest::changeLink(const QString& uid, const char* method,
                                const QString& templateUid) {
    return m_service->call(session(uid), kTemplatePath, QLatin1String(method),
                           {{"Uid", templateUid}});
}

void LinksTest::renewedLinkReplacesTheOld() {
    const QJsonObject made = generate("amy");
    const QString uid = made.value("Uid").toString();
    const QString first = made.value("TemplateUrl").toString();
    // The link carries the key ahead of the ordinary path: base, /t/, key, /templates/, uid and a
    // closing slash.
    QCOMPARE(first, m_service->base + "/t/" + keyOf(uid) + "/templates/" + uid + '/');
    QCOMPARE(anonymousStatus(first), 200);

    // A new revision keeps the link.
    QJsonObject again{{"Uid", uid}, {"Title", "第二版"}};
    QCOMPARE(generate("amy", again).value("TemplateUrl").toString(), first);

    const HttpReply renewed = changeLink("amy", "RenewTemplateLink", uid);
    QVERIFY2(!renewed.exception(), qPrintable(renewed.message()));
    const QString second = renewed.object().value("TemplateUrl").toString();
    QVERIFY(second != first);
    QCOMPARE(second, m_service->base + "/t/" + keyOf(uid) + "/templates/" + uid + '/');
    QCOMPARE(renewed.object().value("Uid").toString(), uid);
    // The title of the second revision shows that renewing replaced the key and left the
    // template's content alone.
    QCOMPARE(renewed.object().value("Title").toString(), u"第二版"_qs);
    // The empty name stands for the link itself, so the page, its layout and a drawing are all
    // tried under both keys.
    for (const QString& file : {QString(), u"layout.json"_qs, u"pages/1.svg"_qs}) {
        QCOMPARE(anonymousStatus(first + file), 404);
        QCOMPARE(anonymousStatus(second + file), 200);
    }
    // The owner's catalogue has the new link.
    const QJsonArray catalogue =
        m_service->call(session("amy"), kTemplatePath, "GetTemplateParamList").json.toArray();
    // amy's template comes first and the sample last, the same order that lets other tests take
    // the sample with constLast().
    QCOMPARE(catalogue.first().toObject().value("TemplateUrl").toString(), second);
}

void LinksTest::revokedLinkStops() {
    const QJsonObject made = generate("amy");
    const QString uid = made.value("Uid").toString();
    const QString link = made.value("TemplateUrl").toString();
    const HttpReply revoked = changeLink("amy", "RevokeTemplateLink", uid);
    QVERIFY2(!revoked.exception(), qPrintable(revoked.message()));
    // Without a link, the template is seen at its own address, with a session.
    const QString view = m_service->base + "/templates/" + uid + '/';
    QCOMPARE(revoked.object().value("TemplateUrl").toString(), view);
    // Revoking empties the stored key.
    QCOMPARE(keyOf(uid), QString());
    QCOMPARE(anonymousStatus(link), 404);
    QCOMPARE(anonymousStatus(link + "layout.json"), 404);
    // An address with a dead key is answered 404, as if nothing were there; the keyless address is
    // answered 403, since it exists but wants a session.
    QCOMPARE(anonymousStatus(view), 403);
    QCOMPARE(m_service->get(session("amy"), view).status, 200);
    // A new revision does not bring the link back; renewing does.
    QCOMPARE(generate("amy", {{"Uid", uid}}).value("TemplateUrl").toString(), view);
    // A second template without a link: keys that are not set are no one's.
    const QString other = generate("amy").value("Uid").toString();
    // Now two templates have an empty key at once. Renewing one of them must still work.
    QVERIFY(!changeLink("amy", "RevokeTemplateLink", other).exception());
    const HttpReply renewed = changeLink("amy", "RenewTemplateLink", uid);
    QVERIFY2(!renewed.exception(), qPrintable(renewed.message()));
    QCOMPARE(anonymousStatus(renewed.object().value("TemplateUrl").toString()), 200);
    // Renewing made a fresh key; the one revoked earlier stays dead.
    QCOMPARE(anonymousStatus(link), 404);
}

void LinksTest::changingALinkNeedsTheOwner_data() {
    // "-" stands for a uid that no template has.
    QTest::addColumn<QString>("owner");  // empty: the sample made at first start
    QTest::addColumn<QString>("requester");
    QTest::addColumn<QString>("method");
    // An empty message means the change is expected to go through.
    QTest::addColumn<QString>("message");
    const QString notYours = QStringLiteral("无权更改此模板的链接");
    for (const char* method : {"RenewTemplateLink", "RevokeTemplateLink"}) {
        // Returns a pointer because a plain auto return type would copy the QTestData, which
        // cannot be copied; hence the * before each row.
        const auto row = [method](const char* name) {
            return &QTest::addRow("%s, %s", method, name);
        };
        *row("the owner") << "amy"
                          << "amy" << method << "";
        *row("another user") << "amy"
                             << "cai" << method << notYours;
        *row("an administrator") << "amy"
                                 << "ada" << method << "";
        *row("the sample, a user") << ""
                                   << "amy" << method << notYours;
        *row("the sample, an administrator") << ""
                                             << "ada" << method << "";
        *row("no such template") << "-"
                                 << "amy" << method << "参数错误：Uid 不是已有模板的标识";
    }
}

void LinksTest::changingALinkNeedsTheOwner() {
    QFETCH(QString, owner);
    QFETCH(QString, requester);
    QFETCH(QString, method);
    QFETCH(QString, message);
    const StoredTemplate sample = m_service->context->templates().list().constLast();
    const QString uid = owner.isEmpty() ? sample.uid
                        : owner == QLatin1String("-")
                            ? QStringLiteral("534a5281-21fa-4954-92c8-92ca5e4ff50a")
                            : generate(owner).value("Uid").toString();
    // Taken before the request, to compare the key and owner afterwards. It is empty in the "no
    // such template" rows.
    const std::optional<StoredTemplate> before = m_service->context->templates().find(uid);
    const HttpReply r = changeLink(requester, method.toLatin1().constData(), uid);
    // Refusals also arrive with HTTP status 200; the message in the body tells them apart.
    QCOMPARE(r.status, 200);
    QCOMPARE(r.message(), message);
    if (message == QStringLiteral("无权更改此模板的链接"))
        QCOMPARE(r.object().value("ErrorCode").toInteger(), wire::ErrorCode::NotYourTemplate);
    if (!before) return;
    const QString key = keyOf(uid);
    // The key must stay the same exactly when a refusal is expected. For cai on amy's template the
    // message is set, so the keys must be equal; for amy herself it is empty, so they must differ,
    // whether renewed to another key or revoked to none.
    QCOMPARE(key == before->linkKey, !message.isEmpty());
    if (message.isEmpty()) {
        // The one who may change the link gets it, to hand on.
        QCOMPARE(r.object().value("TemplateUrl").toString(),
                 m_service->context->templateUrl(*m_service->context->templates().find(uid)));
        // Tells the two methods apart: empty after revoking, set after renewing.
        QCOMPARE(key.isEmpty(), method == QLatin1String("RevokeTemplateLink"));
        // The template's owner stays who it was.
        QCOMPARE(m_service->context->templates().find(uid)->owner, before->owner);
    }
}

void LinksTest::linksGoWithTheirOwner_data() {
    QTest::addColumn<bool>("byCommand");
    QTest::newRow("user removed") << true;
    QTest::newRow("account gone from the database") << false;
}

void LinksTest::linksGoWithTheirOwner() {
    QFETCH(bool, byCommand);
    const QString first = generate("amy").value("TemplateUrl").toString();
    const QString second = generate("amy").value("TemplateUrl").toString();
    const QString others = generate("cai").value("TemplateUrl").toString();
    const StoredTemplate sample = m_service->context->templates().list().constLast();
    const QString sampleLink = m_service->context->templateUrl(sample);
    // All four links must work first, or the 404s below would prove nothing.
    for (const QString& link : {first, second, others, sampleLink})
        QCOMPARE(anonymousStatus(link), 200);

    if (byCommand) {
        // What `scribora-service user remove` runs.
        const Result<void> removed = m_service->context->accounts().remove("amy");
        QVERIFY2(removed.ok(), qPrintable(removed.error()));
    } else {
        // Deletes the row behind the accounts object's back, so the link can only stop if a
        // missing owner is noticed when it is requested.
        QSqlQuery q(m_service->context->database().connection());
        QVERIFY(q.exec("DELETE FROM users WHERE uid = 'amy'"));
    }
    QCOMPARE(anonymousStatus(first), 404);
    QCOMPARE(anonymousStatus(second + "layout.json"), 404);
    // Other users' templates and the service's own keep theirs.
    QCOMPARE(anonymousStatus(others), 200);
    QCOMPARE(anonymousStatus(sampleLink), 200);

    // A later user of the same id does not bring the links back.
    m_service->addUser("amy", kPassword, {"ManuScriptGen"});
    // Removal by command ends the link for good, so a new amy still gets 404. After the bare
    // DELETE the link was only blocked for want of an owner, and it opens again with 200 once a
    // user amy exists.
    QCOMPARE(anonymousStatus(first), byCommand ? 404 : 200);
}

void LinksTest::catalogueGivesLinksToOwnersOnly() {
    const QString amys = generate("amy").value("Uid").toString();
    const QString cais = generate("cai").value("Uid").toString();
    const QString sample = m_service->context->templates().list().constLast().uid;
    // The catalogue as uid sees it: template uid to the address given for it.
    const auto catalogue = [this](const QString& uid) {
        QHash<QString, QString> urls;
        const HttpReply r = m_service->call(session(uid), kTemplatePath, "GetTemplateParamList");
        for (const QJsonValue& t : r.json.toArray())
            urls.insert(t.toObject().value("Uid").toString(),
                        t.toObject().value("TemplateUrl").toString());
        return urls;
    };
    const auto view = [this](const QString& uid) {
        return m_service->base + "/templates/" + uid + '/';
    };
    const auto link = [this](const QString& uid) {
        return m_service->base + "/t/" + keyOf(uid) + "/templates/" + uid + '/';
    };

    const QHash<QString, QString> seenByCai = catalogue("cai");
    // amy's, cai's and the sample: every user sees all three templates, and only the address
    // differs.
    QCOMPARE(seenByCai.size(), 3);
    QCOMPARE(seenByCai.value(cais), link(cais));
    QCOMPARE(seenByCai.value(amys), view(amys));
    QCOMPARE(seenByCai.value(sample), view(sample));
    // An administrator sees the links of no one else either.
    const QHash<QString, QString> seenByAda = catalogue("ada");
    // ada owns none of the three, so no address she gets may hold a key, although she may renew or
    // revoke those links.
    for (const QString& url : seenByAda) QVERIFY2(!url.contains("/t/"), qPrintable(url));
    QCOMPARE(catalogue("amy").value(amys), link(amys));

    // A view address works with the viewer's own session, and only with it.
    for (const QString& file : {QString(), u"layout.json"_qs, u"pages/1.svg"_qs}) {
        QCOMPARE(m_service->get(session("cai"), view(amys) + file).status, 200);
        QCOMPARE(anonymousStatus(view(amys) + file), 403);
    }
    // A session without the generator has none of it.
    m_service->addUser("bob", kPassword, {"TextManager"});
    // bob's session is valid, but he gets the same 403 as someone with no session.
    QCOMPARE(m_service->get(session("bob"), view(amys)).status, 403);
}

void LinksTest::aLinkOpensOnlyItsTemplatesFonts() {
    m_service->addFont(QStringLiteral("楷体"), 4096);
    m_service->addFont(QStringLiteral("黑体"), 4096);
    const QList<FontEntry> fonts = m_service->context->catalogue().fonts();
    // The two added above and the one the fixture starts with.
    QCOMPARE(fonts.size(), 3);
    // Must be the fixture's own font, since the other two are expected to be refused below.
    const QString own = fonts.first().fileName;
    const QJsonObject made = generate("amy", {{"TipFontName", fonts.first().name}});
    const QString uid = made.value("Uid").toString();
    const QString link = made.value("TemplateUrl").toString();
    // Resolves a font the way a page at the link would. From /t/KEY/templates/UID/ the two steps
    // up lead to /t/KEY/, giving /t/KEY/fonts/NAME; the link's closing slash matters, as without
    // it the steps would start one level higher.
    const auto font = [&link](const QString& fileName) {
        return QUrl(link).resolved(QUrl("../../fonts/" + fileName)).toString();
    };
    // Makes sure the key survived the resolving, so that the requests below really test the link.
    QVERIFY(font(own).contains("/t/"));
    QCOMPARE(anonymousStatus(font(own)), 200);
    QCOMPARE(anonymousStatus(font(u"楷体.ttf"_qs)), 404);
    QCOMPARE(anonymousStatus(font(u"黑体.ttf"_qs)), 404);
    // Another template's link opens that template's font, not this one's.
    const QJsonObject other = generate("cai", {{"TipFontName", "黑体"}});
    const QString otherFont =
        QUrl(other.value("TemplateUrl").toString()).resolved(QUrl(u"../../fonts/"_qs)).toString();
    QCOMPARE(anonymousStatus(otherFont + u"黑体.ttf"_qs), 200);
    QCOMPARE(anonymousStatus(otherFont + own), 404);

    // A new revision with another hint font: its viewer needs it, and a kept revision's
    // viewer still needs the first.
    QVERIFY(!generate("amy", {{"Uid", uid}, {"TipFontName", "楷体"}}).isEmpty());
    QCOMPARE(anonymousStatus(font(u"楷体.ttf"_qs)), 200);
    QCOMPARE(anonymousStatus(font(own)), 200);
    // No revision of this template used this font, so the link's reach grew by one font only.
    QCOMPARE(anonymousStatus(font(u"黑体.ttf"_qs)), 404);
    // With a session, every font of the catalogue, as before.
    QCOMPARE(m_service->get(session("amy"), u"/fonts/黑体.ttf"_qs).status, 200);
}

void LinksTest::accessLogMasksKeysAndNamesSessionUsers() {
    const QJsonObject made = generate("amy");
    const QString uid = made.value("Uid").toString();
    const QString link = made.value("TemplateUrl").toString();
    const QString key = keyOf(uid);
    const QString fontFile =
        m_service->context->catalogue().fontByName(made.value("TipFontName").toString())->fileName;
    // Logs cai in before logging starts, so the login request is not among the captured lines.
    QNetworkAccessManager& cai = session("cai");
    m_service->server->setAccessLogEnabled(true);
    QByteArray log;
    {
        // The inner block ends the capture before the checks, so failure messages reach the real
        // standard error.
        StderrCapture capture;
        QCOMPARE(anonymousStatus(link), 200);
        QCOMPARE(anonymousStatus(link + "pages/1.svg"), 200);
        QCOMPARE(anonymousStatus(m_service->base + "/t/" + key + "/fonts/" + fontFile), 200);
        // Someone trying keys: not one of them kept either.
        QCOMPARE(anonymousStatus(m_service->base + "/t/0123456789abcdef0123456789abcdef/x"), 404);
        QCOMPARE(m_service->get(cai, "/templates/" + uid + '/').status, 200);
        QCOMPARE(m_service->get(cai, "/templates/" + uid + "/pages/2.svg").status, 200);
        QCOMPARE(m_service->get(cai, "/templates/" + uid + "/layout.json").status, 200);
        QCOMPARE(m_service->get(cai, "/fonts/" + fontFile).status, 200);
        QCOMPARE(anonymousStatus("/templates/" + uid + '/'), 403);
        log = capture.text();
    }
    m_service->server->setAccessLogEnabled(false);
    QVERIFY2(!log.contains(key.toLatin1()), log.constData());
    // Four characters of the key may appear in the log, so a fifth is already too many. This also
    // catches a key cut short, which the check for the whole key would miss.
    QVERIFY2(!log.contains("/t/" + key.left(5).toLatin1()), log.constData());
    QVERIFY(!log.contains("0123456789abcdef"));
    // The bytes E2 80 A6 are the UTF-8 ellipsis. The guessed key above, for example, is logged as
    // /t/0123…/x.
    const QByteArray masked = "/t/" + key.left(4).toLatin1() + "\xE2\x80\xA6";
    // The log has the path as it was sent, with characters outside ASCII percent-encoded.
    const QByteArray encodedFont = QUrl::toPercentEncoding(fontFile);
    // The first field is the session's user, or "-" for a request without a session, even when a
    // link opened it. The spaces at both ends keep a user name or status from matching as part of
    // a longer one.
    const QByteArray expected[] = {
        " - GET " + masked + "/templates/" + uid.toLatin1() + "/ 200 ",
        " - GET " + masked + "/templates/" + uid.toLatin1() + "/pages/1.svg 200 ",
        " - GET " + masked + "/fonts/" + encodedFont + " 200 ",
        " - GET /t/0123\xE2\x80\xA6/x 404 ",
        " cai GET /templates/" + uid.toLatin1() + "/ 200 ",
        " cai GET /templates/" + uid.toLatin1() + "/pages/2.svg 200 ",
        " cai GET /templates/" + uid.toLatin1() + "/layout.json 200 ",
        " cai GET /fonts/" + encodedFont + " 200 ",
        " - GET /templates/" + uid.toLatin1() + "/ 403 ",
    };
    // Each line is looked for anywhere in the log, so neither their order nor the text around
    // these parts matters.
    for (const QByteArray& line : expected)
        QVERIFY2(log.contains(line), (line + "\nnot in:\n" + log).constData());
}

QTEST_GUILESS_MAIN(LinksTest)
#include "tst_service_links.moc"
