// The protocol pieces apart from HTTP: how a step reports failure, request parsing, typed fields,
// the parameter checks, upload decoding and the character tables.
#include "Gb2312.h"
#include "Result.h"
#include "layout/CharacterTable.h"
#include "protocol/ApiCall.h"
#include "protocol/FieldReader.h"
#include "protocol/TemplateParams.h"
#include "server/ServiceApi.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <functional>

using Mutation = std::function<void(TemplateParams&)>;
// Test data columns hold their values by meta-type, so the function type has to be known to Qt
// before a row can carry it and QFETCH can take it out again.
Q_DECLARE_METATYPE(Mutation)

namespace {

// The smallest set of fields that validateTemplateParams accepts. Width, height, write count and
// the two colours are set because their defaults (0 and empty) would be refused; margins and the
// other fields may stay at 0. A validation row changes this baseline, so its error comes from that
// change.
TemplateParams goodParams() {
    TemplateParams p;
    p.WidthOut = p.HeightOut = 50;
    p.WriteCount = 1;
    p.WidthInRadio = p.HeightInRadio = 0.5f;
    p.OutFrameColor = QStringLiteral("#000000");
    p.InFrameColor = QStringLiteral("#c0c0c0");
    return p;
}

}  // namespace

// Qt Test calls a slot once per row of the _data slot named after it, and once if there is none.
// The class has no fields, so rows and slots cannot depend on one another.
class ProtocolTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void failureNeverReadsAsValue_data();
    void failureNeverReadsAsValue();
    void parseCall_data();
    void parseCall();
    void wrongKinds_data();
    void wrongKinds();
    void floatsTravelInShortestForm();
    void missingMembersKeepDefaults();
    void validation_data();
    void validation();
    void colours_data();
    void colours();
    void uploadDecoding_data();
    void uploadDecoding();
    void tableCharacters_data();
    void tableCharacters();
    void gb2312Tables();
};

void ProtocolTest::failureNeverReadsAsValue_data() {
    QTest::addColumn<bool>("failure");
    QTest::addColumn<QString>("text");
    // Success is never told by an empty text: some failures have none, some values are empty.
    QTest::newRow("empty value") << false << "";
    QTest::newRow("value") << false << "永";
    // An ok() that merely tested for an empty error text would pass the other three rows and fail
    // this one.
    QTest::newRow("failure without a text") << true << "";
    QTest::newRow("failure") << true << "参数错误：Title 必须是文本";
}

void ProtocolTest::failureNeverReadsAsValue() {
    QFETCH(bool, failure);
    QFETCH(QString, text);
    // The same outcome is built twice, here with a value and below without one, because both forms
    // of Result must agree on ok() and error().
    const Result<QString> r = failure ? Result<QString>::failure(text) : Result<QString>(text);
    QCOMPARE(r.ok(), !failure);
    QCOMPARE(r.error(), failure ? text : QString());
    // The value is read on success alone; after a failure there is none to compare.
    if (!failure) QCOMPARE(*r, text);
    const Result<void> step = failure ? Result<void>::failure(text) : Result<void>();
    QCOMPARE(step.ok(), !failure);
    QCOMPARE(step.error(), failure ? text : QString());
}

// Two kinds of refusal are told apart. A body that is no JSON object gives no call at all (parsed
// is false, and the last two columns go unread). A JSON object with a bad member still gives a
// call, with the refusal beside it.
void ProtocolTest::parseCall_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("method");
    QTest::newRow("complete") << QByteArray(R"({"Method":"Login","AppKey":"k","Params":{"a":1}})")
                              << true << ""
                              << "Login";
    QTest::newRow("no params") << QByteArray(R"({"Method":"GetTemplateFontList","AppKey":"k"})")
                               << true << ""
                               << "GetTemplateFontList";
    QTest::newRow("not json") << QByteArray("Method=Login") << false << ""
                              << "";
    QTest::newRow("array") << QByteArray("[]") << false << ""
                           << "";
    QTest::newRow("empty body") << QByteArray() << false << ""
                                << "";
    QTest::newRow("no method") << QByteArray(R"({"AppKey":"k"})") << true
                               << "参数错误：Method 不能为空"
                               << "";
    // The method is still reported as Login although Params is refused, so whoever answers the
    // call knows which one it was.
    QTest::newRow("params not an object")
        << QByteArray(R"({"Method":"Login","AppKey":"k","Params":[1]})") << true
        << "参数错误：Params 必须是对象"
        << "Login";
}

