/*
 * Runs the client's and the service's code on the same data and checks that they agree, from
 * single numbers and colours to a whole parameter record, the paper sizes and the layout file.
 * Single numbers go through clientReads and serviceReads, which both end in one record type and
 * give an invalid QVariant for a refusal, so one expected value serves both sides. The record and
 * the layout each make a round trip: written, read back and compared with what went in. The cases
 * share no state.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>
#include <cfloat>

#include "BaseClient.h"
#include "ColorHex.h"
#include "FormFields.h"
#include "LayoutFile.h"
#include "PaperSizes.h"
#include "ServiceCall.h"
#include "SliceLayout.h"
#include "TemplatePage.h"
#include "TemplateParamItem.h"
#include "TemplateParamKeys.h"
#include "layout/PageLayout.h"
#include "layout/TemplateRevision.h"
#include "protocol/TemplateParams.h"
#include "render/LayoutJson.h"
#include "render/PageMarks.h"
#include "render/PageRenderer.h"
#include "server/Seeder.h"

#include <QUuid>

namespace {

// A JSON member text as the service would get it from a client, through each side's reader.
QJsonObject params(const char* name, const QByteArray& jsonValue) {
    // The value is pasted in as raw JSON text, so a spelling such as 3.0 or 1e-45 reaches the
    // parser untouched, and a text value has to bring its own quotes. Malformed input would yield
    // an empty object, as if the key were absent.
    return QJsonDocument::fromJson("{\"" + QByteArray(name) + "\": " + jsonValue + "}").object();
}

// The record takes the value when it fits the field; otherwise the field keeps its default.
QVariant clientReads(const char* name, const QByteArray& jsonValue) {
    TemplateParamItem item;
    const QVariant before = item.valueForKey(name);
    item.setValue(JSON(params(name, jsonValue)), {});
    const QVariant after = item.valueForKey(name);
    // A refused value shows only as an unchanged field, so no change is reported as a refusal. The
    // text 0 is let off, since a field that already holds 0 looks unchanged after taking it. A
    // test row must not use another value equal to its field's default: it would count as refused.
    return after == before && jsonValue.trimmed() != "0" ? QVariant() : after;
}

// The parsed value goes back out through toJson and into the client's record, so that it is
// compared in the same QVariant form that clientReads returns. A parse error gives an invalid
// QVariant, like a refusal there.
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
    void paperSizesAgreeOnEverySide_data();
    void paperSizesAgreeOnEverySide();
    void layoutCrossesFromServiceToSlicer_data();
    void layoutCrossesFromServiceToSlicer();
};

void TestWire::numbersReadAlikeOnBothSides_data() {
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QVariant>("expected");  // invalid: refused
    const QByteArray f = "MarginL", i = "WriteCount";
    QTest::newRow("float") << f << QByteArray("595.28") << QVariant(595.28f);
    // The shortest text lies a little above the exact FLT_MAX, about 3.40282347e38, so a range
    // check on the double alone would refuse it. Rounded to float it gives FLT_MAX and has to
    // pass.
    QTest::newRow("float, shortest text of FLT_MAX")
        << f << QByteArray("3.4028235e+38") << QVariant(FLT_MAX);
    QTest::newRow("float, negative FLT_MAX")
        << f << QByteArray("-3.4028235e+38") << QVariant(-FLT_MAX);
    QTest::newRow("float, beyond float range") << f << QByteArray("3.41e38") << QVariant();
    // Halfway between FLT_MAX and 2^128 lies at about 3.40282357e38. This value is above it and
    // would round to infinity, so it is refused.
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
    // 2^53 + 1 has no exact double; a reader that went through double would return
    // 9007199254740992.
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
    // Three characters, the right length, that QChar::isDigit() accepts; they must fail because
    // only ASCII digits count.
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
    // Text that is no colour comes out as black here, the same as a real #000000, so the line
    // above has to tell the two apart.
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
    // Counts down from 2^53 + 1, so the first integer key would lose its last digit in a double
    // and no two keys share a value.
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
                // Float keys get 0.1, FLT_MAX, -1e-38 and then 3.3 times the one before: -3.3e-38,
                // about -1.09e-37 and so on. Distinct values reveal two keys that were swapped on
                // the way.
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

    // The client's own request text is built and parsed again, so the values pass through real
    // JSON bytes and not just through objects in memory.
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
    // The number is pinned: adding or removing a key fails here until it is changed along with
    // both sides.
    QCOMPARE(keys.size(), 32);
    QStringList recordKeys = TemplateParamItem().keys();
    // Anything the record lists ahead of Title is cut off; from there the keys must match in
    // order, followed by TemplateUrl, which the shared list lacks.
    recordKeys = recordKeys.mid(recordKeys.indexOf("Title"));
    QCOMPARE(recordKeys, keys + QStringList{"TemplateUrl"});
    QCOMPARE(QStringList(TemplateParams().toJson().keys()).size(), 32);
    // A JSON object does not repeat a key, so 32 keys that are all in the list of 32 are the whole
    // list.
    for (const QString& key : TemplateParams().toJson().keys()) QVERIFY(keys.contains(key));
}

void TestWire::paperSizesAgreeOnEverySide_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("direction");
    QTest::addColumn<QSizeF>("page");  // empty: refused
    // Sizes are in points, 72 to the inch: A4 is 210 mm wide, and 210 / 25.4 * 72 = 595.28.
    // Landscape swaps width and height.
    QTest::newRow("A4 portrait") << qint64(0) << qint64(0) << QSizeF(595.28, 841.89);
    QTest::newRow("A4 landscape") << qint64(0) << qint64(1) << QSizeF(841.89, 595.28);
    QTest::newRow("A3 portrait") << qint64(1) << qint64(0) << QSizeF(841.89, 1190.55);
    QTest::newRow("A3 landscape") << qint64(1) << qint64(1) << QSizeF(1190.55, 841.89);
    QTest::newRow("no such paper") << qint64(2) << qint64(0) << QSizeF();
    QTest::newRow("no such direction") << qint64(0) << qint64(2) << QSizeF();
}

void TestWire::paperSizesAgreeOnEverySide() {
    QFETCH(qint64, size);
    QFETCH(qint64, direction);
    QFETCH(QSizeF, page);
    // The form's page size, its paper list, the service's check and its layout.
    QCOMPARE(TemplateForm::paperSizePt(size, direction).value_or(QSizeF()), page);
    const QStringList entries = TemplateForm::fixedComboEntries(u"cmbPageSize");
    QCOMPARE(entries.size(), qsizetype(std::size(wire::kPaperSizes)));
    TemplateParams p = sampleTemplateParams(QStringLiteral("GB2312"));
    p.PaperSizeTag = size;
    p.PaperDirectionTag = direction;
    const Result<void> valid = validateTemplateParams(p);
    QCOMPARE(valid.ok(), !page.isEmpty());
    if (page.isEmpty()) {
        QVERIFY2(valid.error() == "参数错误：PaperSizeTag 必须是 0（A4）或 1（A3）" ||
                     valid.error() == "参数错误：PaperDirectionTag 必须是 0（纵向）或 1（横向）",
                 qPrintable(valid.error()));
        // Leave before the size serves as an index: size 2 is refused, and the lookups below need
        // a tag that is in range.
        return;
    }
    QVERIFY(entries.at(size).startsWith(wire::kPaperSizes[size].name + u':'));
    double width = 0, height = 0;
    paperSize(size, direction, &width, &height);
    QCOMPARE(QSizeF(width, height), page);
}

void TestWire::layoutCrossesFromServiceToSlicer_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("direction");
    QTest::addColumn<float>("margin");
    QTest::addColumn<qint64>("writeCount");
    QTest::addColumn<bool>("mi");
    QTest::addColumn<QString>("characters");
    QTest::addColumn<bool>("marked");
    // 一 occurs twice in the table and is written twice each time, so its repeats must run from 1
    // to 4.
    QTest::newRow("A4, marks, twice each") << qint64(0) << qint64(0) << 56.69f << qint64(2) << false
                                           << QStringLiteral("一二三一") << true;
    QTest::newRow("A3 landscape, Mi grid, beyond the BMP")
        << qint64(1) << qint64(1) << 42.52f << qint64(3) << true << QStringLiteral("永𠀀𪜀")
        << true;
    QTest::newRow("margins too narrow for marks")
        << qint64(0) << qint64(0) << 5.0f << qint64(1) << false << QStringLiteral("口") << false;
    QTest::newRow("several pages")
        << qint64(0) << qint64(0) << 56.69f << qint64(1) << false << QString(200, u'字') << true;
}

void TestWire::layoutCrossesFromServiceToSlicer() {
    QFETCH(qint64, size);
    QFETCH(qint64, direction);
    QFETCH(float, margin);
    QFETCH(qint64, writeCount);
    QFETCH(bool, mi);
    QFETCH(QString, characters);
    QFETCH(bool, marked);
    TemplateParams p = sampleTemplateParams(QStringLiteral("GB2312"));
    p.Uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    p.Title = QStringLiteral("“测试”\\模板");
    p.PaperSizeTag = size;
    p.PaperDirectionTag = direction;
    p.MarginL = p.MarginT = p.MarginR = p.MarginB = margin;
    p.WriteCount = writeCount;
    p.MiGridVisible = mi;
    p.HorReflineList = {10.5f, 30.25f};
    QList<char32_t> table;
    // Code points, not UTF-16 units: 永𠀀𪜀 is five units but three characters, and the cell count
    // below rests on three.
    for (const uint c : characters.toUcs4()) table.append(char32_t(c));
    const Result<PageLayout> planned = planLayout(p, table.size() * writeCount);
    QVERIFY2(planned.ok(), qPrintable(planned.error()));
    const PageLayout& l = *planned;
    const QByteArray written = layoutJson(p, l, table);

    // The reader gives back what the service laid out.
    const Result<wire::TemplateLayout> read = wire::readLayoutFile(written);
    QVERIFY2(read.ok(), qPrintable(read.error()));
    const wire::LayoutHeader& h = read->header;
    QCOMPARE(h.uid, p.Uid);
    QCOMPARE(h.title, p.Title);
    QCOMPARE(h.revision, templateRevision(p, table));
    QCOMPARE(QSizeF(h.pageWidth, h.pageHeight), *wire::pageSize(size, direction));
    QCOMPARE(h.pageCount, l.pageCount);
    QCOMPARE(h.writeCount, writeCount);
    QCOMPARE(h.guides.mi, mi);
    QCOMPARE(h.guides.tian, true);
    QCOMPARE(h.guides.refLines, (QList<double>{10.5, 30.25}));
    const pagemarks::PageMarks marks = pagemarks::planPageMarks(p, l);
    QCOMPARE(h.marks.present, marked);
    QCOMPARE(marks.present, marked);
    QCOMPARE(h.marks.reason, marks.missingReason);
    if (marks.present) {
        // The file holds coordinates to two decimals, so centres are compared by distance and not
        // for equality.
        for (int k = 0; k < 4; ++k)
            QVERIFY(QLineF(h.marks.centres[k], marks.marks[k]).length() < 0.006);
        QCOMPARE(h.marks.codeModules, marks.codeModules);
    }
    QCOMPARE(read->cells.size(), l.cellCount);
    const int perPage = l.cellsPerPage();
    for (qsizetype i = 0; i < read->cells.size(); ++i) {
        const wire::LayoutCell& c = read->cells.at(i);
        // Cells are counted across all pages and pages from 1: with 20 cells a page, cell 20 is
        // the first of page 2.
        QCOMPARE(c.page, int(i / perPage + 1));
        QCOMPARE(c.character, cellCharacter(table, writeCount, i));
        const QRectF f = l.frameRect(int(i % perPage));
        QVERIFY(std::abs(c.frame.x() - f.x()) <= 0.005 && std::abs(c.frame.y() - f.y()) <= 0.005);
    }
    // Written again from what was read, it is the same file, byte for byte.
    QCOMPARE(
        wire::writeLayoutFile(h, read->cells.size(), [&](qint64 i) { return read->cells.at(i); }),
        written);

    // The slicer numbers each character's repeats in order.
    const Result<SliceLayout> slicing = parseSliceLayout(written);
    QVERIFY2(slicing.ok(), qPrintable(slicing.error()));
    QHash<char32_t, int> seen;
    // A new key starts at 0, so the first sight of a character expects repeat 1; the count goes on
    // across pages.
    for (const SliceLayout::Cell& c : slicing->cells) QCOMPARE(c.repeat, ++seen[c.character]);
    // One entry more than there are pages: the last is the cell count and closes the last page's
    // range.
    QCOMPARE(slicing->firstCellOfPage.size(), l.pageCount + 1);
    QCOMPARE(slicing->firstCellOfPage.last(), int(l.cellCount));
}

QTEST_MAIN(TestWire)
#include "tst_wire.moc"
