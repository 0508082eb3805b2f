/*
 * Parses JSON bodies into a UserItem and checks what comes out by key and through the typed
 * getters. Input that fits must arrive exactly, with the right variant kind; input that does not
 * fit must leave the default, and writes by key are held to a similar rule. PlatformId serves as
 * the main probe because its default is 1 and not 0, so a kept default can be told from a zeroed
 * field. The tables in the _data slots feed the slots of the same name, one row per run.
 */
#include <QtTest>

#include "UserItem.h"

// The user record as filled from login replies, and its key-value access.
class TestUserItem : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fromJson_data();
    void fromJson();
    void emptyObjectGivesDefaults();
    void nonObjectRepliesGiveDefaults_data();
    void nonObjectRepliesGiveDefaults();
    void loginValuesConstructor();
    void keyValueReadsAreTyped();
    void keyValueWritesCheckTheKind_data();
    void keyValueWritesCheckTheKind();
    void keysInDeclarationOrder();
};

void TestUserItem::fromJson_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("key");
    // The expected value is a QVariant so that one table can hold texts, integers, bools and
    // lists, each with its exact kind.
    QTest::addColumn<QVariant>("expected");

    // The default of PlatformId, expected wherever a value is refused. It is made as qint64
    // because QVariant(1) would hold an int and fail the kind comparison in fromJson.
    const QVariant one = QVariant::fromValue<qint64>(1);
    QTest::newRow("text") << QByteArray(R"({"Uid":"张三"})") << "Uid" << QVariant("张三");
    QTest::newRow("integer") << QByteArray(R"({"PlatformId":3})") << "PlatformId"
                             << QVariant::fromValue<qint64>(3);
    // What counts is whether the number is whole, not how it is written: 3.0 is taken as 3, while
    // 3.5 further down is refused.
    QTest::newRow("integer written as 3.0")
        << QByteArray(R"({"PlatformId":3.0})") << "PlatformId" << QVariant::fromValue<qint64>(3);
    // 2^63 - 1 has no exact double; the nearest is 2^63, already out of range. The value must be
    // read as an integer from the start.
    QTest::newRow("int64 max exact") << QByteArray(R"({"Id":9223372036854775807})") << "Id"
                                     << QVariant::fromValue<qint64>(9223372036854775807LL);
    // The limit comes from numeric_limits because C++ reads -9223372036854775808 as a minus
    // applied to a number too large for the type.
    QTest::newRow("int64 min exact")
        << QByteArray(R"({"Id":-9223372036854775808})") << "Id"
        << QVariant::fromValue<qint64>(std::numeric_limits<qint64>::min());
    QTest::newRow("bool") << QByteArray(R"({"Exception":true})") << "Exception" << QVariant(true);
    QTest::newRow("list of texts")
        << QByteArray(R"({"FuncMenus":["TextManager","ManuScriptGen"]})") << "FuncMenus"
        << QVariant(QStringList{"TextManager", "ManuScriptGen"});
    QTest::newRow("empty list") << QByteArray(R"({"FontNames":[]})") << "FontNames"
                                << QVariant(QStringList{});
    QTest::newRow("base text") << QByteArray(R"({"ExceptionMessage":"用户名或密码错误"})")
                               << "ExceptionMessage" << QVariant("用户名或密码错误");

    // Anything that does not fit leaves the default.
    QTest::newRow("fraction for integer")
        << QByteArray(R"({"PlatformId":3.5})") << "PlatformId" << one;
    // This is 2^63, one above the largest qint64. It must neither wrap to a negative number nor be
    // clamped to the maximum.
    QTest::newRow("too large for int64")
        << QByteArray(R"({"PlatformId":9223372036854775808})") << "PlatformId" << one;
    // Casting a double this large to an integer is undefined in C++, so the range has to be tested
    // before the conversion.
    QTest::newRow("far too large") << QByteArray(R"({"PlatformId":1e300})") << "PlatformId" << one;
    QTest::newRow("text for integer") << QByteArray(R"({"PlatformId":"3"})") << "PlatformId" << one;
    QTest::newRow("null integer") << QByteArray(R"({"PlatformId":null})") << "PlatformId" << one;
    QTest::newRow("number for text") << QByteArray(R"({"Uid":5})") << "Uid" << QVariant(QString());
    QTest::newRow("null text") << QByteArray(R"({"Uid":null})") << "Uid" << QVariant(QString());
    QTest::newRow("number for bool")
        << QByteArray(R"({"Exception":1})") << "Exception" << QVariant(false);
    QTest::newRow("text for list")
        << QByteArray(R"({"FuncMenus":"TextManager"})") << "FuncMenus" << QVariant(QStringList{});
    // One number among the texts drops the whole list, "TextManager" included.
    QTest::newRow("mixed list") << QByteArray(R"({"FuncMenus":["TextManager",1]})") << "FuncMenus"
                                << QVariant(QStringList{});
    // A member the record does not know is skipped without stopping the known one from being read.
    QTest::newRow("unknown member beside a known one")
        << QByteArray(R"({"Nickname":"x","Name":"李四"})") << "Name" << QVariant("李四");
}

