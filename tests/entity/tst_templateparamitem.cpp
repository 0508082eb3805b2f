/*
 * Checks how a TemplateParamItem is filled from JSON text and how its fields are read and written,
 * by typed accessor and by key. Four name lists sort the fields by value kind, and a shared helper
 * walks them to confirm that whatever a test did not set still holds its default. So a test that
 * sets one field also shows that its neighbours were left alone. The table-driven tests come in
 * pairs, where the _data slot lays out columns and rows and its partner fetches one row per run.
 * Each test builds its own items, so the tests can run in any order.
 */
#include <QTest>
#include <cfloat>
#include <limits>

#include "TemplateParamItem.h"

namespace {

// A new field of the item has to join one of these four lists, or the default checks below never
// look at it. HorReflineList is in none of them because it is the only list-valued field and gets
// its own check.
const QStringList kTexts{"Title",         "Uid",          "TipFontName",
                         "OutFrameColor", "InFrameColor", "FontTableTitle",
                         "TemplateUrl"};
const QStringList kIntegers{"PaperSizeTag", "PaperDirectionTag", "TipPosTag", "WriteCount"};
const QStringList kFloats{"MarginL",       "MarginT",
                          "MarginR",       "MarginB",
                          "PaddingX",      "PaddingY",
                          "WidthOut",      "HeightOut",
                          "WidthInRadio",  "HeightInRadio",
                          "TipSize",       "TipOffsetX",
                          "TipOffsetY",    "GlyphConfirmBoxOffset",
                          "OutFrameWidth", "InFrameWidth"};
const QStringList kBools{"GlyphConfirmBoxVisible", "CenterVisible", "TianGridVisible",
                         "MiGridVisible", "CopyRightLogoImageHidden"};

std::shared_ptr<TemplateParamItem> fromJson(const QByteArray& text) {
    // Text that does not parse still has to yield an item, since the "not JSON" row below goes
    // through here too.
    return std::make_shared<TemplateParamItem>(JSON::parse(text));
}

// Every own field holds its default, apart from the names given.
void verifyDefaultsExcept(const TemplateParamItem& item, const QStringList& except) {
    // The reads here convert, so this helper judges values only; valueKindsFollowTheFields pins
    // the kind behind each key. A failing check returns from the helper, not from the calling
    // test, which goes on with its next line.
    for (const QString& key : kTexts)
        if (!except.contains(key))
            QVERIFY2(item.valueForKey(key).toString().isEmpty(), qPrintable(key));
    for (const QString& key : kIntegers)
        if (!except.contains(key)) QCOMPARE(item.valueForKey(key).value<qint64>(), 0);
    // QCOMPARE on floats allows a small relative difference, but relative to 0 that tolerance is
    // nothing, so only an exact zero passes.
    for (const QString& key : kFloats)
        if (!except.contains(key)) QCOMPARE(item.valueForKey(key).value<float>(), 0.0f);
    for (const QString& key : kBools)
        if (!except.contains(key)) QVERIFY2(!item.valueForKey(key).toBool(), qPrintable(key));
    if (!except.contains("HorReflineList")) QVERIFY(item.HorReflineList().isEmpty());
}

}  // namespace

// Qt Test finds the private slots through the meta-object and pairs X_data with X by name alone,
// so both slots of a pair must be renamed together.
class TestTemplateParamItem : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fieldsInDeclarationOrder();
    void valueKindsFollowTheFields();
    void parameterlessDefaults();
    void onlyTitleAndMarginL();
    void horReflineList();
    void templateUrlFromReply();
    void codesStoredUnchanged_data();
    void codesStoredUnchanged();
    void wrongKindsLeaveDefaults_data();
    void wrongKindsLeaveDefaults();
    void floatsFromJson_data();
    void floatsFromJson();
    void typedAccessorsMatchKeyValueAccess();
    void setValueForKeyRefusesWrongKinds_data();
    void setValueForKeyRefusesWrongKinds();
};

