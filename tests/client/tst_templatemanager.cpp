/*
 * Runs the TemplateManager calls against a FakePeer on the loopback and checks both ends: the
 * request the peer recorded and the record the handler received. initTestCase creates the one peer
 * and points the settings at it before their first use; init then empties its recorded requests
 * and queued answers before each test. A test queues its answers, starts a call through
 * callAndWait or startListCall, lets the event loop run until the delivery, and only then
 * compares. Results land in shared objects which the handlers co-own, such as Delivery.
 */
#include <QtTest>

#include "BaseClient.h"
#include "ContextHandler.h"
#include "FakePeer.h"
#include "ScriboraClientConfig.h"
#include "TemplateManager.h"
#include "UrlResources.h"

namespace {

const QByteArray kTemplatePath = "/templatemanagement/templatemanagerhandler.ashx";

// A template record as the service sends it: every own field away from its default, base
// fields set as well.
const QByteArray kFullTemplate =
    R"({)"
    R"("Title": "A4 米字格", "Uid": "tpl-1", "PaperSizeTag": 1, "PaperDirectionTag": 1,)"
    R"("MarginL": 56.69, "MarginT": 42.52, "MarginR": 595.28, "MarginB": 841.89,)"
    R"("PaddingX": 0.1, "PaddingY": -2.5, "WidthOut": 60, "HeightOut": 60.5,)"
    R"("WidthInRadio": 0.8, "HeightInRadio": 0.75, "TipPosTag": 3, "TipFontName": "思源宋体",)"
    R"("TipSize": 9, "TipOffsetX": 1.25, "TipOffsetY": -1.25, "WriteCount": 9007199254740993,)"
    R"("GlyphConfirmBoxVisible": true, "GlyphConfirmBoxOffset": 3.3,)"
    R"("OutFrameColor": "#FF0000", "InFrameColor": "#00FF00", "OutFrameWidth": 1.5,)"
    R"("InFrameWidth": 0.5, "CenterVisible": true, "TianGridVisible": false, "MiGridVisible": true,)"
    R"("HorReflineList": [12.5, 30, 47.5], "CopyRightLogoImageHidden": true,)"
    R"("FontTableTitle": "常用字 3500", "TemplateUrl": "http://127.0.0.1:1/t/1.html",)"
    R"("Guid": "g-1", "Id": 5, "IsDisabled": true, "ErrorCode": 7, "Exception": true,)"
    R"("ExceptionMessage": "m", "TimeStamp": "ts", "DateStamp": "ds"})";

// Keys of the base part of a record, which a template request leaves out. kFullTemplate has 41
// keys; without these 8 and TemplateUrl, 32 remain, the number the tests expect in Params.
const QStringList kBaseKeys{"Guid",      "Id",        "IsDisabled",
                            "ErrorCode", "Exception", "ExceptionMessage",
                            "TimeStamp", "DateStamp"};

// What one call delivered. Shared with the handler, so a late delivery never writes into a
// finished test.
template <class Record>
struct Delivery {
    // The last record delivered, null until a handler has run. A second delivery overwrites it, so
    // compare calls as well.
    std::shared_ptr<Record> record;
    int calls = 0;
    // Combined with &=, so a single delivery on another thread leaves it false for good.
    bool onMainThread = true;

    // Call it as d->handler(d): the closure keeps a counted reference to the object it writes
    // into, so the Delivery lives until both the test and the client have let go of it.
    std::function<void(std::shared_ptr<Record>)> handler(std::shared_ptr<Delivery> self) {
        return [self](std::shared_ptr<Record> r) {
            self->onMainThread &= QThread::currentThread() == qApp->thread();
            self->record = std::move(r);
            ++self->calls;
        };
    }
};

// Makes an asynchronous call look blocking: start gets a handler, and the event loop runs until
// that handler is called or 10 seconds pass. A time-out is not reported here; the result then has
// calls at 0 and a null record, so callers compare calls before they use the record. Record has to
// be named at the call, as nothing in the arguments gives it away.
template <class Record, class Start>
std::shared_ptr<Delivery<Record>> callAndWait(Start start) {
    auto d = std::make_shared<Delivery<Record>>();
    start(d->handler(d));
    if (QTest::qWaitFor([&] { return d->calls > 0; }, 10000))
        QTest::qWait(50);  // a second delivery would land here
    return d;
}

}  // namespace

