/*
 * Checks that records built from an empty JSON object expose exactly the keys, order and value
 * types that the wire field macros list. The macros are expanded into one table per record, and
 * the test runs once for each table. It compares the keys first, then the types of the default
 * values, and finally writes a sample to every field before reading them all back.
 */
#include <QTest>
#include <functional>
#include <memory>

#include "RecordKeys.h"
#include "TemplateFontItem.h"
#include "TemplateFontTableItem.h"
#include "TemplateParamItem.h"
#include "TemplateParamKeys.h"
#include "UserItem.h"

namespace {

struct Field {
    QString name;
    wire::Kind kind;
};
using Fields = QList<Field>;

// Turns one macro entry into a table row: (Title, Text) becomes Field{"Title", wire::Kind::Text}.
// The trailing comma lets the rows follow one another inside the braces.
#define FIELD_ROW(name, kind) Field{QStringLiteral(#name), wire::Kind::kind},
const Fields kBase{SCRIBORA_BASE_FIELDS(FIELD_ROW)};

// Each record and the fields the wire lists give it, in keys() order.
struct Record {
    const char* name;
    std::function<std::unique_ptr<BaseDataEntity>()> make;
    Fields fields;
};

// The empty object names no field, so the record keeps its defaults and must still report a value
// of the right type for each key.
template <class T>
std::unique_ptr<BaseDataEntity> fromEmptyObject() {
    return std::make_unique<T>(JSON::parse("{}"));
}

// Base fields come first because keys() is compared in order. The template URL is not part of the
// parameter macro, so it is appended by hand as the last key.
const Record kRecords[] = {
    {"UserItem", fromEmptyObject<UserItem>, kBase + Fields{SCRIBORA_USER_FIELDS(FIELD_ROW)}},
    {"TemplateFontItem", fromEmptyObject<TemplateFontItem>,
     kBase + Fields{SCRIBORA_FONT_FIELDS(FIELD_ROW)}},
    {"TemplateFontTableItem", fromEmptyObject<TemplateFontTableItem>,
     kBase + Fields{SCRIBORA_FONT_TABLE_FIELDS(FIELD_ROW)}},
    {"TemplateParamItem", fromEmptyObject<TemplateParamItem>,
     kBase + Fields{SCRIBORA_TEMPLATE_PARAMS(FIELD_ROW)} +
         Fields{{wire::kTemplateUrlKey, wire::Kind::Text}}},
};
#undef FIELD_ROW

// The expected type comes from wire::TypeOf, so a change to that mapping changes the expectation
// with it.
QMetaType metaTypeOf(wire::Kind kind) {
    using wire::Kind;
    switch (kind) {
        case Kind::Text:
            return QMetaType::fromType<wire::TypeOf<Kind::Text>>();
        case Kind::Integer:
            return QMetaType::fromType<wire::TypeOf<Kind::Integer>>();
        case Kind::Float:
            return QMetaType::fromType<wire::TypeOf<Kind::Float>>();
        case Kind::Bool:
            return QMetaType::fromType<wire::TypeOf<Kind::Bool>>();
        case Kind::TextList:
            return QMetaType::fromType<wire::TypeOf<Kind::TextList>>();
        case Kind::FloatList:
            return QMetaType::fromType<wire::TypeOf<Kind::FloatList>>();
    }
    return {};
}

// A value of the kind that differs from every default and, by the field's index, from the
// other fields of its kind, so two keys sharing one member show. Integers lie beyond 2^53,
// where a detour through double would lose them.
QVariant sample(wire::Kind kind, int index) {
    using wire::Kind;
    switch (kind) {
        case Kind::Text:
            return QStringLiteral("值%1").arg(index);
        case Kind::Integer:
            // Index 0 gives 2^53 + 1, which a double would round to 9007199254740992.
            return QVariant::fromValue(qint64(9007199254740993LL) + index);
        case Kind::Float:
            return QVariant::fromValue(0.1f + float(index));
        case Kind::Bool:
            return true;
        case Kind::TextList:
            return QStringList{QStringLiteral("甲"), QString::number(index)};
        case Kind::FloatList:
            return QVariant::fromValue(QList<float>{-0.5f, float(index)});
    }
    return {};
}

}  // namespace

// Every record holds exactly the fields its wire lists name, in their order, each of its kind.
class TestRecordFields : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fieldsFollowTheWireLists_data();
    void fieldsFollowTheWireLists();
};

void TestRecordFields::fieldsFollowTheWireLists_data() {
    QTest::addColumn<int>("record");
    for (int i = 0; i < int(std::size(kRecords)); ++i) QTest::newRow(kRecords[i].name) << i;
}

void TestRecordFields::fieldsFollowTheWireLists() {
    QFETCH(int, record);
    const Record& r = kRecords[record];
    const std::unique_ptr<BaseDataEntity> entity = r.make();

    QStringList names;
    for (const Field& f : r.fields) names.append(f.name);
    // Comparing whole lists catches a missing, an extra and a misplaced key alike.
    QCOMPARE(entity->keys(), names);

    for (const Field& f : r.fields)
        QVERIFY2(entity->valueForKey(f.name).metaType() == metaTypeOf(f.kind), qPrintable(f.name));
    // All fields are written before any is read. If keys 3 and 5 shared a text member, the write
    // for 5 would replace the value of 3, and reading 3 back would fail.
    for (int i = 0; i < r.fields.size(); ++i)
        QVERIFY2(entity->setValueForKey(r.fields[i].name, sample(r.fields[i].kind, i)),
                 qPrintable(r.fields[i].name));
    for (int i = 0; i < r.fields.size(); ++i) {
        const QVariant back = entity->valueForKey(r.fields[i].name);
        // The type is checked again because a setter could store the value in another type that
        // still compares equal.
        QCOMPARE(back.metaType(), metaTypeOf(r.fields[i].kind));
        QCOMPARE(back, sample(r.fields[i].kind, i));
    }
}

QTEST_GUILESS_MAIN(TestRecordFields)
#include "tst_recordfields.moc"
