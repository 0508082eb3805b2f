/*
 * Builds the three template list records from reply JSON and checks what their items hold. build()
 * constructs one list type while standard output is captured and returns the item names with any
 * printed lines. buildKind() picks the type from a string, so the same data-driven tests run over
 * all of kKinds. They cover ordinary arrays, odd elements, an empty array and replies that are no
 * array. The later tests use the classes directly, for field values, list replacement and the
 * upload record.
 */
#include <QTest>

#include "StdoutCapture.h"
#include "TemplateFontItem.h"
#include "TemplateFontList.h"
#include "TemplateFontTableItem.h"
#include "TemplateFontTableList.h"
#include "TemplateParamList.h"

namespace {

// What building one kind of list record from a reply gave: the items' names and the lines
// printed meanwhile.
struct Built {
    QStringList names;
    QStringList lines;
};

// The caller passes the name getter because the item types differ in which member holds the name.
template <class List, class Name>
Built build(const QByteArray& json, Name name) {
    StdoutCapture capture;
    const auto list = std::make_shared<List>(JSON::parse(json));
    Built out;
    // lines() also puts standard output back, so anything printed from here on is neither captured
    // nor hidden.
    out.lines = capture.lines();
    for (const auto& item : list->list()) out.names.append(name(*item));
    return out;
}

Built buildKind(const QString& kind, const QByteArray& json) {
    if (kind == "TemplateParamList")
        return build<TemplateParamList>(json, [](const auto& i) { return i.Title(); });
    if (kind == "TemplateFontList")
        return build<TemplateFontList>(json, [](const auto& i) { return i.FontName(); });
    // This is the fallback: any string other than the two above builds a TemplateFontTableList.
    return build<TemplateFontTableList>(json, [](const auto& i) { return i.Title(); });
}

// The name member of each kind of item.
QByteArray nameKey(const QString& kind) {
    return kind == "TemplateFontList" ? "FontName" : "Title";
}

// These strings must match the ones compared in buildKind() and nameKey(); a misspelt kind would
// silently test the font table list.
const QStringList kKinds{"TemplateParamList", "TemplateFontList", "TemplateFontTableList"};

}  // namespace

class TestTemplateLists : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void oneItemPerElementAndNothingPrinted_data();
    void oneItemPerElementAndNothingPrinted();
    void emptyArray_data();
    void emptyArray();
    void notAnArrayGivesEmptyList_data();
    void notAnArrayGivesEmptyList();
    void itemsCarryTheirFields();
    void setListReplacesTheWholeList();
    void fontItems();
    void fontTableItemAsUploadRequest();
};

void TestTemplateLists::oneItemPerElementAndNothingPrinted_data() {
    QTest::addColumn<QString>("kind");
    for (const QString& kind : kKinds) QTest::newRow(qPrintable(kind)) << kind;
}

void TestTemplateLists::oneItemPerElementAndNothingPrinted() {
    QFETCH(QString, kind);
    const QByteArray key = nameKey(kind);
    // The third element carries an Exception flag and must still count as an ordinary item.
    const QByteArray json = "[{\"" + key + "\": \"楷书\"}, {\"" + key + "\": \"b\"}, {\"" + key +
                            "\": \"c\", \"Exception\": true}]";
    const Built built = buildKind(kind, json);
    QCOMPARE(built.names, (QStringList{"楷书", "b", "c"}));
    // The app's standard output is no log: building a list writes nothing there.
    QCOMPARE(built.lines, QStringList());

    // Elements that are no records still give one (default) item each, none skipped.
    const Built odd = buildKind(kind, "[1, null, {\"" + key + "\": \"x\"}, []]");
    // The number, the null and the inner array each give an item with an empty name, so positions
    // in the list still match positions in the reply.
    QCOMPARE(odd.names, (QStringList{"", "", "x", ""}));
    QCOMPARE(odd.lines, QStringList());
}

void TestTemplateLists::emptyArray_data() {
    oneItemPerElementAndNothingPrinted_data();
}

void TestTemplateLists::emptyArray() {
    QFETCH(QString, kind);
    const Built built = buildKind(kind, "[]");
    QVERIFY(built.names.isEmpty());
    QVERIFY(built.lines.isEmpty());
}