// Qt Test runs the private slots in the order of declaration, with initTestCase once at the start
// and init before each test function and each data row. A slot ending in _data supplies the rows
// for the slot of the same name.
class TestTemplateManager : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void getTemplateItemSendsThe32Fields();
    void floatsTravelInShortestForm();
    void emptyHorReflineListIsSentAsEmptyArray();
    void argumentIsReadOnceAndKept();
    void failedGenerationReachesTheHandler();
    void uploadSendsExactlyThreeEntries();
    void linkCallsSendTheUidAlone_data();
    void linkCallsSendTheUidAlone();
    void listCallsSendNoParams_data();
    void listCallsSendNoParams();
    void emptyArrayReplyGivesEmptyList();
    void failedListCallGivesEmptyList();
    void overlappingCallsReachTheirOwnHandlers();
    void replyForAGoneContextIsDropped();

private:
    // One peer serves all the tests: the service URL is read only once, so a new peer on another
    // port would not be found.
    std::unique_ptr<FakePeer> m_peer;
};

void TestTemplateManager::initTestCase() {
    m_peer = std::make_unique<FakePeer>();
    // If this fails, Qt Test skips the test functions, so none of them runs against a peer without
    // a port.
    QVERIFY(m_peer->port() != 0);
    // Settings are read once, on first use: point them at the peer before any call.
    qputenv("SCRIBORA_SERVICE_URL", m_peer->baseUrl().toUtf8());
    // Values left in the shell that starts the test must not get into the settings.
    qunsetenv("SCRIBORA_TEMPLATE_URL");
    qunsetenv("SCRIBORA_APP_KEY");
    // Had the settings been read too early or taken from elsewhere, the mismatch stops the run
    // here and no test sends a request to the wrong place.
    QCOMPARE(UrlResources::templateManagerUrl(), m_peer->baseUrl() + kTemplatePath);
}

void TestTemplateManager::init() {
    // The peer outlives each test. An answer left over from a failed test would go to the next
    // one's request, and the request counts would add up.
    m_peer->requests.clear();
    m_peer->answers.clear();
    // Longer than the 10 seconds the tests wait, so the client's own time-out does not decide a
    // result.
    BaseClient::setTimeoutMs(30000);
}

void TestTemplateManager::getTemplateItemSendsThe32Fields() {
    const QJsonObject full = QJsonDocument::fromJson(kFullTemplate).object();
    // A slip in the literal makes fromJson return a null document, whose object is empty. Without
    // this check the test would go on with a blank record.
    QVERIFY(!full.isEmpty());
    auto argument = std::make_shared<TemplateParamItem>(JSON(full));
    // Shows that the record does hold a TemplateUrl, so its absence from the request below means
    // it was left out on purpose.
    QVERIFY(!argument->TemplateUrl().isEmpty());

    const auto d = callAndWait<TemplateParamItem>(
        [&](auto handler) { TemplateManager::GetTemplateItem(argument, handler); });
    QCOMPARE(d->calls, 1);
    // Has to come before constFirst, which must not be called on an empty list; a failed QCOMPARE
    // leaves the test function.
    QCOMPARE(m_peer->requests.size(), 1);

    const FakePeer::Request& r = m_peer->requests.constFirst();
    QCOMPARE(r.path, kTemplatePath);
    QCOMPARE(r.json().value("Method").toString(), "GetTemplateItem");
    QCOMPARE(r.json().value("AppKey").toString(), ScriboraClientConfig::appKey());

    // Exactly the own fields but TemplateUrl, each with the value and JSON kind it came with.
    QJsonObject expected = full;
    expected.remove("TemplateUrl");
    for (const QString& key : kBaseKeys) expected.remove(key);
    const QJsonObject params = r.params();
    QCOMPARE(params.size(), 32);
    // QJsonObject returns its keys sorted, so this compares the sets of names, whatever their
    // order on the wire.
    QCOMPARE(params.keys(), expected.keys());
    // The values passed through float members. 595.28 merely widened to double would come back as
    // 595.280029296875 and differ here, so this also depends on the short form of the numbers.
    for (const QString& key : expected.keys())
        QVERIFY2(params.value(key) == expected.value(key), qPrintable(key));
    // 64-bit integers travel exactly, past what a double holds.
    QVERIFY(r.body.contains(R"("WriteCount":9007199254740993)"));
}

