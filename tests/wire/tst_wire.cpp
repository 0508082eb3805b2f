#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>
#include <cfloat>

#include "BaseClient.h"
#include "ColorHex.h"
#include "ServiceCall.h"
#include "TemplateParamItem.h"
#include "TemplateParamKeys.h"
#include "protocol/TemplateParams.h"

namespace {

// A JSON member text as the service would get it from a client, through each side's reader.
QJsonObject params(const char* name, const QByteArray& jsonValue) {
    return QJsonDocument::fromJson("{\"" + QByteArray(name) + "\": " + jsonValue + "}").object();
}

// The record takes the value when it fits the field; otherwise the field keeps its default.
QVariant clientReads(const char* name, const QByteArray& jsonValue) {
    TemplateParamItem item;
    const QVariant before = item.valueForKey(name);
    item.setValue(JSON(params(name, jsonValue)), {});
    const QVariant after = item.valueForKey(name);
    return after == before && jsonValue.trimmed() != "0" ? QVariant() : after;
}

QVariant serviceReads(const char* name, const QByteArray& jsonValue) {
    const Result<TemplateParams> p = TemplateParams::fromJson(params(name, jsonValue));
    if (!p.ok()) return {};
    return TemplateParamItem(JSON(p->toJson())).valueForKey(name);
}

}  // namespace

class TestWire : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void numbersReadAlikeOnBothSides_data();
    void numbersReadAlikeOnBothSides();
    void coloursReadAlikeOnBothSides_data();
    void coloursReadAlikeOnBothSides();
    void everyParameterCrossesTheWire();
    void bothSidesKnowTheSameKeys();
};

void TestWire::numbersReadAlikeOnBothSides_data() {
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QVariant>("expected");  // invalid: refused
    const QByteArray f = "MarginL", i = "WriteCount";
    QTest::newRow("float") << f << QByteArray("595.28") << QVariant(595.28f);
    QTest::newRow("float, shortest text of FLT_MAX")
        << f << QByteArray("3.4028235e+38") << QVariant(FLT_MAX);
    QTest::newRow("float, negative FLT_MAX")
        << f << QByteArray("-3.4028235e+38") << QVariant(-FLT_MAX);
    QTest::newRow("float, beyond float range") << f << QByteArray("3.41e38") << QVariant();
    QTest::newRow("float, just past the last that rounds to FLT_MAX")
        << f << QByteArray("3.4028236e38") << QVariant();
    QTest::newRow("float, tiny") << f << QByteArray("1e-45") << QVariant(1e-45f);
    QTest::newRow("float, integer text") << f << QByteArray("20") << QVariant(20.0f);
    QTest::newRow("float, text") << f << QByteArray("\"20\"") << QVariant();
    QTest::newRow("integer") << i << QByteArray("3") << QVariant(qint64(3));
    QTest::newRow("integer, negative") << i << QByteArray("-7") << QVariant(qint64(-7));
    QTest::newRow("integer, largest")
        << i << QByteArray("9223372036854775807") << QVariant(qint64(9223372036854775807LL));
    QTest::newRow("integer, smallest")
        << i << QByteArray("-9223372036854775808") << QVariant(qint64(-9223372036854775807LL - 1));
    QTest::newRow("integer, past 2^53, exact")
        << i << QByteArray("9007199254740993") << QVariant(qint64(9007199254740993LL));
    QTest::newRow("integer, 2^63") << i << QByteArray("9223372036854775808") << QVariant();
    QTest::newRow("integer, written 3.0") << i << QByteArray("3.0") << QVariant(qint64(3));
    QTest::newRow("integer, fraction") << i << QByteArray("3.5") << QVariant();
    QTest::newRow("integer, bool") << i << QByteArray("true") << QVariant();
}

void TestWire::numbersReadAlikeOnBothSides() {
    QFETCH(QByteArray, field);
    QFETCH(QByteArray, json);
    QFETCH(QVariant, expected);
    QCOMPARE(clientReads(field, json), expected);
    QCOMPARE(serviceReads(field, json), expected);
}