void ProtocolTest::parseCall() {
    QFETCH(QByteArray, body);
    const auto parsed = parseApiCall(body);
    QTEST(parsed.has_value(), "parsed");
    // The optional must not be dereferenced for the rows that expect no call.
    if (!parsed) return;
    QFETCH(QString, refusal);
    QCOMPARE(parsed->accepted.ok(), refusal.isEmpty());
    QCOMPARE(parsed->accepted.error(), refusal);
    QTEST(parsed->call.method, "method");
    // A constant is enough here: the body of every row that parses carries the key k.
    QCOMPARE(parsed->call.appKey, QStringLiteral("k"));
}

void ProtocolTest::wrongKinds_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("error");
    QTest::newRow("text as number") << "Title" << QJsonValue(3) << "参数错误：Title 必须是文本";
    QTest::newRow("integer as text")
        << "PaperSizeTag" << QJsonValue("0") << "参数错误：PaperSizeTag 必须是整数";
    // JSON has one number type, so 1.5 arrives as a valid number. It must be refused for its
    // fraction and not cut to 1.
    QTest::newRow("integer with fraction")
        << "WriteCount" << QJsonValue(1.5) << "参数错误：WriteCount 必须是整数";
    QTest::newRow("float as text")
        << "WidthOut" << QJsonValue("56.69") << "参数错误：WidthOut 必须是有限的数字";
    // 1e300 is finite as a double but far above the largest float, about 3.4e38. Narrowed without
    // a check it would no longer be a finite number.
    QTest::newRow("float out of range")
        << "MarginL" << QJsonValue(1e300) << "参数错误：MarginL 必须是有限的数字";
    QTest::newRow("bool as number")
        << "MiGridVisible" << QJsonValue(1) << "参数错误：MiGridVisible 必须是 true 或 false";
    QTest::newRow("list not array")
        << "HorReflineList" << QJsonValue(12) << "参数错误：HorReflineList 必须是数字数组";
    // The array itself is fine here and its element is not, so the elements have to be checked
    // too.
    QTest::newRow("list of texts") << "HorReflineList" << QJsonValue(QJsonArray{"a"})
                                   << "参数错误：HorReflineList 必须是数字数组";
}

void ProtocolTest::wrongKinds() {
    QFETCH(QString, field);
    QFETCH(QJsonValue, value);
    QJsonObject params = goodParams().toJson();
    // insert replaces the member that toJson wrote, so one field is wrong and the rest stay valid.
    params.insert(field, value);
    const Result<TemplateParams> read = TemplateParams::fromJson(params);
    QVERIFY(!read.ok());
    QTEST(read.error(), "error");
}

void ProtocolTest::floatsTravelInShortestForm() {
    TemplateParams p = goodParams();
    // As a double this float is 595.280029296875. The JSON has to hold the shortest decimal that
    // reads back as the same float, 595.28.
    p.MarginL = 595.28f;
    p.MarginT = 56.69f;
    p.HorReflineList = {12.5f, 30.f, 47.5f};
    const QByteArray json = QJsonDocument(p.toJson()).toJson(QJsonDocument::Compact);
    // The comma in the searched text matters: without it 595.280029 would match as well.
    QVERIFY2(json.contains("\"MarginL\":595.28,"), json.constData());
    QVERIFY(json.contains("\"MarginT\":56.69,"));
    QVERIFY(json.contains("\"HorReflineList\":[12.5,30,47.5]"));
    QVERIFY(json.contains("\"WriteCount\":1"));

    const Result<TemplateParams> back = TemplateParams::fromJson(p.toJson());
    QVERIFY(back.ok());
    QCOMPARE(back->MarginL, 595.28f);
    QCOMPARE(back->HorReflineList, p.HorReflineList);
    // Pins the number of members on the wire. A field added to or dropped from toJson fails here
    // until this count is changed as well.
    QCOMPARE(p.toJson().size(), 32);
}