// Looks at the raw text of the body, where the digits actually sent can be seen.
void TestTemplateManager::floatsTravelInShortestForm() {
    auto argument = std::make_shared<TemplateParamItem>();
    argument->setMarginR(595.28f);
    argument->setMarginB(841.89f);
    argument->setPaddingX(0.1f);
    argument->setHorReflineList({12.5f, 0.3f});
    callAndWait<TemplateParamItem>(
        [&](auto handler) { TemplateManager::GetTemplateItem(argument, handler); });
    QCOMPARE(m_peer->requests.size(), 1);
    const QByteArray body = m_peer->requests.constFirst().body;
    // The comma in the pattern matters: it shows that the number ends there. Without it,
    // 595.280029296875 would match as well.
    QVERIFY2(body.contains(R"("MarginR":595.28,)"), body.constData());
    QVERIFY2(body.contains(R"("MarginB":841.89,)"), body.constData());
    QVERIFY2(body.contains(R"("PaddingX":0.1,)"), body.constData());
    // Elements of a list need the short form too: 0.3f widened to double would print as 0.30000001
    // and further digits. The closing bracket ends the last number as the comma does above.
    QVERIFY2(body.contains(R"("HorReflineList":[12.5,0.3])"), body.constData());
}

// Sends a record on which nothing was set, to show how defaults look on the wire.
void TestTemplateManager::emptyHorReflineListIsSentAsEmptyArray() {
    auto argument = std::make_shared<TemplateParamItem>();
    callAndWait<TemplateParamItem>(
        [&](auto handler) { TemplateManager::GetTemplateItem(argument, handler); });
    QCOMPARE(m_peer->requests.size(), 1);
    const QJsonObject params = m_peer->requests.constFirst().params();
    // Still 32 entries: a field is not dropped for holding its default value.
    QCOMPARE(params.size(), 32);
    QVERIFY(params.value("HorReflineList").isArray());
    QVERIFY(params.value("HorReflineList").toArray().isEmpty());
    // Defaults go out as values of their kind, never as nulls.
    QCOMPARE(params.value("Title"), QJsonValue(""));
    // A missing key would give an undefined value and a null would give a null one. Neither equals
    // the number 0, so this tells all three apart.
    QCOMPARE(params.value("WriteCount"), QJsonValue(0));
    QCOMPARE(params.value("MarginL"), QJsonValue(0));
    QCOMPARE(params.value("CenterVisible"), QJsonValue(false));
}

