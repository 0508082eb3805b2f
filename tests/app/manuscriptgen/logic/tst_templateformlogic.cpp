// The generator form's rules and both conversions, without a window: against a table of
// control values that stands in for the controls. Every case runs in the C locale and again
// in a German one, whose decimal comma must change nothing.
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <clocale>
#include <cmath>

#include "FormFields.h"
#include "NumberRules.h"
#include "PdfStreamWatch.h"
#include "TemplateConfigFile.h"
#include "TemplateFormConversion.h"
#include "TemplatePage.h"

using namespace TemplateForm;

namespace {

// The controls as plain values. An unset fixed combo reads -1, an unset check box off.
class TableForm : public FormAccess {
public:
    // Shared by text fields and combo texts: text and comboText read the same entry, so a control
    // name has one text whichever setter wrote it.
    QHash<QString, QString> texts;
    QHash<QString, qint64> indices;
    QHash<QString, int> states;
    QHash<QString, QColor> colors;
    QHash<QString, QString> labels;
    // Keeps each setLabel call in sequence, repeats included, while labels holds only the last
    // text. recordRoundTrip uses it to check the order of the refresh.
    QStringList labelOrder;

    QString text(const char* c) const override { return texts.value(c); }
    void setText(const char* c, const QString& t) override { texts[c] = t; }
    // The fallback is -1 because 0 is a real entry; an unset combo must not look like one showing
    // its first choice.
    qint64 comboIndex(const char* c) const override { return indices.value(c, -1); }
    void setComboIndex(const char* c, qint64 i) override { indices[c] = i; }
    QString comboText(const char* c) const override { return texts.value(c); }
    void setComboText(const char* c, const QString& t) override { texts[c] = t; }
    // 1 is on, 0 is off and -1 is the mixed state, as checkBoxStates feeds them.
    int checkState(const char* c) const override { return states.value(c, 0); }
    void setCheckState(const char* c, int s) override { states[c] = s; }
    // The black fallback is what emptyFormGivesPlainRecord later expects as "#000000".
    QColor color(const char* c) const override { return colors.value(c, Qt::black); }
    void setColor(const char* c, const QColor& col) override { colors[c] = col; }
    void setLabel(const char* l, const QString& t) override {
        labels[l] = t;
        labelOrder << QString::fromLatin1(l);
    }
};

// NaN compares unequal even to itself, so the rows that expect it need the first half. Infinities
// of the same sign pass through ==, and there is no tolerance for anything else.
bool sameFloat(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// A German locale, built from the system's locale sources when none is installed.
QByteArray germanLocale(QTemporaryDir& dir) {
    // setlocale both tests for a name and switches to it, so on success the process is left in
    // German and the caller has to switch back.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
        if (std::setlocale(LC_ALL, name)) return name;
    const QString target = dir.filePath(QStringLiteral("de_DE.UTF-8"));
    // localedef exits with 1 when it gave warnings but still wrote the locale, so only higher
    // codes count as failure. A negative result, when the program could not be started, passes
    // here as well and is settled by the setlocale below.
    if (QProcess::execute(QStringLiteral("localedef"), {"-i", "de_DE", "-f", "UTF-8", target}) > 1)
        return {};
    // glibc looks for locales in LOCPATH, so it has to be set before the next setlocale. It stays
    // set for the rest of the process, because init selects the same name again for each German
    // run.
    qputenv("LOCPATH", dir.path().toLocal8Bit());
    return std::setlocale(LC_ALL, "de_DE.UTF-8") ? QByteArray("de_DE.UTF-8") : QByteArray();
}

}  // namespace

// Most cases come in pairs: a _data method fills a table, and the method of the same name runs
// once per row. Qt Test multiplies those rows by the two global ones from initTestCase_data. The
// cases share nothing but the locale, which init sets anew each time.
class TestTemplateFormLogic : public QObject {
    Q_OBJECT
    QTemporaryDir m_localeDir;
    // Empty when no German locale could be found or built; the de_DE runs are then skipped, not
    // failed.
    QByteArray m_german;

private Q_SLOTS:
    void initTestCase() {
        m_german = germanLocale(m_localeDir);
        // Undoes the switch that germanLocale leaves behind when it succeeds.
        std::setlocale(LC_ALL, "C");
        if (m_german.isEmpty())
            qWarning("no German locale installed or buildable (Debian package \"locales\")");
    }
    // Global rows: each test function runs once for each of them, on top of its own rows. The 25
    // rows of numberRule thus make 50 runs.
    void initTestCase_data() {
        QTest::addColumn<bool>("german");
        QTest::newRow("C") << false;
        QTest::newRow("de_DE") << true;
    }
    // Qt Test calls this before each row of each function, so no run depends on the locale an
    // earlier one left.
    void init() {
        QFETCH_GLOBAL(bool, german);
        if (german && m_german.isEmpty()) QSKIP("no German locale on this machine");
        // setlocale returns null when it refuses a name. Without this check the run would go on in
        // the previous locale and prove nothing about the decimal comma.
        QVERIFY(std::setlocale(LC_ALL, german ? m_german.constData() : "C"));
        if (german) {
            // Proves the locale took: its own printf writes a decimal comma.
            char buf[16];
            std::snprintf(buf, sizeof buf, "%.1f", 1.5);
            QCOMPARE(QByteArray(buf), QByteArray("1,5"));
        }
    }
    // The locale belongs to the whole process, so it is put back after the last run.
    void cleanupTestCase() { std::setlocale(LC_ALL, "C"); }

