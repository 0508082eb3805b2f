/*
 * Moves a template record through the form's controls in both directions, driven by the field
 * table. For each field the rule picks the control operation and the conversion, and the read and
 * write switches mirror each other case by case. Numbers go through the shared number rules,
 * colours through the wire text. Reference lines differ in that several controls feed a single
 * list, so a list or an index is carried across the table walk. Centimetre labels and refusal
 * notes are worked out from the field texts with the same parsers.
 */
#include "TemplateFormConversion.h"

#include <QHash>

#include "ColourText.h"
#include "FormFields.h"
#include "NumberRules.h"

namespace TemplateForm {

namespace {

using FloatSetter = void (TemplateParamItem::*)(float);

// Colour text of a colour well: the wire rule, an invalid colour written as black and unreadable
// text read as opaque black (as ColorHex in the UI library, which this logic does not link).
QString colourText(const QColor& color) {
    const QColor c = color.isValid() ? color.toRgb() : QColor(Qt::black);
    return wire::colourText({c.red(), c.green(), c.blue(), c.alpha()});
}

QColor colourOf(const QString& text) {
    const auto rgba = wire::parseColourText(text);
    return rgba ? QColor(rgba->r, rgba->g, rgba->b, rgba->a) : QColor(0, 0, 0);
}

// Key-value access refuses values that JSON cannot carry (inf, nan); the form stores whatever
// the number rule gives, so floats go through the typed setters.
FloatSetter floatSetter(const char* key) {
    // QLatin1String only points at its characters, which is fine for these literals. A field with
    // the Number rule needs its key here: for a missing key the lookup gives nullptr, and the
    // reader then leaves the record's value as it was.
    static const QHash<QLatin1String, FloatSetter> setters{
        {QLatin1String("MarginL"), &TemplateParamItem::setMarginL},
        {QLatin1String("MarginT"), &TemplateParamItem::setMarginT},
        {QLatin1String("MarginR"), &TemplateParamItem::setMarginR},
        {QLatin1String("MarginB"), &TemplateParamItem::setMarginB},
        {QLatin1String("PaddingX"), &TemplateParamItem::setPaddingX},
        {QLatin1String("PaddingY"), &TemplateParamItem::setPaddingY},
        {QLatin1String("WidthOut"), &TemplateParamItem::setWidthOut},
        {QLatin1String("HeightOut"), &TemplateParamItem::setHeightOut},
        {QLatin1String("WidthInRadio"), &TemplateParamItem::setWidthInRadio},
        {QLatin1String("HeightInRadio"), &TemplateParamItem::setHeightInRadio},
        {QLatin1String("TipSize"), &TemplateParamItem::setTipSize},
        {QLatin1String("TipOffsetX"), &TemplateParamItem::setTipOffsetX},
        {QLatin1String("TipOffsetY"), &TemplateParamItem::setTipOffsetY},
        {QLatin1String("GlyphConfirmBoxOffset"), &TemplateParamItem::setGlyphConfirmBoxOffset},
        {QLatin1String("OutFrameWidth"), &TemplateParamItem::setOutFrameWidth},
        {QLatin1String("InFrameWidth"), &TemplateParamItem::setInFrameWidth},
    };
    return setters.value(QLatin1String(key), nullptr);
}

QString key(const FormField& f) {
    return QString::fromLatin1(f.key);
}

// Fills one field of the record. A text that its number rule refuses changes nothing, so the
// constructor's value stays. referenceLines belongs to the caller and must live through the whole
// walk, as each reference-line field adds to it.
void readField(const FormAccess& form, const FormField& f, TemplateParamItem& item,
               QList<float>& referenceLines) {
    switch (f.rule) {
        case Rule::Verbatim:
            item.setValueForKey(key(f), form.text(f.control));
            break;
        case Rule::ComboIndex:
            item.setValueForKey(key(f), form.comboIndex(f.control));
            break;
        case Rule::ComboText:
            item.setValueForKey(key(f), form.comboText(f.control));
            break;
        case Rule::Number:
            if (const FloatParse p = parseNumber(form.text(f.control)); p.value)
                if (FloatSetter set = floatSetter(f.key)) (item.*set)(*p.value);
            break;
        case Rule::Integer:
            if (const IntegerParse p = parseInteger(form.text(f.control)); p.value)
                item.setValueForKey(key(f), *p.value);
            break;
        case Rule::CheckState:
            // Mixed (-1) counts as off and is written back as 0, so a mixed state does not survive
            // a round trip.
            item.setValueForKey(key(f), form.checkState(f.control) == 1);
            break;
        case Rule::HexColor:
            item.setValueForKey(key(f), colourText(form.color(f.control)));
            break;
        case Rule::ReferenceLine:
            // Fields that add no line leave no gap: "10", "" and "30" give the list 10, 30, which
            // is written back to the first two fields. The list is stored after each accepted
            // line; with none accepted, the record keeps its initial list.
            if (const auto line = referenceLine(form.text(f.control))) {
                referenceLines.append(*line);
                item.setHorReflineList(referenceLines);
            }
            break;
    }
}

// referenceLineIndex counts only the reference-line fields met so far, so their order in the table
// decides which list entry each one shows.
void writeField(FormAccess& form, const FormField& f, const TemplateParamItem& item,
                int& referenceLineIndex) {
    switch (f.rule) {
        case Rule::Verbatim:
            form.setText(f.control, item.valueForKey(key(f)).toString());
            break;
        case Rule::ComboIndex:
            form.setComboIndex(f.control, item.valueForKey(key(f)).toLongLong());
            break;
        case Rule::ComboText:
            form.setComboText(f.control, item.valueForKey(key(f)).toString());
            break;
        case Rule::Number:
            // Six significant digits reach the control, so reading the form again can change a
            // value: 1234.567 is shown as "1234.57" and read back as that.
            form.setText(f.control, numberText(item.valueForKey(key(f)).toFloat()));
            break;
        case Rule::Integer:
            form.setText(f.control, integerText(item.valueForKey(key(f)).toLongLong()));
            break;
        case Rule::CheckState:
            form.setCheckState(f.control, item.valueForKey(key(f)).toBool() ? 1 : 0);
            break;
        case Rule::HexColor:
            form.setColor(f.control, colourOf(item.valueForKey(key(f)).toString()));
            break;
        case Rule::ReferenceLine: {
            // Entry i goes to field i + 1; fields past the list are emptied, entries past the
            // six fields are dropped.
            const QList<float> lines = item.HorReflineList();
            const int i = referenceLineIndex++;
            form.setText(f.control, i < lines.size() ? numberText(lines.at(i)) : QString());
            break;
        }
    }
}

}  // namespace

std::shared_ptr<TemplateParamItem> readForm(const FormAccess& form) {
    auto item = std::make_shared<TemplateParamItem>();
    QList<float> referenceLines;
    for (const FormField& f : formFields()) readField(form, f, *item, referenceLines);
    return item;
}

void writeForm(FormAccess& form, const TemplateParamItem& item) {
    int referenceLineIndex = 0;
    for (const FormField& f : formFields()) writeField(form, f, item, referenceLineIndex);
    // Must follow the loop above, because each label is computed from the text now in its control.
    // Taking that text and not the record's value keeps the label in step with what the field
    // shows.
    for (const FormField* f : labelledFields())
        form.setLabel(f->label, centimetreLabel(form.text(f->control)));
}

std::optional<LabelUpdate> labelUpdate(const FormAccess& form, QStringView control) {
    const FormField* f = fieldForControl(control);
    // Two cases give nothing: a control without a table field, and a field without a centimetre
    // label.
    if (!f || !f->label) return std::nullopt;
    return LabelUpdate{f->label, centimetreLabel(form.text(f->control))};
}

QString refusalNote(const FormField& field, QStringView text) {
    if (text.isEmpty()) return {};
    Refusal refusal = Refusal::None;
    // Fields with other rules keep Refusal::None and so end without a note.
    if (field.rule == Rule::Number || field.rule == Rule::ReferenceLine)
        refusal = parseNumber(text).refusal;
    else if (field.rule == Rule::Integer)
        refusal = parseInteger(text).refusal;
    QString why;
    switch (refusal) {
        case Refusal::None:
        case Refusal::Empty:
            return {};
        case Refusal::WhiteSpace:
            why = QStringLiteral("含有空格或换行");
            break;
        case Refusal::NonAscii:
            why = QStringLiteral("含有全角或中文字符，请用半角数字和“.”");
            break;
        case Refusal::Malformed:
            // One reason needs two wordings: "7.0" is a number but no integer, while "12px" is
            // neither.
            why = field.rule == Rule::Integer
                      ? QStringLiteral("不是整数")
                      : QStringLiteral("不是数值（小数点请用“.”，不要带单位）");
            break;
        case Refusal::OutOfRange:
            why = QStringLiteral("超出整数范围");
            break;
    }
    const QString effect = field.rule == Rule::ReferenceLine ? QStringLiteral("这条参考线不会生效")
                                                             : QStringLiteral("将按 0 处理");
    // The three-argument arg fills all markers in one pass, so a "%2" typed by the user is shown
    // as typed and not replaced by the reason.
    return QStringLiteral("无法识别“%1”：%2；%3").arg(text.toString(), why, effect);
}

}  // namespace TemplateForm