// Covers two promises about the argument: its values are taken during the call, and the reply is
// not written back into it.
void TestTemplateManager::argumentIsReadOnceAndKept() {
    // Title and TemplateUrl differ from those of the argument, so a reply copied into the argument
    // would be noticed below.
    m_peer->answerJson(R"({"Title": "生成的模板", "TemplateUrl": "http://127.0.0.1:1/t/2.html"})");
    auto argument = std::make_shared<TemplateParamItem>();
    argument->setTitle("原模板");
    argument->setMarginL(10.5f);
    argument->setTemplateUrl("http://127.0.0.1:1/t/1.html");

    // Does without callAndWait, because the argument has to change after the call has returned but
    // before the event loop runs again.
    auto d = std::make_shared<Delivery<TemplateParamItem>>();
    TemplateManager::GetTemplateItem(argument, d->handler(d));
    // A change after the call does not reach the request.
    argument->setMarginL(99.0f);
    QTRY_COMPARE_WITH_TIMEOUT(d->calls, 1, 10000);

    // 10.5 has an exact binary form, so float, JSON text and double agree to the last bit. 99 here
    // would mean the argument was read late.
    QCOMPARE(m_peer->requests.constFirst().params().value("MarginL").toDouble(), 10.5);
    QVERIFY(d->record);
    // Compares the pointers, not the contents: the reply has to be an object of its own.
    QVERIFY(d->record != argument);
    QCOMPARE(d->record->TemplateUrl(), QStringLiteral("http://127.0.0.1:1/t/2.html"));
    QCOMPARE(d->record->Title(), QStringLiteral("生成的模板"));
    QCOMPARE(argument->Title(), QStringLiteral("原模板"));
    QCOMPARE(argument->TemplateUrl(), QStringLiteral("http://127.0.0.1:1/t/1.html"));
    QCOMPARE(argument->MarginL(), 99.0f);
}

void TestTemplateManager::failedGenerationReachesTheHandler() {
    m_peer->answerJson("{}", 500);
    const auto d = callAndWait<TemplateParamItem>([](auto handler) {
        TemplateManager::GetTemplateItem(std::make_shared<TemplateParamItem>(), handler);
    });
    QCOMPARE(d->calls, 1);
    QVERIFY(d->record->Exception());
    // The body is an empty object, so this text can only have been made by the client, from the
    // HTTP status.
    QCOMPARE(d->record->ExceptionMessage(), QStringLiteral("服务器错误（HTTP 500）"));
    QVERIFY(d->record->TemplateUrl().isEmpty());
}

void TestTemplateManager::uploadSendsExactlyThreeEntries() {
    m_peer->answerJson(R"({"Exception": false, "Title": "table1"})");
    auto request = std::make_shared<TemplateFontTableItem>();
    request->setTitle("table1");
    request->setFileName("table1.txt");
    request->setBase64Text("5LiADQrkuIEK");
    // Guid and Exception are set only to show that they stay out of the request.
    request->setGuid("not sent");
    request->setException(true);

    const auto d = callAndWait<TemplateFontTableItem>(
        [&](auto handler) { TemplateManager::UploadTemplateFontTableItem(request, handler); });
    QCOMPARE(d->calls, 1);
    // The request had Exception set to true, so false here proves that the record was filled from
    // the reply.
    QVERIFY(!d->record->Exception());

    QCOMPARE(m_peer->requests.size(), 1);
    const FakePeer::Request& r = m_peer->requests.constFirst();
    QCOMPARE(r.path, kTemplatePath);
    QCOMPARE(r.json().value("Method").toString(), "UploadTemplateFontTableItem");
    const QJsonObject expected{
        {"Title", "table1"}, {"FileName", "table1.txt"}, {"Base64Text", "5LiADQrkuIEK"}};
    // Equality of whole objects also fails on an extra entry, which checking the three values one
    // by one would miss.
    QCOMPARE(r.params(), expected);
}

void TestTemplateManager::linkCallsSendTheUidAlone_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("status");
    QTest::newRow("renewed") << "RenewTemplateLink"
                             << QByteArray(R"({"Uid": "tpl-1", "TemplateUrl": "http://h/t/k2/"})")
                             << 200;
    QTest::newRow("revoked") << "RevokeTemplateLink"
                             << QByteArray(R"({"Uid": "tpl-1", "TemplateUrl": "http://h/t1/"})")
                             << 200;
    // Refused by the service itself: the HTTP status is 200 and the error is told only by the
    // fields of the body.
    QTest::newRow("refused") << "RenewTemplateLink"
                             << QByteArray(R"({"Exception": true, "ErrorCode": 1006,)"
                                           R"( "ExceptionMessage": "无权更改此模板的链接"})")
                             << 200;
    // The opposite case: the body says nothing, and the error has to come from the status.
    QTest::newRow("failed") << "RevokeTemplateLink" << QByteArray("{}") << 502;
}

void TestTemplateManager::linkCallsSendTheUidAlone() {
    QFETCH(QString, method);
    QFETCH(QByteArray, reply);
    QFETCH(int, status);
    m_peer->answerJson(reply, status);
    // The whole record, as the window has it: only its Uid goes out.
    auto argument =
        std::make_shared<TemplateParamItem>(JSON(QJsonDocument::fromJson(kFullTemplate).object()));
    const auto d = callAndWait<TemplateParamItem>([&](auto handler) {
        // The row names the method as text, so the matching function is picked here; the name is
        // compared with the Method entry of the request further down.
        if (method == QLatin1String("RenewTemplateLink"))
            TemplateManager::RenewTemplateLink(argument, handler);
        else
            TemplateManager::RevokeTemplateLink(argument, handler);
    });
    QCOMPARE(d->calls, 1);
    QVERIFY(d->onMainThread);
    QCOMPARE(m_peer->requests.size(), 1);
    const FakePeer::Request& r = m_peer->requests.constFirst();
    QCOMPARE(r.path, kTemplatePath);
    QCOMPARE(r.json().value("Method").toString(), method);
    QCOMPARE(r.json().value("AppKey").toString(), ScriboraClientConfig::appKey());
    // The inner parentheses keep the preprocessor from taking the comma between the braces as a
    // separator of macro arguments.
    QCOMPARE(r.params(), (QJsonObject{{"Uid", "tpl-1"}}));
    // The reply, whole, is a new record; the argument stays as it was.
    const QJsonObject answer = QJsonDocument::fromJson(reply).object();
    QVERIFY(d->record != argument);
    QCOMPARE(argument->TemplateUrl(), QStringLiteral("http://127.0.0.1:1/t/1.html"));
    // For an HTTP failure the client fills the record itself, with the status as the error code:
    // 502 in the last row. The body has no fields to compare, so the test ends here.
    if (status != 200) {
        QVERIFY(d->record->Exception());
        QCOMPARE(d->record->ErrorCode(), status);
        return;
    }
    // A key the reply lacks reads as false or as an empty string. The renewed row therefore
    // expects no exception, and the refused row an empty TemplateUrl.
    QCOMPARE(d->record->Exception(), answer.value("Exception").toBool());
    QCOMPARE(d->record->ExceptionMessage(), answer.value("ExceptionMessage").toString());
    QCOMPARE(d->record->TemplateUrl(), answer.value("TemplateUrl").toString());
}

void TestTemplateManager::listCallsSendNoParams_data() {
    QTest::addColumn<QString>("method");
    QTest::newRow("catalogue") << "GetTemplateParamList";
    QTest::newRow("fonts") << "GetTemplateFontList";
    QTest::newRow("character tables") << "GetTemplateFontTableList";
}

// Starts the named list call; the handler gets the names of the items that arrived.
static void startListCall(const QString& method, std::function<void(QStringList)> done) {
    // The three calls deliver lists of different types. Each branch reduces its own to plain
    // names, so the tests can treat them alike; fonts are named by FontName, the others by Title.
    // done is captured by value, as the reply arrives after this function has returned.
    if (method == "GetTemplateParamList") {
        TemplateManager::GetTemplateParamList([done](std::shared_ptr<TemplateParamList> l) {
            QStringList names;
            for (const auto& i : l->list()) names.append(i->Title());
            done(names);
        });
    } else if (method == "GetTemplateFontList") {
        TemplateManager::GetTemplateFontList([done](std::shared_ptr<TemplateFontList> l) {
            QStringList names;
            for (const auto& i : l->list()) names.append(i->FontName());
            done(names);
        });
    } else {
        TemplateManager::GetTemplateFontTableList([done](std::shared_ptr<TemplateFontTableList> l) {
            QStringList names;
            for (const auto& i : l->list()) names.append(i->Title());
            done(names);
        });
    }
}

// Items that every list kind reads a name from.
static QByteArray itemsNamed(const QStringList& names) {
    // For the single name "a" this gives [{"FontName":"a","Title":"a"}]. With both keys present,
    // one body suits whichever list call it answers.
    QJsonArray array;
    for (const QString& n : names) array.append(QJsonObject{{"Title", n}, {"FontName", n}});
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

void TestTemplateManager::listCallsSendNoParams() {
    QFETCH(QString, method);
    m_peer->answerJson(itemsNamed({"一", "二", "三"}));
    // Collects every delivery, so the size tells how often the handler ran. It is shared with the
    // handler, which may outlive a test that timed out.
    auto received = std::make_shared<QList<QStringList>>();
    startListCall(method, [received](QStringList names) { received->append(names); });
    QTRY_COMPARE_WITH_TIMEOUT(received->size(), 1, 10000);
    // The order of the items has to survive as well as their names.
    QCOMPARE(received->constFirst(), (QStringList{"一", "二", "三"}));

    QCOMPARE(m_peer->requests.size(), 1);
    const FakePeer::Request& r = m_peer->requests.constFirst();
    QCOMPARE(r.path, kTemplatePath);
    QCOMPARE(r.json().value("Method").toString(), method);
    QCOMPARE(r.json().value("AppKey").toString(), ScriboraClientConfig::appKey());
    // An emptiness check alone could pass for a missing or null Params. This and the raw text
    // below insist on an empty object.
    QVERIFY(r.json().value("Params").isObject());
    QVERIFY(r.params().isEmpty());
    QVERIFY(r.body.contains(R"("Params":{})"));
}

void TestTemplateManager::emptyArrayReplyGivesEmptyList() {
    m_peer->answerJson("[]");
    const auto d = callAndWait<TemplateFontTableList>(
        [](auto handler) { TemplateManager::GetTemplateFontTableList(handler); });
    QCOMPARE(d->calls, 1);
    // No items still means a list object, so a handler can walk through it without asking for null
    // first.
    QVERIFY(d->record);
    QVERIFY(d->record->list().isEmpty());
}

void TestTemplateManager::failedListCallGivesEmptyList() {
    // The error object the client makes of a failure must not become blank catalogue entries.
    m_peer->answerJson(R"({"Exception": true, "ExceptionMessage": "会话已过期"})", 500);
    const auto d = callAndWait<TemplateParamList>(
        [](auto handler) { TemplateManager::GetTemplateParamList(handler); });
    QCOMPARE(d->calls, 1);
    QVERIFY(d->record->list().isEmpty());
}

void TestTemplateManager::overlappingCallsReachTheirOwnHandlers() {
    // The replies come back in the reverse order of the requests; the i-th request to arrive
    // gets an array of 3 - i items.
    m_peer->answers.enqueue({200, itemsNamed({"a", "a", "a"}), 300, {}});
    m_peer->answers.enqueue({200, itemsNamed({"b", "b"}), 150, {}});
    m_peer->answers.enqueue({200, itemsNamed({"c"}), 0, {}});

    struct Seen {
        QList<QStringList> deliveries;
        bool onMainThread = true;
    };
    // Keyed by method, because the requests need not reach the peer in the order in which the
    // calls were started.
    QMap<QString, std::shared_ptr<Seen>> seen;
    const QStringList methods{"GetTemplateParamList", "GetTemplateFontList",
                              "GetTemplateFontTableList"};
    // The event loop does not run between these calls, so all three are out before the first reply
    // can be delivered.
    for (const QString& method : methods) {
        auto s = std::make_shared<Seen>();
        seen.insert(method, s);
        startListCall(method, [s](QStringList names) {
            s->onMainThread &= QThread::currentThread() == qApp->thread();
            s->deliveries.append(names);
        });
    }
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(seen.begin(), seen.end(),
                                         [](const auto& s) { return !s->deliveries.isEmpty(); }),
                             10000);
    QTest::qWait(100);  // a second delivery would land here

    QCOMPARE(m_peer->requests.size(), 3);
    // Goes by order of arrival: request 0 must have led to 3 items, request 1 to 2 and request 2
    // to 1, each at the handler of the method that request names. A mix-up between handlers shows
    // as a wrong size.
    for (qsizetype i = 0; i < 3; ++i) {
        const QString method = m_peer->requests.at(i).json().value("Method").toString();
        QVERIFY2(seen.contains(method), qPrintable(method));
        const Seen& s = *seen.value(method);
        QCOMPARE(s.deliveries.size(), 1);
        QVERIFY(s.onMainThread);
        QCOMPARE(s.deliveries.constFirst().size(), 3 - i);
    }
}

void TestTemplateManager::replyForAGoneContextIsDropped() {
    // The delay keeps both replies back until well after the first context is gone.
    m_peer->answers.enqueue({200, "[]", 200, {}});
    m_peer->answers.enqueue({200, "[]", 200, {}});
    // Held by pointer so that the test can destroy it at a chosen moment; kept lives to the end of
    // the test.
    auto gone = std::make_unique<QObject>();
    QObject kept;
    int goneCalls = 0;
    int keptCalls = 0;
    TemplateManager::GetTemplateFontList(
        withContext<TemplateFontList>(gone.get(), [&](auto) { ++goneCalls; }));
    // The control: the same call with a living context. Its delivery proves that replies do get
    // through, so a count of 0 for the other means dropped and not merely late. A null list is not
    // counted and would let the wait below time out.
    TemplateManager::GetTemplateFontList(
        withContext<TemplateFontList>(&kept, [&](auto list) { keptCalls += list ? 1 : 0; }));
    gone.reset();  // the window closed while its call was out
    QTRY_COMPARE_WITH_TIMEOUT(keptCalls, 1, 10000);
    QTest::qWait(50);
    QCOMPARE(goneCalls, 0);
    // Both requests went out, so it was the delivery that was suppressed and not the sending.
    QCOMPARE(m_peer->requests.size(), 2);
}

// Supplies main() with the application object that qApp and the event loop need. The .moc include
// has to follow, since a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestTemplateManager)
#include "tst_templatemanager.moc"