void ProtocolTest::missingMembersKeepDefaults() {
    // Covers four cases at once: an integer serves for a float, an unknown member is ignored, and
    // a null member counts as missing, as do those left out.
    const Result<TemplateParams> read = TemplateParams::fromJson(
        QJsonObject{{"Title", "t"}, {"MarginL", 12}, {"Unknown", true}, {"MarginT", QJsonValue()}});
    QVERIFY(read.ok());
    const TemplateParams& p = *read;
    QCOMPARE(p.Title, QStringLiteral("t"));
    QCOMPARE(p.MarginL, 12.f);
    QCOMPARE(p.MarginT, 0.f);
    // Reading succeeds with a write count of 0, which validateTemplateParams refuses. Reading
    // checks kinds and validation checks ranges, so a caller needs both.
    QCOMPARE(p.WriteCount, 0);
    QVERIFY(p.HorReflineList.isEmpty());
}

void ProtocolTest::validation_data() {
    QTest::addColumn<Mutation>("mutate");
    QTest::addColumn<QString>("error");
    // Taking a Mutation as parameter converts each lambda to the column's type; passed straight to
    // the row, a lambda would have a type of its own. The messages are Chinese, hence fromUtf8.
    auto row = [](const char* name, Mutation m, const char* error) {
        QTest::newRow(name) << m << QString::fromUtf8(error);
    };
    row(
        "good", [](TemplateParams&) {}, "");
    row(
        "paper size 2", [](TemplateParams& p) { p.PaperSizeTag = 2; },
        "参数错误：PaperSizeTag 必须是 0（A4）或 1（A3）");
    row(
        "direction -1", [](TemplateParams& p) { p.PaperDirectionTag = -1; },
        "参数错误：PaperDirectionTag 必须是 0（纵向）或 1（横向）");
    row(
        "tip pos 4", [](TemplateParams& p) { p.TipPosTag = 4; },
        "参数错误：TipPosTag 必须是 0（上）、1（下）、2（左）或 3（右）");
    row(
        "width 0", [](TemplateParams& p) { p.WidthOut = 0; }, "参数错误：WidthOut 必须大于 0");
    row(
        "height negative", [](TemplateParams& p) { p.HeightOut = -5; },
        "参数错误：HeightOut 必须大于 0");
    row(
        "margin negative", [](TemplateParams& p) { p.MarginB = -1; },
        "参数错误：MarginB 不能为负数");
    row(
        "padding negative", [](TemplateParams& p) { p.PaddingY = -0.5f; },
        "参数错误：PaddingY 不能为负数");
    row(
        "frame width negative", [](TemplateParams& p) { p.OutFrameWidth = -1; },
        "参数错误：OutFrameWidth 不能为负数");
    row(
        "inner width negative", [](TemplateParams& p) { p.InFrameWidth = -1; },
        "参数错误：InFrameWidth 不能为负数");
    row(
        "tip size negative", [](TemplateParams& p) { p.TipSize = -1; },
        "参数错误：TipSize 不能为负数");
    row(
        "ratio above 1", [](TemplateParams& p) { p.WidthInRadio = 1.01f; },
        "参数错误：WidthInRadio 必须在 0 到 1 之间");
    row(
        "ratio below 0", [](TemplateParams& p) { p.HeightInRadio = -0.1f; },
        "参数错误：HeightInRadio 必须在 0 到 1 之间");
    // Both ends of the range are allowed; 1.01 and -0.1 above mark the first side that is not.
    row(
        "ratios 0 and 1 pass", [](TemplateParams& p) { p.WidthInRadio = 0, p.HeightInRadio = 1; },
        "");
    row(
        "write count 0", [](TemplateParams& p) { p.WriteCount = 0; },
        "参数错误：WriteCount 必须在 1 到 100 之间");
    row(
        "write count 101", [](TemplateParams& p) { p.WriteCount = 101; },
        "参数错误：WriteCount 必须在 1 到 100 之间");
    row(
        "write count 100 passes", [](TemplateParams& p) { p.WriteCount = 100; }, "");
    row(
        "colour garbage", [](TemplateParams& p) { p.OutFrameColor = QStringLiteral("red"); },
        "参数错误：OutFrameColor 不是有效的颜色（应为 #RRGGBB）");
    row(
        "colour empty", [](TemplateParams& p) { p.InFrameColor.clear(); },
        "参数错误：InFrameColor 不是有效的颜色（应为 #RRGGBB）");
    // The title goes on every page, the reference lines into every cell.
    row(
        "title of 200 characters passes",
        [](TemplateParams& p) { p.Title = QString(199, u'永') + QStringLiteral("\U00020000"); },
        "");
    // The limit counts characters, not QChars. The title above has 199 + 2 = 201 QChars but 200
    // characters, since its last one is a surrogate pair; this one has 201 of both.
    row(
        "title of 201 characters", [](TemplateParams& p) { p.Title = QString(201, u'a'); },
        "参数错误：Title 最多 200 个字符");
    row(
        "50 reference lines pass", [](TemplateParams& p) { p.HorReflineList.fill(10, 50); }, "");
    row(
        "51 reference lines", [](TemplateParams& p) { p.HorReflineList.fill(10, 51); },
        "参数错误：HorReflineList 最多 50 条");
    row(
        "negative offsets pass",
        [](TemplateParams& p) {
            // Offsets move something from its place, so they may go either way, unlike margins,
            // paddings and widths.
            p.TipOffsetX = -3, p.TipOffsetY = -4, p.GlyphConfirmBoxOffset = -2;
        },
        "");
}

