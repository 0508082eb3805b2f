/*
 * Pins down how JSON text is parsed, written back, walked and looked up by key. Rejected input
 * must come out as a null value rather than a partial result, and lookups that find nothing must
 * give undefined, which stays distinct from a stored null.
 */
#include <QtTest>

#include "Json.h"

class TestJson : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void walkYieldsKeysInOrder();
    void missingMembersAreUndefined();
};

void TestJson::parse_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("canonical");
    QTest::newRow("object") << QByteArray(R"( {"a":1} )") << true << QByteArray(R"({"a":1})");
    QTest::newRow("array") << QByteArray("[1,2]") << true << QByteArray("[1,2]");
    QTest::newRow("string scalar") << QByteArray(R"("x")") << true << QByteArray(R"("x")");
    QTest::newRow("number scalar") << QByteArray("42") << true << QByteArray("42");
    // Accepted input, yet its value is the same null that a failed parse gives.
    QTest::newRow("null literal") << QByteArray("null") << true << QByteArray("null");
    QTest::newRow("empty") << QByteArray() << false << QByteArray("null");
    QTest::newRow("html") << QByteArray("<html>") << false << QByteArray("null");
    // A document holds one value. Put between brackets this text would pass as the array [1,2], so
    // reading scalars that way needs a guard against it.
    QTest::newRow("two values") << QByteArray("1,2") << false << QByteArray("null");
    QTest::newRow("bracket smuggling") << QByteArray("1],[2") << false << QByteArray("null");
    QTest::newRow("trailing garbage") << QByteArray(R"({"a":1}x)") << false << QByteArray("null");
    QTest::newRow("truncated") << QByteArray(R"({"a":)") << false << QByteArray("null");
    QTest::newRow("UTF-8 byte-order mark")
        << QByteArray("\xEF\xBB\xBF{\"a\":1}") << true << QByteArray(R"({"a":1})");
    // Only one leading mark may be skipped; the second counts as content and makes the text
    // invalid.
    QTest::newRow("byte-order mark twice") << QByteArray(
                                                  "\xEF\xBB\xBF\xEF\xBB\xBF"
                                                  "1")
                                           << false << QByteArray("null");
    // The empty canonical text turns the output comparison off, so this row asks only that parsing
    // and the call return normally.
    QTest::newRow("invalid UTF-8 in string") << QByteArray("\"\xff\"") << true << QByteArray();
}

void TestJson::parse() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QFETCH(QByteArray, canonical);
    const JSON json = JSON::parse(bytes);
    // Checked in one direction only, because the valid literal null also gives a null value.
    if (!valid) QVERIFY(json.isNull());
    if (!canonical.isEmpty()) QCOMPARE(json.toJson(), canonical);
}

void TestJson::walkYieldsKeysInOrder() {
    const auto array = JSON::parse(R"([{"t":"a"},{"t":"b"},{"t":"c"}])").items();
    QCOMPARE(array.size(), 3);
    // Array elements are keyed by their index written as decimal text, starting at 0.
    QCOMPARE(array.at(0).first, "0");
    QCOMPARE(array.at(2).first, "2");
    QCOMPARE(array.at(1).second["t"].value().toString(), "b");

    const auto object = JSON::parse(R"({"b":1,"a":2})").items();
    QStringList keys;
    for (const auto& [key, value] : object) keys << key;
    // Sorting keeps the check independent of the order in which object members are walked.
    keys.sort();
    QCOMPARE(keys, (QStringList{"a", "b"}));

    // A scalar has no members to walk, so it gives the same empty result as an empty array.
    QVERIFY(JSON::parse("7").items().isEmpty());
    QVERIFY(JSON::parse("[]").items().isEmpty());
}

void TestJson::missingMembersAreUndefined() {
    const JSON json = JSON::parse(R"({"a":null})");
    QVERIFY(json["a"].value().isNull());
    QVERIFY(json["b"].value().isUndefined());
    // A text key on an array is a plain miss, not an error.
    QVERIFY(JSON::parse("[1]")["a"].value().isUndefined());
}

QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