void TestTemplateLists::notAnArrayGivesEmptyList_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("json");
    // A single record must not be wrapped into a list of one, and a JSON string whose text looks
    // like an array must not be parsed a second time.
    const QList<std::pair<const char*, QByteArray>> replies{
        {"error object",
         R"({"Exception": true, "ExceptionMessage": "服务器错误（HTTP 500）", "ErrorCode": 500})"},
        {"single record", R"({"Title": "a", "FontName": "a"})"},
        {"null", "null"},
        {"text", R"("[1,2]")"},
        {"number", "3"},
        {"not JSON", "[{"},
    };
    // Three kinds times six replies make 18 rows, each named after both.
    for (const QString& kind : kKinds)
        for (const auto& [name, json] : replies)
            QTest::newRow(qPrintable(kind + ", " + name)) << kind << json;
}

void TestTemplateLists::notAnArrayGivesEmptyList() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, json);
    const Built built = buildKind(kind, json);
    QVERIFY(built.names.isEmpty());
    QVERIFY2(built.lines.isEmpty(), qPrintable(built.lines.join(',')));
}

void TestTemplateLists::itemsCarryTheirFields() {
    StdoutCapture capture;
    const TemplateParamList list(JSON::parse(R"([
        {"Title": "A4", "PaperSizeTag": 0, "MarginL": 56.69, "HorReflineList": [12.5],
         "TemplateUrl": "http://h/1"},
        {"Title": "A3", "PaperSizeTag": 1, "MiGridVisible": true}])"));
    // The output is checked first because lines() restores it; a failure message from the
    // comparisons below then reaches the real standard output.
    QCOMPARE(capture.lines(), QStringList());
    QCOMPARE(list.list().size(), 2);
    // The JSON number is parsed as a double and held as a float, hence the float literals.
    QCOMPARE(list.list()[0]->MarginL(), 56.69f);
    QCOMPARE(list.list()[0]->HorReflineList(), QList<float>{12.5f});
    QCOMPARE(list.list()[0]->TemplateUrl(), QStringLiteral("http://h/1"));
    QCOMPARE(list.list()[1]->PaperSizeTag(), 1);
    QVERIFY(list.list()[1]->MiGridVisible());
    // The second record has no TemplateUrl, so this also shows that nothing carries over from the
    // first.
    QVERIFY(list.list()[1]->TemplateUrl().isEmpty());
}

void TestTemplateLists::setListReplacesTheWholeList() {
    StdoutCapture capture;
    TemplateFontTableList list(JSON::parse(R"([{"Title": "a"}, {"Title": "b"}])"));
    auto replacement = std::make_shared<TemplateFontTableItem>();
    replacement->setTitle("c");
    list.setList({replacement});
    QCOMPARE(list.list().size(), 1);
    // Compares pointers: the list must hold the very object it was given, not a copy.
    QCOMPARE(list.list()[0], replacement);
}

void TestTemplateLists::fontItems() {
    const TemplateFontItem onlyName(JSON::parse(R"({"FontName": "思源宋体"})"));
    QCOMPARE(onlyName.FontName(), QStringLiteral("思源宋体"));
    QVERIFY(onlyName.FileName().isEmpty());
    const TemplateFontItem both(JSON::parse(R"({"FontName": "a", "FileName": "a.ttf"})"));
    QCOMPARE(both.FileName(), QStringLiteral("a.ttf"));
    // The first eight keys are the base fields that each record shares, so mid(8) leaves the
    // item's own.
    QCOMPARE(both.keys().mid(8), (QStringList{"FontName", "FileName"}));
}

// One type plays both roles: a request starts empty and is filled by key, while a refusal is read
// from JSON.
void TestTemplateLists::fontTableItemAsUploadRequest() {
    TemplateFontTableItem request;
    QVERIFY(request.Title().isEmpty());
    QVERIFY(request.FileName().isEmpty());
    QVERIFY(request.Base64Text().isEmpty());
    QCOMPARE(request.keys().mid(8), (QStringList{"Title", "FileName", "Base64Text"}));
    QVERIFY(request.setValueForKey("Base64Text", QStringLiteral("5Lit")));
    QCOMPARE(request.Base64Text(), QStringLiteral("5Lit"));

    const TemplateFontTableItem reply(
        JSON::parse(R"({"Exception": true, "ExceptionMessage": "字表已存在"})"));
    // In a refusal the error fields are filled and the record's own fields stay empty.
    QVERIFY(reply.Exception());
    QCOMPARE(reply.ExceptionMessage(), QStringLiteral("字表已存在"));
    QVERIFY(reply.Title().isEmpty());
}

QTEST_GUILESS_MAIN(TestTemplateLists)
#include "tst_templatelists.moc"