void TestUserItem::fromJson() {
    QFETCH(QByteArray, json);
    QFETCH(QString, key);
    QFETCH(QVariant, expected);
    auto user = std::make_shared<UserItem>(JSON::parse(json));
    const QVariant actual = user->valueForKey(key);
    // Variants of different numeric kinds can compare equal, such as int 1 and qint64 1, so the
    // kind is checked on its own first.
    QCOMPARE(actual.metaType(), expected.metaType());
    QCOMPARE(actual, expected);
    // Runs for every row, so the row that carries a Nickname shows that it is not added as a key.
    QVERIFY(!user->hasKey("Nickname"));
}

void TestUserItem::emptyObjectGivesDefaults() {
    const UserItem user(JSON::parse("{}"));
    // Comparing with QString() accepts a null and an empty text alike, since Qt treats the two as
    // equal.
    for (const char* key : {"Guid", "ExceptionMessage", "TimeStamp", "DateStamp", "Uid", "Pwd",
                            "ClientVersion", "DiskSn", "Name", "Title", "Dept", "RoleGuid"})
        QCOMPARE(user.valueForKey(key).toString(), QString());
    QCOMPARE(user.PlatformId(), 1);
    QCOMPARE(user.Id(), 0);
    QCOMPARE(user.Exception(), false);
    QVERIFY(user.FuncMenus().isEmpty());
    QVERIFY(user.FontNames().isEmpty());
    QVERIFY(user.RecentFonts().isEmpty());
}

void TestUserItem::nonObjectRepliesGiveDefaults_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("not JSON") << QByteArray("<html>");
    // The array's element would fill a record, but it is not unwrapped.
    QTest::newRow("array") << QByteArray(R"([{"Uid":"a"}])");
    // This is valid JSON but not an object, unlike the empty body below, which is not JSON at all.
    QTest::newRow("null") << QByteArray("null");
    QTest::newRow("empty body") << QByteArray();
}

void TestUserItem::nonObjectRepliesGiveDefaults() {
    QFETCH(QByteArray, json);
    const UserItem user(JSON::parse(json));
    QCOMPARE(user.Uid(), QString());
    // The 1 shows that a rejected body still leaves the field defaults in place and does not zero
    // the record.
    QCOMPARE(user.PlatformId(), 1);
    QCOMPARE(user.Exception(), false);
}

void TestUserItem::loginValuesConstructor() {
    // The four arguments are all texts, so swapping two would still compile. Distinct values make
    // such a swap show up in the checks below.
    const UserItem user("u1", "secret", "DISK", "1.0.0");
    QCOMPARE(user.Uid(), "u1");
    QCOMPARE(user.Pwd(), "secret");
    QCOMPARE(user.DiskSn(), "DISK");
    QCOMPARE(user.ClientVersion(), "1.0.0");
    // Fields the constructor takes no argument for keep the same defaults as in a record built
    // from an empty object.
    QCOMPARE(user.PlatformId(), 1);
    QCOMPARE(user.Name(), QString());
    QVERIFY(user.FuncMenus().isEmpty());
}