void TestTemplateParamItem::fieldsInDeclarationOrder() {
    const TemplateParamItem item;
    const QStringList own{"Title",
                          "Uid",
                          "PaperSizeTag",
                          "PaperDirectionTag",
                          "MarginL",
                          "MarginT",
                          "MarginR",
                          "MarginB",
                          "PaddingX",
                          "PaddingY",
                          "WidthOut",
                          "HeightOut",
                          "WidthInRadio",
                          "HeightInRadio",
                          "TipPosTag",
                          "TipFontName",
                          "TipSize",
                          "TipOffsetX",
                          "TipOffsetY",
                          "WriteCount",
                          "GlyphConfirmBoxVisible",
                          "GlyphConfirmBoxOffset",
                          "OutFrameColor",
                          "InFrameColor",
                          "OutFrameWidth",
                          "InFrameWidth",
                          "CenterVisible",
                          "TianGridVisible",
                          "MiGridVisible",
                          "HorReflineList",
                          "CopyRightLogoImageHidden",
                          "FontTableTitle",
                          "TemplateUrl"};
    const QStringList base{"Guid",      "Id",        "IsDisabled",
                           "ErrorCode", "Exception", "ExceptionMessage",
                           "TimeStamp", "DateStamp"};
    // Compares order as well as content: the eight inherited keys come first, then the item's own.
    // Moving a field in the class therefore fails here until the list above is moved to match.
    QCOMPARE(item.keys(), base + own);
    // Ties the four kind lists to the full list: 7 texts + 4 integers + 16 floats + 5 bools + 1
    // for HorReflineList = 33 own fields. A field added to the full list but to no kind list
    // breaks this sum.
    QCOMPARE(kTexts.size() + kIntegers.size() + kFloats.size() + kBools.size() + 1, own.size());
}

void TestTemplateParamItem::valueKindsFollowTheFields() {
    const TemplateParamItem item;
    // typeId() reports what the variant really holds, so a float handed out as a double, or a
    // 64-bit integer as an int, fails here although its value would convert.
    for (const QString& key : kTexts) QCOMPARE(item.valueForKey(key).typeId(), QMetaType::QString);
    for (const QString& key : kIntegers)
        QCOMPARE(item.valueForKey(key).typeId(), QMetaType::LongLong);
    for (const QString& key : kFloats) QCOMPARE(item.valueForKey(key).typeId(), QMetaType::Float);
    for (const QString& key : kBools) QCOMPARE(item.valueForKey(key).typeId(), QMetaType::Bool);
    // QList<float> has no built-in type constant to compare with, so the meta-types themselves are
    // compared.
    QCOMPARE(item.valueForKey("HorReflineList").metaType(), QMetaType::fromType<QList<float>>());
}

void TestTemplateParamItem::parameterlessDefaults() {
    const TemplateParamItem item;
    verifyDefaultsExcept(item, {});
    // Exception and ExceptionMessage are inherited and in none of the kind lists, so the helper
    // does not cover them.
    QVERIFY(!item.Exception());
    QVERIFY(item.ExceptionMessage().isEmpty());
    // Built from an empty object, the record is the same.
    verifyDefaultsExcept(*fromJson("{}"), {});
}

void TestTemplateParamItem::onlyTitleAndMarginL() {
    const auto item = fromJson(R"({"Title": "A4 田字格", "MarginL": 56.69})");
    QCOMPARE(item->Title(), QStringLiteral("A4 田字格"));
    // The JSON number is compared with the float literal, so the stored value is 56.69 narrowed to
    // float.
    QCOMPARE(item->MarginL(), 56.69f);
    verifyDefaultsExcept(*item, {"Title", "MarginL"});
}

void TestTemplateParamItem::horReflineList() {
    // The middle entry is written without a fraction and must still arrive as 30.0f in its place.
    const auto item = fromJson(R"({"HorReflineList": [12.5, 30, 47.5]})");
    QCOMPARE(item->HorReflineList(), (QList<float>{12.5f, 30.0f, 47.5f}));
    verifyDefaultsExcept(*item, {"HorReflineList"});
    // An empty array is a list with no lines, as from the form with no line set.
    QVERIFY(fromJson(R"({"HorReflineList": []})")->HorReflineList().isEmpty());
}