void ProtocolTest::validation() {
    QFETCH(Mutation, mutate);
    TemplateParams p = goodParams();
    mutate(p);
    QFETCH(QString, error);
    const Result<void> valid = validateTemplateParams(p);
    QCOMPARE(valid.ok(), error.isEmpty());
    QCOMPARE(valid.error(), error);
}

void ProtocolTest::colours_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("rgb");
    QTest::addColumn<double>("opacity");
    QTest::newRow("#RRGGBB") << "#1a2B3c" << true << "#1A2B3C" << 1.0;
    QTest::newRow("no hash") << "FF0000" << true << "#FF0000" << 1.0;
    // Each digit is doubled, so a, b, c become AA, BB, CC; the result is in upper case whatever
    // the input was.
    QTest::newRow("#RGB") << "#abc" << true << "#AABBCC" << 1.0;
    // The last two digits are the opacity, 00 giving 0.0. Forms without them are opaque.
    QTest::newRow("#RRGGBBAA") << "#00000000" << true << "#000000" << 0.0;
    QTest::newRow("five digits") << "#12345" << false << "" << 0.0;
    QTest::newRow("not hex") << "#GGGGGG" << false << "" << 0.0;
    // These pass for digits in Unicode's eyes and their number fits #RGB, so the parser has to
    // test for ASCII hex digits.
    QTest::newRow("fullwidth digits") << "#１２３" << false << "" << 0.0;
}

void ProtocolTest::colours() {
    QFETCH(QString, text);
    // Refused rows expect exactly these starting values back, so a failed parse must not leave a
    // half-read colour behind.
    QString rgb;
    double opacity = 0;
    QTEST(parseHexColour(text, &rgb, &opacity), "ok");
    QTEST(rgb, "rgb");
    QTEST(opacity, "opacity");
}