void TestUserItem::keyValueReadsAreTyped() {
    UserItem user("u1", "", "", "");
    QCOMPARE(user.valueForKey("PlatformId").typeId(), QMetaType::LongLong);
    QCOMPARE(user.valueForKey("PlatformId").toLongLong(), 1);
    QCOMPARE(user.valueForKey("Uid").typeId(), QMetaType::QString);
    QCOMPARE(user.valueForKey("Uid").toString(), "u1");
    QCOMPARE(user.valueForKey("Exception").typeId(), QMetaType::Bool);
    QCOMPARE(user.valueForKey("FuncMenus").typeId(), QMetaType::QStringList);
    // An unknown key gives an invalid variant, which sets it apart from a known field that is
    // merely empty.
    QVERIFY(!user.valueForKey("NoSuchField").isValid());
    // Writes through the typed accessors are what key-value reads see, and vice versa.
    user.setFuncMenus({"TextManager"});
    QCOMPARE(user.valueForKey("FuncMenus").toStringList(), QStringList{"TextManager"});
    QVERIFY(user.setValueForKey("Name", QString("王五")));
    QCOMPARE(user.Name(), "王五");
}

void TestUserItem::keyValueWritesCheckTheKind_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("text into text") << "Uid" << QVariant("x") << true;
    QTest::newRow("int into text") << "Uid" << QVariant(1) << false;
    // An int is accepted for the 64-bit field because it is a whole number; the text "7" and the
    // fraction 7.5 below are not.
    QTest::newRow("int into integer") << "PlatformId" << QVariant(7) << true;
    QTest::newRow("text into integer") << "PlatformId" << QVariant("7") << false;
    QTest::newRow("fraction into integer") << "PlatformId" << QVariant(7.5) << false;
    QTest::newRow("bool into bool") << "IsDisabled" << QVariant(true) << true;
    QTest::newRow("int into bool") << "IsDisabled" << QVariant(1) << false;
    QTest::newRow("list into list") << "FuncMenus" << QVariant(QStringList{"a"}) << true;
    // A generic variant list passes if its elements are texts. The next row shows that a single
    // number in it is enough for a refusal.
    QTest::newRow("variant list of texts")
        << "FuncMenus" << QVariant(QVariantList{"a", "b"}) << true;
    QTest::newRow("variant list with a number")
        << "FuncMenus" << QVariant(QVariantList{"a", 1}) << false;
    QTest::newRow("unknown field") << "Nickname" << QVariant("x") << false;
}

void TestUserItem::keyValueWritesCheckTheKind() {
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(bool, accepted);
    UserItem user(JSON::parse("{}"));
    // For the unknown field this is an invalid variant, and two invalid variants compare equal, so
    // the check after the write holds for that row too.
    const QVariant before = user.valueForKey(key);
    QCOMPARE(user.setValueForKey(key, value), accepted);
    if (!accepted) QCOMPARE(user.valueForKey(key), before);
}

void TestUserItem::keysInDeclarationOrder() {
    const UserItem user(JSON::parse("{}"));
    // Inherited keys come first, then the record's own, ending with the three lists. The outer
    // parentheses keep the macro from splitting the list at its commas.
    QCOMPARE(
        user.keys(),
        (QStringList{
            "Guid",      "Id",         "IsDisabled", "ErrorCode", "Exception",  "ExceptionMessage",
            "TimeStamp", "DateStamp",  "Uid",        "Pwd",       "PlatformId", "ClientVersion",
            "DiskSn",    "Name",       "Title",      "Dept",      "RoleGuid",   "FuncMenus",
            "FontNames", "RecentFonts"}));
}

QTEST_GUILESS_MAIN(TestUserItem)
#include "tst_useritem.moc"