void TestTemplateParamItem::templateUrlFromReply() {
    // Exception belongs to the inherited fields, so this body mixes both levels in one object, and
    // TemplateUrl must be found among them.
    const auto item = fromJson(
        R"({"Title": "t", "Exception": false, "TemplateUrl": "http://127.0.0.1:8790/t/9.html"})");
    QCOMPARE(item->TemplateUrl(), QStringLiteral("http://127.0.0.1:8790/t/9.html"));
    QVERIFY(TemplateParamItem().TemplateUrl().isEmpty());
}

void TestTemplateParamItem::codesStoredUnchanged_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("key");
    // Values streamed into a row must have exactly the column's type, hence the LL suffix on the
    // expected numbers; a plain 7 would be an int.
    QTest::addColumn<qint64>("expected");
    QTest::newRow("paper size 7") << QByteArray(R"({"PaperSizeTag": 7})") << "PaperSizeTag" << 7LL;
    QTest::newRow("tip position -1") << QByteArray(R"({"TipPosTag": -1})") << "TipPosTag" << -1LL;
    QTest::newRow("direction 2") << QByteArray(R"({"PaperDirectionTag": 2})") << "PaperDirectionTag"
                                 << 2LL;
    // 9007199254740993 is 2^53 + 1, which a double cannot hold and would round to
    // 9007199254740992. The row passes only if the integer is never carried through a double.
    QTest::newRow("write count beyond 2^53")
        << QByteArray(R"({"WriteCount": 9007199254740993})") << "WriteCount" << 9007199254740993LL;
}

void TestTemplateParamItem::codesStoredUnchanged() {
    QFETCH(QByteArray, json);
    QFETCH(QString, key);
    QFETCH(qint64, expected);
    const auto item = fromJson(json);
    QCOMPARE(item->valueForKey(key).value<qint64>(), expected);
    // Only the field named by the row may differ from its default.
    verifyDefaultsExcept(*item, {key});
}

void TestTemplateParamItem::wrongKindsLeaveDefaults_data() {
    QTest::addColumn<QByteArray>("json");
    // A null for a field counts as no value, whatever the kind of the field.
    QTest::newRow("nulls") << QByteArray(
        R"({"Title": null, "PaperSizeTag": null, "MarginL": null, "CenterVisible": null,
            "HorReflineList": null, "TemplateUrl": null})");
    // Texts that look like numbers or bools are not converted: "12.5" leaves MarginL at 0 and does
    // not become a list of one line.
    QTest::newRow("texts where others belong")
        << QByteArray(R"({"PaperSizeTag": "1", "MarginL": "12.5", "CenterVisible": "true",
                           "HorReflineList": "12.5"})");
    QTest::newRow("numbers where texts and bools belong")
        << QByteArray(R"({"Title": 5, "TipFontName": 1.5, "MiGridVisible": 1})");
    // 2.5 is neither cut to 2 nor rounded to 3; WriteCount stays 0.
    QTest::newRow("fraction for an integer") << QByteArray(R"({"WriteCount": 2.5})");
    // 1e39 fits a double but not a float, whose largest value is about 3.4e38. The field must stay
    // 0 and not turn into infinity.
    QTest::newRow("float out of range") << QByteArray(R"({"TipSize": 1e39})");
    // One wrong element rejects the whole list; the 1 and the 3 around it are not kept.
    QTest::newRow("list with a text") << QByteArray(R"({"HorReflineList": [1, "2", 3]})");
    QTest::newRow("objects and arrays")
        << QByteArray(R"({"Title": ["a"], "MarginT": {"v": 1}, "TianGridVisible": [true]})");
    // The object inside the array has a fitting Title, but only an object at the top level fills
    // the item.
    QTest::newRow("an array, not an object") << QByteArray(R"([{"Title": "a"}])");
    // The closing brace is missing, so the Title already readable before the break must not be
    // kept.
    QTest::newRow("not JSON") << QByteArray(R"({"Title": "a")");
}

void TestTemplateParamItem::wrongKindsLeaveDefaults() {
    QFETCH(QByteArray, json);
    // The exception list is empty, so every own field is checked for every row, not just the ones
    // named in its JSON.
    verifyDefaultsExcept(*fromJson(json), {});
}