    void numberRule_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("parses");
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("refusal");
        // Accepted texts also expect Refusal::None, so a value returned together with a reason
        // fails the row.
        const auto ok = [](const char* tag, const QString& t, float v) {
            QTest::newRow(tag) << t << true << v << int(Refusal::None);
        };
        // The 0 is only a filler for the value column; numberRule does not compare it when the
        // text should be refused.
        const auto no = [](const char* tag, const QString& t, Refusal r) {
            QTest::newRow(tag) << t << false << 0.f << int(r);
        };
        ok("integer", "12", 12.f);
        ok("fraction", "595.28", 595.28f);
        ok("negative", "-3", -3.f);
        ok("plus", "+7", 7.f);
        ok("exponent", "1e2", 100.f);
        ok("leading dot", ".5", 0.5f);
        // Hexadecimal is part of the rule: 0x1A is 16 + 10 = 26, and in the next row 0x1p-2 is 1 ×
        // 2^-2 = 0.25.
        ok("hex", "0x1A", 26.f);
        ok("hex float", "0x1p-2", 0.25f);
        ok("inf", "inf", INFINITY);
        ok("infinity", "-Infinity", -INFINITY);
        ok("nan", "nan", NAN);
        // 1e50 lies beyond the largest float, about 3.4e38. Typed text turns into infinity there,
        // whereas configRefusals expects a number too large for a float to be refused in a file.
        ok("overflow is inf", "1e50", INFINITY);
        no("empty", "", Refusal::Empty);
        no("leading space", " 12", Refusal::WhiteSpace);
        no("trailing space", "12 ", Refusal::WhiteSpace);
        no("tab", "1\t2", Refusal::WhiteSpace);
        no("line feed", "12\n", Refusal::WhiteSpace);
        no("unit", "12px", Refusal::Malformed);
        // The row that the German run is for: a parser that follows the locale would read 1.5
        // here. It has to be refused in both locales.
        no("decimal comma", "1,5", Refusal::Malformed);
        no("letters", "abc", Refusal::Malformed);
        no("sign only", "-", Refusal::Malformed);
        // The length is given because fromUtf16 would otherwise stop at the NUL and leave "1",
        // which parses.
        no("embedded NUL", QString::fromUtf16(u"1\u00002", 3), Refusal::Malformed);
        // Characters outside ASCII have a reason of their own, ahead of the others: the
        // non-breaking space in the next row counts as NonAscii, not as WhiteSpace.
        no("full-width digits", u"１２"_qs, Refusal::NonAscii);
        no("non-breaking space", u"12\u00A0"_qs, Refusal::NonAscii);
        no("Chinese point", u"1。5"_qs, Refusal::NonAscii);
    }
    void numberRule() {
        QFETCH(QString, text);
        QFETCH(bool, parses);
        QFETCH(float, value);
        QFETCH(int, refusal);
        const FloatParse p = parseNumber(text);
        // Must come before the dereference below: a failing QCOMPARE returns from the method, so
        // *p.value is reached only when there is a value.
        QCOMPARE(p.value.has_value(), parses);
        if (parses) QVERIFY2(sameFloat(*p.value, value), qPrintable(QString::number(*p.value)));
        QCOMPARE(int(p.refusal), refusal);
    }