void ProtocolTest::uploadDecoding_data() {
    QTest::addColumn<QString>("base64");
    QTest::addColumn<QString>("error");  // empty: accepted
    const auto b64 = [](const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); };
    QTest::newRow("good") << b64("永和九年\n岁在癸丑\n") << "";
    QTest::newRow("with BOM") << b64("\xEF\xBB\xBF永") << "";
    // Qt's default Base64 decoding skips characters outside the alphabet, so this row needs strict
    // decoding to be refused.
    QTest::newRow("bad character") << "5rC4*A=="
                                   << "参数错误：Base64Text 不是有效的 Base64 文本";
    QTest::newRow("line break") << b64("永和九年").insert(4, u'\n')
                                << "参数错误：Base64Text 不是有效的 Base64 文本";
    QTest::newRow("missing padding")
        << b64("永a").remove(u'=') << "参数错误：Base64Text 不是有效的 Base64 文本";
    // R is 17, binary 010001: two bits complete the byte 0x41 and the four left over are 0001. The
    // proper form of that byte is QQ==, so one upload has one spelling.
    QTest::newRow("padding bits set, one byte") << "QR=="
                                                << "参数错误：Base64Text 不是有效的 Base64 文本";
    QTest::newRow("padding bits set, two bytes") << "QUJ="
                                                 << "参数错误：Base64Text 不是有效的 Base64 文本";
    // Uploads are decoded as table files are: a BOM, else UTF-8, else GB18030.
    QTest::newRow("GBK bytes") << b64("\xD3\xC0") << "";
    QTest::newRow("UTF-16 with BOM") << b64(QByteArray("\xFF\xFE\x38\x6C", 4)) << "";
    QTest::newRow("no encoding fits")
        << b64("a\x80z")
        << "参数错误：Base64Text 解码后不是可识别的文本（UTF-8、UTF-16、UTF-32 或 GB18030）";
    // One byte is left after the BOM and one whole unit. The upload is refused, not shortened by
    // the odd byte.
    QTest::newRow("UTF-16 cut off")
        << b64(QByteArray("\xFF\xFE\x38\x6C\x41", 5))
        << "参数错误：Base64Text 解码后不是可识别的文本（UTF-8、UTF-16、UTF-32 或 GB18030）";
    QTest::newRow("only white space") << b64(" \n\t\r\n") << "参数错误：Base64Text 不含任何字符";
    QTest::newRow("empty") << ""
                           << "参数错误：Base64Text 不含任何字符";
    // This text also breaks the limit of 200000 characters. Expecting the size message means the
    // size is checked first.
    QTest::newRow("over 4 MiB") << b64(QByteArray(4 * 1024 * 1024 + 1, 'a'))
                                << "参数错误：Base64Text 超过 4 MiB";
    QTest::newRow("exactly 200000 characters") << b64(QByteArray(200000, 'a')) << "";
    QTest::newRow("200001 characters")
        << b64(QByteArray(200001, 'a')) << "参数错误：Base64Text 的字符数超过 200000 个";
}

void ProtocolTest::uploadDecoding() {
    QFETCH(QString, base64);
    QFETCH(QString, error);
    const Result<QString> text = decodeUploadedTable(base64);
    QCOMPARE(text.error(), error);
    QCOMPARE(text.ok(), error.isEmpty());
}

void ProtocolTest::tableCharacters_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("line breaks and spaces separate")
        << QStringLiteral("一 二\r\n三\t\u3000四\u2028")
        << QStringList{"4E00", "4E8C", "4E09", "56DB"};
    QTest::newRow("repeats stay") << QStringLiteral("永永") << QStringList{"6C38", "6C38"};
    // The first character takes two QChars but yields one code of five digits; shorter codes are
    // padded to four, as in 0061.
    QTest::newRow("supplementary plane is one character")
        << QString::fromUcs4(U"\U00020000a") << QStringList{"20000", "0061"};
    QTest::newRow("BOM dropped") << QStringLiteral("\uFEFF〇") << QStringList{"3007"};
}

void ProtocolTest::tableCharacters() {
    QFETCH(QString, text);
    QStringList codes;
    // The leading colons are needed: inside the class the slot of the same name hides the free
    // function.
    for (char32_t c : ::tableCharacters(text)) codes.append(codeText(c));
    QTEST(codes, "codes");
}

void ProtocolTest::gb2312Tables() {
    const QList<char32_t> all = ::tableCharacters(wire::gb2312Hanzi(false));
    const QList<char32_t> one = ::tableCharacters(wire::gb2312Hanzi(true));
    // The whole table has 6763 characters and its first level 3755. The first and last characters
    // below pin the order as well.
    QCOMPARE(all.size(), 6763);
    QCOMPARE(one.size(), 3755);
    QCOMPARE(QString::fromUcs4(&all.first(), 1), QStringLiteral("啊"));
    QCOMPARE(QString::fromUcs4(&one.last(), 1), QStringLiteral("座"));
    QCOMPARE(QString::fromUcs4(&all.last(), 1), QStringLiteral("齄"));
    // U+FFFD is what a decoder puts in place of bytes it cannot map, so finding one would mean a
    // hole in the table.
    QVERIFY(!all.contains(0xFFFD));
    // A set as large as the list means that no character occurs twice.
    QCOMPARE(QSet<char32_t>(all.begin(), all.end()).size(), 6763);
}

// No application object is created, so code tested here must not need one.
QTEST_APPLESS_MAIN(ProtocolTest)
#include "tst_service_protocol.moc"