void TestTemplateParamItem::floatsFromJson_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<float>("expected");
    QTest::newRow("A4 width") << QByteArray(R"({"TipSize": 595.28})") << 595.28f;
    QTest::newRow("integer text") << QByteArray(R"({"TipSize": 30})") << 30.0f;
    QTest::newRow("negative") << QByteArray(R"({"TipSize": -2.5})") << -2.5f;
    // The shortest text of the largest float lies just above it as a double.
    QTest::newRow("largest float, shortest text")
        << QByteArray(R"({"TipSize": 3.4028235e+38})") << FLT_MAX;
    // 1e-45 is not itself a float; the nearest one is the smallest subnormal, about 1.4e-45. A
    // conversion that flushed subnormals to zero would give 0 and fail.
    QTest::newRow("smallest subnormal")
        << QByteArray(R"({"TipSize": 1e-45})") << std::numeric_limits<float>::denorm_min();
}

void TestTemplateParamItem::floatsFromJson() {
    QFETCH(QByteArray, json);
    QFETCH(float, expected);
    QCOMPARE(fromJson(json)->TipSize(), expected);
}

void TestTemplateParamItem::typedAccessorsMatchKeyValueAccess() {
    // First direction: values go in through the setters and are read back by key. One field of
    // each kind stands for the rest.
    TemplateParamItem item;
    item.setTitle("t");
    item.setPaperSizeTag(1);
    item.setMarginR(595.28f);
    item.setCopyRightLogoImageHidden(true);
    item.setHorReflineList({1.5f, 2.5f});
    item.setTemplateUrl("u");
    QCOMPARE(item.valueForKey("Title").toString(), QStringLiteral("t"));
    QCOMPARE(item.valueForKey("PaperSizeTag").value<qint64>(), 1);
    QCOMPARE(item.valueForKey("MarginR").value<float>(), 595.28f);
    QCOMPARE(item.valueForKey("CopyRightLogoImageHidden").toBool(), true);
    // The braces hold a comma, and the macro would split its arguments there without the outer
    // parentheses.
    QCOMPARE(item.valueForKey("HorReflineList").value<QList<float>>(), (QList<float>{1.5f, 2.5f}));
    QCOMPARE(item.valueForKey("TemplateUrl").toString(), QStringLiteral("u"));

    // Second direction: values go in by key and are read through the getters. Each write must also
    // report that it was accepted.
    QVERIFY(item.setValueForKey("InFrameColor", QStringLiteral("#FF0000")));
    QVERIFY(item.setValueForKey("TipOffsetY", -3.5f));
    QVERIFY(item.setValueForKey("WriteCount", qint64(4)));
    // QVariant has no constructor for QList<float>, so the list has to be wrapped with fromValue.
    QVERIFY(item.setValueForKey("HorReflineList", QVariant::fromValue(QList<float>{7.0f})));
    QCOMPARE(item.InFrameColor(), QStringLiteral("#FF0000"));
    QCOMPARE(item.TipOffsetY(), -3.5f);
    QCOMPARE(item.WriteCount(), 4);
    QCOMPARE(item.HorReflineList(), QList<float>{7.0f});
}

void TestTemplateParamItem::setValueForKeyRefusesWrongKinds_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    // QVariant itself could turn "1" into a number, so a refusal here shows that the item checks
    // the kind and does not rely on conversion.
    QTest::newRow("text into integer") << "PaperSizeTag" << QVariant(QStringLiteral("1"));
    QTest::newRow("number into text") << "Title" << QVariant(3);
    QTest::newRow("number into bool") << "CenterVisible" << QVariant(1);
    QTest::newRow("text into float list") << "HorReflineList" << QVariant(QStringLiteral("1"));
    QTest::newRow("unknown field") << "NoSuchField" << QVariant(QStringLiteral("x"));
}

void TestTemplateParamItem::setValueForKeyRefusesWrongKinds() {
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    TemplateParamItem item;
    // A refused write has two duties: it returns false, and it leaves the item as it was, which
    // the default check then confirms. The unknown name must not disturb a known field either.
    QVERIFY(!item.setValueForKey(key, value));
    verifyDefaultsExcept(item, {});
}

// Makes a main() with a core application and no GUI. The .moc include after it is needed because
// the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestTemplateParamItem)
#include "tst_templateparamitem.moc"