    // Narrower than the number rule: "0x10" and "1e2" have forms that parseNumber takes, but are
    // refused here. A single leading plus or minus is allowed.
    void integerRule_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("parses");
        QTest::addColumn<qint64>("value");
        QTest::newRow("plain") << "3" << true << qint64(3);
        QTest::newRow("plus") << "+7" << true << qint64(7);
        QTest::newRow("minus") << "-12" << true << qint64(-12);
        // The two ends of qint64, 2^63 - 1 and -2^63, must still parse exactly.
        QTest::newRow("largest") << "9223372036854775807" << true
                                 << std::numeric_limits<qint64>::max();
        QTest::newRow("smallest") << "-9223372036854775808" << true
                                  << std::numeric_limits<qint64>::min();
        // One past the largest value is refused, neither clamped nor wrapped round to a negative
        // number.
        QTest::newRow("one too many") << "9223372036854775808" << false << qint64(0);
        // A fraction is refused even when it is zero, so "7.0" does not become 7.
        QTest::newRow("fraction") << "7.0" << false << qint64(0);
        QTest::newRow("trailing space") << "7 " << false << qint64(0);
        QTest::newRow("empty") << "" << false << qint64(0);
        QTest::newRow("two signs") << "+-7" << false << qint64(0);
        QTest::newRow("sign only") << "+" << false << qint64(0);
        QTest::newRow("hex") << "0x10" << false << qint64(0);
        QTest::newRow("exponent") << "1e2" << false << qint64(0);
        QTest::newRow("full-width") << u"７"_qs << false << qint64(0);
    }
    void integerRule() {
        QFETCH(QString, text);
        QFETCH(bool, parses);
        QFETCH(qint64, value);
        const IntegerParse p = parseInteger(text);
        QCOMPARE(p.value.has_value(), parses);
        if (parses) QCOMPARE(*p.value, value);
    }

    // The expected texts have six significant digits, as printf's %g writes them, with ".0" added
    // where only an integer would show. So 100000 gives "100000.0", while 1234567 needs a seventh
    // digit and becomes "1.23457e+06", with nothing added after an exponent.
    void numberText_data() {
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("20") << 20.f << "20.0";
        QTest::newRow("595.28") << 595.28f << "595.28";
        QTest::newRow("12.5") << 12.5f << "12.5";
        QTest::newRow("0.5") << 0.5f << "0.5";
        QTest::newRow("one third") << 1.f / 3.f << "0.333333";
        QTest::newRow("100000") << 100000.f << "100000.0";
        QTest::newRow("1234567") << 1234567.f << "1.23457e+06";
        QTest::newRow("small") << 0.0001f << "0.0001";
        // The exponent form starts below 0.0001: the row before this one is still written out in
        // full.
        QTest::newRow("tiny") << 0.00001f << "1e-05";
        QTest::newRow("zero") << 0.f << "0.0";
        QTest::newRow("negative") << -3.f << "-3.0";
        QTest::newRow("inf") << INFINITY << "inf";
        QTest::newRow("-inf") << -INFINITY << "-inf";
        QTest::newRow("nan") << NAN << "nan";
        // The sign of a NaN is dropped, although glibc's printf would write "-nan".
        QTest::newRow("negative nan") << -NAN << "nan";
    }
    void numberText() {
        QFETCH(float, value);
        QFETCH(QString, text);
        // The namespace has to be spelled out, because inside the class the plain name finds this
        // test method instead of the function under test.
        QCOMPARE(TemplateForm::numberText(value), text);
    }

    // The label is px / 72 × 2.54 with two decimals: 20 / 72 × 2.54 = 0.7056 gives "0.71". Text
    // that the number rule refuses gives a bare "0" without decimals, which tells it from a
    // computed length.
    void centimetreLabel_data() {
        QTest::addColumn<QString>("px");
        QTest::addColumn<QString>("label");
        QTest::newRow("72") << "72"
                            << "2.54";
        QTest::newRow("20") << "20"
                            << "0.71";
        QTest::newRow("36") << "36"
                            << "1.27";
        QTest::newRow("A4 width") << "595.28"
                                  << "21.00";
        QTest::newRow("negative") << "-72"
                                  << "-2.54";
        QTest::newRow("abc") << "abc"
                             << "0";
        QTest::newRow("empty") << ""
                               << "0";
        QTest::newRow("leading space") << " 72"
                                       << "0";
    }
    void centimetreLabel() {
        QFETCH(QString, px);
        QFETCH(QString, label);
        QCOMPARE(TemplateForm::centimetreLabel(px), label);
    }

    // Every control empty or unset: three codes -1, everything else at the plain defaults.
    void emptyFormGivesPlainRecord() {
        // Nothing is set, so the record is made from the fallbacks of TableForm alone. The -1 of
        // an unset combo goes through as the code and is not turned into 0, the code of the first
        // entry.
        TableForm form;
        const auto item = readForm(form);
        QCOMPARE(item->PaperSizeTag(), -1);
        QCOMPARE(item->PaperDirectionTag(), -1);
        QCOMPARE(item->TipPosTag(), -1);
        QCOMPARE(item->Title(), QString());
        QCOMPARE(item->Uid(), QString());
        QCOMPARE(item->TipFontName(), QString());
        QCOMPARE(item->FontTableTitle(), QString());
        QCOMPARE(item->MarginL(), 0.f);
        QCOMPARE(item->WriteCount(), 0);
        QCOMPARE(item->HorReflineList(), QList<float>());
        QCOMPARE(item->GlyphConfirmBoxVisible(), false);
        QCOMPARE(item->OutFrameColor(), QStringLiteral("#000000"));
        QCOMPARE(item->TemplateUrl(), QString());
    }

    // Refused text becomes a margin of 0 without any error from readForm, so " 12" and "12px" give
    // the same record as an empty field. Infinity parses and is therefore kept.
    void marginText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<float>("margin");
        QTest::newRow("12") << "12" << 12.f;
        QTest::newRow("leading space") << " 12" << 0.f;
        QTest::newRow("trailing space") << "12 " << 0.f;
        QTest::newRow("unit") << "12px" << 0.f;
        QTest::newRow("comma") << "1,5" << 0.f;
        QTest::newRow("exponent") << "1e2" << 100.f;
        QTest::newRow("negative") << "-3" << -3.f;
        QTest::newRow("inf is kept") << "inf" << INFINITY;
    }
    void marginText() {
        QFETCH(QString, text);
        QFETCH(float, margin);
        TableForm form;
        // The one control that is set; the others stay empty.
        form.texts["txtMarginL"] = text;
        QVERIFY(sameFloat(readForm(form)->MarginL(), margin));
    }

    // The integer rule seen through the form: what parseInteger refuses is read as 0.
    void writeCountText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("count");
        QTest::newRow("+7") << "+7" << qint64(7);
        QTest::newRow("7.0") << "7.0" << qint64(0);
        QTest::newRow("7 ") << "7 " << qint64(0);
        QTest::newRow("empty") << "" << qint64(0);
    }
    void writeCountText() {
        QFETCH(QString, text);
        QFETCH(qint64, count);
        TableForm form;
        form.texts["txtWriteCount"] = text;
        QCOMPARE(readForm(form)->WriteCount(), count);
    }

    // Only 1 counts as on. The mixed state is -1, which a plain test for non-zero would take for
    // true.
    void checkBoxStates_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("flag");
        QTest::newRow("on") << 1 << true;
        QTest::newRow("off") << 0 << false;
        QTest::newRow("mixed") << -1 << false;
    }
    void checkBoxStates() {
        QFETCH(int, state);
        QFETCH(bool, flag);
        TableForm form;
        // All five boxes get the same state, so this case cannot notice two of them being swapped;
        // recordRoundTrip gives them differing values.
        for (const char* box :
             {"ckbGlyphConfirmBoxVisible", "ckbCenterVisible", "ckbTianGridVisible",
              "ckbMiGridVisible", "ckbCopyRightLogoImageHidden"})
            form.states[box] = state;
        const auto item = readForm(form);
        QCOMPARE(item->GlyphConfirmBoxVisible(), flag);
        QCOMPARE(item->CenterVisible(), flag);
        QCOMPARE(item->TianGridVisible(), flag);
        QCOMPARE(item->MiGridVisible(), flag);
        QCOMPARE(item->CopyRightLogoImageHidden(), flag);
    }

    // "10", "", "-5", "abc", "20", "0" give [10, 20]; filled back, the gaps close up.
    void referenceLinesRoundTrip() {
        // Two reasons drop an entry: "" and "abc" do not parse, while "-5" and "0" parse but are
        // not above zero. The survivors keep their order.
        TableForm form;
        const QStringList texts{"10", "", "-5", "abc", "20", "0"};
        for (int i = 0; i < 6; ++i)
            form.texts[QStringLiteral("txtHorRefline%1").arg(i + 1)] = texts[i];
        const auto item = readForm(form);
        QCOMPARE(item->HorReflineList(), (QList<float>{10.f, 20.f}));

        // A fresh form, so that what is shown can only come from the record and not from the texts
        // typed above.
        TableForm back;
        writeForm(back, *item);
        QStringList shown, labels;
        for (int i = 1; i <= 6; ++i) {
            shown << back.texts.value(QStringLiteral("txtHorRefline%1").arg(i));
            labels << back.labels.value(QStringLiteral("lblHorRefline%1").arg(i));
        }
        QCOMPARE(shown, (QStringList{"10.0", "20.0", "", "", "", ""}));
        // 10 / 72 × 2.54 = 0.353 gives "0.35". The four emptied fields still get a label, the "0"
        // of text that does not parse.
        QCOMPARE(labels, (QStringList{"0.35", "0.71", "0", "0", "0", "0"}));
    }

    void longReferenceListFillsSixFields() {
        TemplateParamItem item;
        // Two more values than the form has fields. writeForm shows the first six, so reading the
        // form back loses 7 and 8: a trip through the form shortens a long list.
        item.setHorReflineList({1, 2, 3, 4, 5, 6, 7, 8});
        TableForm form;
        writeForm(form, item);
        QCOMPARE(form.texts.value("txtHorRefline6"), QStringLiteral("6.0"));
        QCOMPARE(readForm(form)->HorReflineList(), (QList<float>{1, 2, 3, 4, 5, 6}));
    }

    // Every field of a record reaches its control and comes back unchanged; the labels are
    // refreshed after the fields, in the label table's order.
    void recordRoundTrip() {
        // Nearly all values differ from one another, so that two fields exchanged in the
        // conversion would show. TianGridVisible is off between two flags that are on for the same
        // reason.
        TemplateParamItem item;
        item.setTitle(QStringLiteral("A4 米字格"));
        item.setUid(QStringLiteral("tpl-1"));
        item.setPaperSizeTag(1);
        item.setPaperDirectionTag(1);
        item.setMarginL(20);
        item.setMarginT(12.5f);
        item.setMarginR(595.28f);
        item.setMarginB(72);
        item.setPaddingX(0.1f);
        item.setPaddingY(-2.5f);
        item.setWidthOut(60);
        // Chosen, like the third in WidthInRadio, to need more than six significant digits, so
        // that the loss in the text form is covered too.
        item.setHeightOut(1234567);
        item.setWidthInRadio(1.f / 3.f);
        item.setHeightInRadio(0.75f);
        item.setTipPosTag(3);
        item.setTipFontName(QStringLiteral("Noto Sans CJK SC"));
        item.setTipSize(9);
        item.setTipOffsetX(1.25f);
        item.setTipOffsetY(-1.25f);
        item.setWriteCount(3);
        item.setGlyphConfirmBoxVisible(true);
        item.setGlyphConfirmBoxOffset(3.3f);
        item.setOutFrameColor(QStringLiteral("#FF0000"));
        item.setInFrameColor(QStringLiteral("#00FF7F"));
        item.setOutFrameWidth(1.5f);
        item.setInFrameWidth(0.5f);
        item.setCenterVisible(true);
        item.setTianGridVisible(false);
        item.setMiGridVisible(true);
        item.setHorReflineList({12.5f, 30, 47.5f});
        item.setCopyRightLogoImageHidden(true);
        item.setFontTableTitle(QStringLiteral("GB2312"));
        item.setTemplateUrl(QStringLiteral("http://127.0.0.1/t/"));

        TableForm form;
        writeForm(form, item);
        QCOMPARE(form.texts.value("txtMarginL"), QStringLiteral("20.0"));
        QCOMPARE(form.texts.value("txtMarginT"), QStringLiteral("12.5"));
        QCOMPARE(form.texts.value("txtHeightOut"), QStringLiteral("1.23457e+06"));
        QCOMPARE(form.texts.value("txtWriteCount"), QStringLiteral("3"));
        QCOMPARE(form.labels.value("lblMarginL"), QStringLiteral("0.71"));
        QCOMPARE(form.labels.value("lblMarginB"), QStringLiteral("2.54"));
        // The whole list is compared, so a label that is missing, written twice or out of place
        // fails. The two ratios and the write count have no label, since they are not lengths in
        // px.
        QCOMPARE(
            form.labelOrder,
            (QStringList{
                "lblMarginL",       "lblMarginT",      "lblMarginR",     "lblMarginB",
                "lblPaddingX",      "lblPaddingY",     "lblWidthOut",    "lblHeightOut",
                "lblTipSize",       "lblTipOffsetX",   "lblTipOffsetY",  "lblGlyphConfirmBoxOffset",
                "lblOutFrameWidth", "lblInFrameWidth", "lblHorRefline1", "lblHorRefline2",
                "lblHorRefline3",   "lblHorRefline4",  "lblHorRefline5", "lblHorRefline6"}));

        // Read from the same form that was just filled, so each value has been through its text,
        // index, state or colour.
        const auto back = readForm(form);
        // The exact comparison in the last branch works for floats because the remaining values
        // fit in six digits: 595.28f is written as "595.28", which parses to the same float. The
        // other two come back as the rounded text says, 1.23457e+06 being 1234570.
        for (const QString& key : configKeys()) {
            // Six significant digits cannot hold every float.
            if (key == QLatin1String("HeightOut"))
                QCOMPARE(back->HeightOut(), 1234570.f);
            else if (key == QLatin1String("WidthInRadio"))
                QCOMPARE(back->WidthInRadio(), 0.333333f);
            else
                QCOMPARE(back->valueForKey(key), item.valueForKey(key));
        }
        // The address was set above but does not come back: the form does not carry it, so whoever
        // needs it after an edit has to keep it apart.
        QCOMPARE(back->TemplateUrl(), QString());
    }

    // A code without an entry and a list text without an entry pass through the form.
    void unmatchedValuesPassThrough() {
        // 7 has no entry among the two paper sizes and -1 none among the tip positions. TableForm
        // stores any index, so this shows that the conversions neither clamp nor replace a code;
        // it says nothing about what a real combo box would do with one.
        TemplateParamItem item;
        item.setPaperSizeTag(7);
        item.setTipPosTag(-1);
        item.setTipFontName(QStringLiteral("没有的字体"));
        TableForm form;
        writeForm(form, item);
        const auto back = readForm(form);
        QCOMPARE(back->PaperSizeTag(), 7);
        QCOMPARE(back->TipPosTag(), -1);
        QCOMPARE(back->TipFontName(), QStringLiteral("没有的字体"));
    }

    // labelUpdate returns nothing for a control without a length label, so the result must be
    // tested before use.
    void labelUpdateOnlyForPxFields() {
        TableForm form;
        form.texts["txtMarginL"] = "72";
        // The same text as in the margin field, so that the missing update can only be due to the
        // field and not to its content.
        form.texts["txtWidthInRadio"] = "72";
        const auto update = labelUpdate(form, u"txtMarginL");
        QVERIFY(update);
        QCOMPARE(QLatin1String(update->label), QLatin1String("lblMarginL"));
        QCOMPARE(update->text, QStringLiteral("2.54"));
        QVERIFY(!labelUpdate(form, u"txtWidthInRadio"));
        QVERIFY(!labelUpdate(form, u"cmbPageSize"));
        // The same 20 labels that recordRoundTrip lists.
        QCOMPARE(labelledFields().size(), 20);
    }

    // An empty note means that there is nothing to tell the user. That holds for text that parses,
    // for a control that takes no number, and for an empty field, although parseNumber refuses the
    // empty text.
    void refusalNotes_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("note");
        QTest::newRow("number ok") << "txtMarginL"
                                   << "12"
                                   << "";
        QTest::newRow("empty") << "txtMarginL"
                               << ""
                               << "";
        QTest::newRow("unit")
            << "txtMarginL"
            << "12px" << u"无法识别“12px”：不是数值（小数点请用“.”，不要带单位）；将按 0 处理"_qs;
        QTest::newRow("space") << "txtTipSize"
                               << " 9" << u"无法识别“ 9”：含有空格或换行；将按 0 处理"_qs;
        // The field decides which rule applies: "7.0" would pass as a margin but is reported as
        // not an integer for the write count.
        QTest::newRow("integer fraction") << "txtWriteCount"
                                          << "7.0" << u"无法识别“7.0”：不是整数；将按 0 处理"_qs;
        // The end of the note depends on the field as well. A refused reference line is left out
        // and not read as 0, so the text says that the line will have no effect.
        QTest::newRow("reference line")
            << "txtHorRefline1" << u"１０"_qs
            << u"无法识别“１０”：含有全角或中文字符，请用半角数字和“.”；这条参考线不会生效"_qs;
        // Only parsing is judged here: "-5" gets no note, although readForm drops it from the
        // list.
        QTest::newRow("negative line parses") << "txtHorRefline1"
                                              << "-5"
                                              << "";
        QTest::newRow("title is no number") << "txtTemplateTitle"
                                            << "abc"
                                            << "";
    }
    void refusalNotes() {
        QFETCH(QString, control);
        QFETCH(QString, text);
        QFETCH(QString, note);
        const FormField* f = fieldForControl(control);
        // fieldForControl hands back a pointer; checking it here turns a misspelt control name in
        // a row into a failure instead of a crash on the next line.
        QVERIFY(f);
        QCOMPARE(refusalNote(*f, text), note);
    }

    // Guards against a parameter being added in one place only: the form's table and the
    // configuration keys must name the same set.
    void fieldTableCoversTheRecord() {
        QStringList keys;
        for (const FormField& f : formFields())
            if (!keys.contains(QLatin1String(f.key))) keys << QString::fromLatin1(f.key);
        QCOMPARE(keys.size(), 32);
        // Both lists are sorted as copies, so the order in which the two tables name the keys is
        // left free.
        QStringList sortedKeys = keys, sortedConfig = configKeys();
        sortedKeys.sort();
        sortedConfig.sort();
        QCOMPARE(sortedKeys, sortedConfig);
        // The order matters, because the index of an entry is the code stored in the record: 0 is
        // A4 and 1 is A3, just as paperSizes expects.
        QCOMPARE(fixedComboEntries(u"cmbPageSize"),
                 (QStringList{u"A4: 595.28px × 841.89px"_qs, u"A3: 841.89px × 1190.55px"_qs}));
        // Index 0 is portrait and 1 landscape, the directions that paperSizes uses.
        QCOMPARE(fixedComboEntries(u"cmbPageOrient"), (QStringList{u"纵向"_qs, u"横向"_qs}));
        QCOMPARE(fixedComboEntries(u"cmbTipPos"),
                 (QStringList{u"上"_qs, u"下"_qs, u"左"_qs, u"右"_qs}));
    }

    // The address is taken as plain text that has not been encoded yet. A "%" is therefore encoded
    // itself, which turns "%20" into "%2520", and a "#" becomes "%23" and stays part of the path
    // instead of starting a fragment. The marks of a query are kept.
    void pageAddress_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("loaded");
        QTest::newRow("plain") << "http://127.0.0.1:8790/templates/abc/"
                               << QByteArray("http://127.0.0.1:8790/templates/abc/");
        QTest::newRow("space") << "http://h/a b/" << QByteArray("http://h/a%20b/");
        QTest::newRow("already encoded") << "http://h/a%20b/" << QByteArray("http://h/a%2520b/");
        QTest::newRow("query kept") << "http://h/p?x=1&y=a,b;c@d:e!$'()*+~"
                                    << QByteArray("http://h/p?x=1&y=a,b;c@d:e!$'()*+~");
        QTest::newRow("fragment and brackets")
            << "http://h/p#top[1]" << QByteArray("http://h/p%23top%5B1%5D");
        QTest::newRow("Chinese") << u"http://h/模板/"_qs
                                 << QByteArray("http://h/%E6%A8%A1%E6%9D%BF/");
        QTest::newRow("empty") << "" << QByteArray();
    }
    void pageAddress() {
        QFETCH(QString, address);
        QFETCH(QByteArray, loaded);
        const QUrl url = templatePageUrl(address);
        // An empty expected value stands for an address that gives no valid URL.
        QCOMPARE(url.isValid(), !loaded.isEmpty());
        if (url.isValid()) QCOMPARE(url.toEncoded(), loaded);
    }

    // The file name is added to the page address, with a slash put in between only where the
    // address does not end in one. Encoding follows the same rule as for the page.
    void pdfAddress_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("pdf");
        QTest::newRow("link") << "http://h/t/k1/templates/abc/"
                              << QByteArray("http://h/t/k1/templates/abc/template.pdf");
        QTest::newRow("no slash") << "http://h/templates/abc"
                                  << QByteArray("http://h/templates/abc/template.pdf");
        QTest::newRow("space") << "http://h/a b/" << QByteArray("http://h/a%20b/template.pdf");
        QTest::newRow("empty") << "" << QByteArray();
    }
    void pdfAddress() {
        QFETCH(QString, address);
        QFETCH(QByteArray, pdf);
        const QUrl url = templatePdfUrl(address);
        QCOMPARE(url.isValid(), !pdf.isEmpty());
        if (url.isValid()) QCOMPARE(url.toEncoded(), pdf);
    }

    // A PDF that arrives in pieces of any size: every page object counted once, "/Pages" and
    // the like never, the first five bytes and the end mark judged wherever the cuts fall.
    void pdfStreamWatch_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("isPdf");
        QTest::addColumn<bool>("whole");
        // Three page objects in three spellings: nothing between the names, a line feed between
        // them, and ">>" directly after. "/Pages" and "/PageLabels" start with the same five
        // characters and must not be counted, so a plain search for "/Page" would give five.
        const QByteArray objects =
            "%PDF-1.4\n1 0 obj\n<< /Type /Pages /Kids [2 0 R 3 0 R 4 0 R] >>\nendobj\n"
            "2 0 obj\n<</Type/Page/Parent 1 0 R>>\nendobj\n"
            "3 0 obj\n<< /Type\n/Page\n/Parent 1 0 R >>\nendobj\n"
            "4 0 obj\n<< /Type /Page>>\nendobj\n5 0 obj\n<< /Type /PageLabels >>\nendobj\n";
        QTest::newRow("three pages") << objects + "trailer\n%%EOF\n" << 3 << true << true;
        // Without the trailer the pages are still counted, but the end is not accepted; that is
        // how a broken transfer shows.
        QTest::newRow("cut off") << objects << 3 << true << false;
        // With no byte after it, "/Page" might still grow into "/Pages", so it is not counted yet.
        QTest::newRow("marker at the very end")
            << QByteArray("%PDF-1.7 /Type /Page") << 0 << true << false;
        // The start and the end are judged separately: this text has the end mark and yet is no
        // PDF, so a complete file needs both answers.
        QTest::newRow("HTML") << QByteArray("<!DOCTYPE html><html>%%EOF") << 0 << false << true;
        // The mark counts only near the end of what was received. With 2000 bytes after it the
        // file is not whole.
        QTest::newRow("end mark long before the end")
            << "%PDF-1.5\n%%EOF\n" + QByteArray(2000, 'x') << 0 << true << false;
    }
    void pdfStreamWatch() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, pages);
        QFETCH(bool, isPdf);
        QFETCH(bool, whole);
        // Pieces of one byte cut each marker at every possible place, two and seven shift the
        // cuts, and the last size feeds everything at once. The answers must be the same for all
        // four.
        for (const qsizetype piece : {qsizetype(1), qsizetype(2), qsizetype(7), bytes.size()}) {
            PdfStreamWatch watch;
            // Tests that the answer is still unset, not that it is false: startsAsPdf returns an
            // optional, and before the first byte nothing is decided.
            QVERIFY(!watch.startsAsPdf());
            // qMin shortens the last piece, since sliced must not reach past the end of the array.
            for (qsizetype at = 0; at < bytes.size(); at += piece)
                watch.feed(QByteArrayView(bytes).sliced(at, qMin(piece, bytes.size() - at)));
            QCOMPARE(watch.pages(), pages);
            // Compared as an optional, so that an answer still unset cannot pass for "not a PDF".
            QCOMPARE(watch.startsAsPdf(), std::optional<bool>(isPdf));
            QCOMPARE(watch.endsAsPdf(), whole);
            QCOMPARE(watch.received(), bytes.size());
        }
    }

    // Sizes are in points, width first. Direction 1 swaps the two sides: A4 goes from 595.28 ×
    // 841.89 to 841.89 × 595.28.
    void paperSizes_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("direction");
        QTest::addColumn<QSizeF>("points");
        QTest::newRow("A4 portrait") << qint64(0) << qint64(0) << QSizeF(595.28, 841.89);
        QTest::newRow("A4 landscape") << qint64(0) << qint64(1) << QSizeF(841.89, 595.28);
        QTest::newRow("A3 portrait") << qint64(1) << qint64(0) << QSizeF(841.89, 1190.55);
        QTest::newRow("A3 landscape") << qint64(1) << qint64(1) << QSizeF(1190.55, 841.89);
        // A code outside the table gives no size at all, with no fallback to A4.
        QTest::newRow("unknown size") << qint64(7) << qint64(0) << QSizeF();
        QTest::newRow("unknown direction") << qint64(0) << qint64(-1) << QSizeF();
    }
    void paperSizes() {
        QFETCH(qint64, size);
        QFETCH(qint64, direction);
        QFETCH(QSizeF, points);
        // A missing size is turned into a default QSizeF, whose sides are both -1, so it cannot be
        // mistaken for any of the real sizes.
        QCOMPARE(paperSizePt(size, direction).value_or(QSizeF()), points);
    }

    // The configuration file: the service's keys and values, without the page address, and
    // back into the same record.
    void configRoundTrip() {
        TemplateParamItem item;
        item.setTitle(QStringLiteral("导出"));
        item.setMarginL(595.28f);
        // This is 2^53 + 1, the first whole number that a double cannot hold. Passing through a
        // double on the way out or back would make it end in 992.
        item.setWriteCount(9007199254740993);
        item.setMiGridVisible(true);
        item.setHorReflineList({12.5f, 30});
        // The address and the exception flag are set so that their absence from the file is proved
        // and not merely the result of empty values.
        item.setTemplateUrl(QStringLiteral("http://h/t/"));
        item.setException(true);
        const QByteArray bytes = configJson(item);
        const QJsonObject object = QJsonDocument::fromJson(bytes).object();
        QCOMPARE(object.keys().size(), 32);
        QVERIFY(!object.contains("TemplateUrl"));
        QVERIFY(!object.contains("Exception"));
        // Looks at the bytes, because the parsed number would hide how it was written: widened to
        // a double, 595.28f is 595.280029296875, and the file must show the short form.
        QVERIFY2(bytes.contains("\"MarginL\": 595.28,"), bytes.constData());
        QVERIFY(bytes.contains("\"WriteCount\": 9007199254740993"));

        const auto read = readConfigJson(bytes);
        // Has to pass before *read is used below; on failure it prints the reader's own message.
        QVERIFY2(read.ok(), qPrintable(read.error()));
        for (const QString& key : configKeys())
            QCOMPARE((*read)->valueForKey(key), item.valueForKey(key));
        QCOMPARE((*read)->TemplateUrl(), QString());
    }

    // An empty error column means that only the start of the message is checked, because the rest
    // describes the syntax error in the words of the JSON parser.
    void configRefusals_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        const QString prefix = u"所选文件不是模板参数配置："_qs;
        QTest::newRow("not JSON") << QByteArray("一二三") << "";
        QTest::newRow("array") << QByteArray("[1, 2]") << prefix + u"内容不是一个参数对象"_qs;
        // At least one known parameter is required, although a file with just a few of them is
        // accepted, as partialConfigKeepsDefaults shows.
        QTest::newRow("empty object") << QByteArray("{}") << prefix + u"没有任何模板参数"_qs;
        // "Title" is fine here; a single unknown key is enough to refuse the whole file.
        QTest::newRow("unknown key")
            << QByteArray(R"({"Title": "a", "Colour": 1})") << prefix + u"不认识的参数“Colour”"_qs;
        QTest::newRow("page address") << QByteArray("{\"TemplateUrl\": \"http:\\/\\/h\\/\"}")
                                      << prefix + u"不认识的参数“TemplateUrl”"_qs;
        // Values are not converted between types: a number in quotes, a fraction for an integer or
        // 1 for a flag is refused.
        QTest::newRow("text as number")
            << QByteArray(R"({"MarginL": "12"})") << prefix + u"参数“MarginL”的值类型不对"_qs;
        QTest::newRow("fraction as integer")
            << QByteArray(R"({"WriteCount": 1.5})") << prefix + u"参数“WriteCount”的值类型不对"_qs;
        // 1e300 is valid JSON and fits a double, but not the float that the record stores.
        QTest::newRow("float too large")
            << QByteArray(R"({"MarginL": 1e300})") << prefix + u"参数“MarginL”的值类型不对"_qs;
        QTest::newRow("list of texts") << QByteArray(R"({"HorReflineList": ["1"]})")
                                       << prefix + u"参数“HorReflineList”的值类型不对"_qs;
        QTest::newRow("number as flag") << QByteArray(R"({"MiGridVisible": 1})")
                                        << prefix + u"参数“MiGridVisible”的值类型不对"_qs;
    }
    void configRefusals() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        const auto read = readConfigJson(bytes);
        QVERIFY(!read.ok());
        if (error.isEmpty())
            QVERIFY2(read.error().startsWith(u"所选文件不是模板参数配置：JSON 格式错误"_qs),
                     qPrintable(read.error()));
        else
            QCOMPARE(read.error(), error);
    }

    // Keys that the file leaves out keep the defaults of a new record. The paper size is therefore
    // 0 here, unlike the -1 that readForm takes from an unset combo.
    void partialConfigKeepsDefaults() {
        const auto read = readConfigJson(R"({"Title": "只有标题", "MarginL": 20})");
        QVERIFY(read.ok());
        QCOMPARE((*read)->Title(), QStringLiteral("只有标题"));
        QCOMPARE((*read)->MarginL(), 20.f);
        QCOMPARE((*read)->PaperSizeTag(), 0);
        QCOMPARE((*read)->HorReflineList(), QList<float>());
    }
};

// Runs with a QCoreApplication only, so the tests need no display; this works as long as the form
// is reached through FormAccess and no widget is created.
QTEST_GUILESS_MAIN(TestTemplateFormLogic)
#include "tst_templateformlogic.moc"