void TestWire::coloursReadAlikeOnBothSides_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("rgb");  // empty: not a colour
    QTest::newRow("#RRGGBB") << "#1A2B3C"
                             << "#1A2B3C";
    QTest::newRow("lower case, no #") << "1a2b3c"
                                      << "#1A2B3C";
    QTest::newRow("#RGB") << "#f0a"
                          << "#FF00AA";
    QTest::newRow("#RRGGBBAA") << "#11223380"
                               << "#112233";
    QTest::newRow("white space around") << " #000000 "
                                        << "#000000";
    QTest::newRow("five digits") << "#12345"
                                 << "";
    QTest::newRow("not hex") << "#GGGGGG"
                             << "";
    QTest::newRow("full-width digits") << "#１２３"
                                       << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("a name") << "red"
                            << "";
}

void TestWire::coloursReadAlikeOnBothSides() {
    QFETCH(QString, text);
    QFETCH(QString, rgb);
    QCOMPARE(ColorHex::isHexColor(text), !rgb.isEmpty());
    QCOMPARE(ColorHex::toHexString(ColorHex::hexString(text)), rgb.isEmpty() ? "#000000" : rgb);
    QString serviceRgb;
    double opacity = 0;
    QCOMPARE(parseHexColour(text, &serviceRgb, &opacity), !rgb.isEmpty());
    if (!rgb.isEmpty()) QCOMPARE(serviceRgb, rgb);
}

void TestWire::everyParameterCrossesTheWire() {
    // Every parameter away from its default, with values at the edges of their kinds.
    TemplateParamItem sent;
    float nextFloat = 0.1f;
    qint64 nextInteger = 9007199254740993LL;
    for (const wire::Key& key : wire::kTemplateParamKeys) {
        QVariant value;
        switch (key.kind) {
            case wire::Kind::Text:
                value = QStringLiteral("“%1” 𠀀\\\"</>").arg(key.name);
                break;
            case wire::Kind::Integer:
                value = nextInteger--;
                break;
            case wire::Kind::Float:
                value = nextFloat;
                nextFloat = nextFloat == 0.1f      ? FLT_MAX
                            : nextFloat == FLT_MAX ? -1e-38f
                                                   : nextFloat * 3.3f;
                break;
            case wire::Kind::Bool:
                value = true;
                break;
            case wire::Kind::FloatList:
                value = QVariant::fromValue(QList<float>{595.28f, -FLT_MAX, 1.0f / 3});
                break;
            case wire::Kind::TextList:
                QFAIL("no template parameter is a list of texts");
        }
        QVERIFY2(sent.setValueForKey(key.name, value), key.name.data());
    }

    const QJsonObject body =
        QJsonDocument::fromJson(
            BaseClient::requestBody(paramsFromRecord(sent, wire::templateParamKeyNames()),
                                    "GetTemplateItem", "key"))
            .object();
    const Result<TemplateParams> read = TemplateParams::fromJson(body.value("Params").toObject());
    QCOMPARE(read.error(), QString());
    QVERIFY(read.ok());
    // And back, as the service answers.
    const TemplateParamItem received(JSON(read->toJson()));
    for (const wire::Key& key : wire::kTemplateParamKeys)
        QVERIFY2(received.valueForKey(key.name) == sent.valueForKey(key.name), key.name.data());
}

void TestWire::bothSidesKnowTheSameKeys() {
    const QStringList keys = wire::templateParamKeyNames();
    QCOMPARE(keys.size(), 32);
    QStringList recordKeys = TemplateParamItem().keys();
    recordKeys = recordKeys.mid(recordKeys.indexOf("Title"));
    QCOMPARE(recordKeys, keys + QStringList{"TemplateUrl"});
    QCOMPARE(QStringList(TemplateParams().toJson().keys()).size(), 32);
    for (const QString& key : TemplateParams().toJson().keys()) QVERIFY(keys.contains(key));
}

QTEST_MAIN(TestWire)
#include "tst_wire.moc"
