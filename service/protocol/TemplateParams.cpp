/*
 * Converts template parameters between JSON and the struct, and checks their values. Both
 * directions expand the same parameter list, so a parameter added there is read and written
 * without further code here. Reading checks only the kinds of the members; validateTemplateParams
 * is a separate step for the ranges. For stored records, storedParams and storedRecord add the
 * layout rules, which plain fromJson and toJson leave out.
 */
#include "TemplateParams.h"

#include "PaperSizes.h"

#include "ColourText.h"
#include "FieldReader.h"
#include "LayoutLimits.h"
#include "WireNumbers.h"

#include <QJsonArray>
#include <cmath>

Result<TemplateParams> TemplateParams::fromJson(const QJsonObject& params) {
    TemplateParams p;
    FieldReader r(params);
// The field's name doubles as its JSON key, and its C++ type picks the FieldReader overload.
// Renaming a parameter therefore changes the wire format.
#define SCRIBORA_READ_PARAM(name, kind) r.read(#name, &p.name);
    SCRIBORA_TEMPLATE_PARAMS(SCRIBORA_READ_PARAM)
#undef SCRIBORA_READ_PARAM
    if (!r.ok()) return Failure{r.error()};
    return p;
}

namespace {

QJsonValue toJsonValue(const QString& v) {
    return v;
}
QJsonValue toJsonValue(qint64 v) {
    return v;
}
// Goes through the wire helper rather than widening to double, which would bring out digits the
// float never had: 0.1f would read 0.10000000149.
QJsonValue toJsonValue(float v) {
    return wire::floatToJson(v);
}
QJsonValue toJsonValue(bool v) {
    return v;
}
QJsonValue toJsonValue(const QList<float>& list) {
    QJsonArray array;
    for (float v : list) array.append(wire::floatToJson(v));
    return array;
}

}  // namespace

QJsonObject TemplateParams::toJson() const {
    QJsonObject o;
#define SCRIBORA_WRITE_PARAM(name, kind) o.insert(QLatin1String(#name), toJsonValue(name));
    SCRIBORA_TEMPLATE_PARAMS(SCRIBORA_WRITE_PARAM)
#undef SCRIBORA_WRITE_PARAM
    return o;
}

// On failure both outputs stay untouched. The alpha byte is scaled to the unit range: 128 gives
// 128 / 255, about 0.502.
bool parseHexColour(const QString& text, QString* rgb, double* opacity) {
    const auto colour = wire::parseColourText(text);
    if (!colour) return false;
    *rgb = wire::colourText(*colour);
    *opacity = colour->a / 255.0;
    return true;
}

namespace {

Failure field(const char* name, const QString& what) {
    return Failure{QStringLiteral("参数错误：%1 %2").arg(QLatin1String(name), what)};
}

// "必须是 0（A4）或 1（A3）"
QString paperSizeChoices() {
    QStringList choices;
    for (const wire::PaperSize& paper : wire::kPaperSizes)
        choices.append(QStringLiteral("%1（%2）").arg(paper.tag).arg(paper.name));
    // Split off so that "或" can stand before it. The paper table must have at least one entry, as
    // takeLast() needs a non-empty list.
    const QString last = choices.takeLast();
    return QStringLiteral("必须是 ") +
           (choices.isEmpty() ? last : choices.join(u'、') + QStringLiteral("或 ") + last);
}

}  // namespace

// Stops at the first problem and names that field. The order counts: the checks for NaN and
// excessive size come before the sign checks, so those can compare plainly.
Result<void> validateTemplateParams(const TemplateParams& p) {
    // size() counts UTF-16 units, which are never fewer than the characters, so the costlier UCS-4
    // conversion runs only when the cheap count is over the limit. A title of 150 characters
    // outside the BMP has 300 units but still passes.
    if (p.Title.size() > kMaxTitleCharacters &&
        QStringView(p.Title).toUcs4().size() > kMaxTitleCharacters)
        return field("Title", QStringLiteral("最多 %1 个字符").arg(kMaxTitleCharacters));
    if (!wire::paperSize(p.PaperSizeTag)) return field("PaperSizeTag", paperSizeChoices());
    if (p.PaperDirectionTag != wire::kPortrait && p.PaperDirectionTag != wire::kLandscape)
        return field("PaperDirectionTag", QStringLiteral("必须是 0（纵向）或 1（横向）"));
    if (p.TipPosTag < 0 || p.TipPosTag > 3)
        return field("TipPosTag", QStringLiteral("必须是 0（上）、1（下）、2（左）或 3（右）"));
    // Any number the client can send is read; a length must also fit on any page.
    const struct {
        const char* name;
        float value;
    } anyLength[] = {{"MarginL", p.MarginL},
                     {"MarginT", p.MarginT},
                     {"MarginR", p.MarginR},
                     {"MarginB", p.MarginB},
                     {"PaddingX", p.PaddingX},
                     {"PaddingY", p.PaddingY},
                     {"WidthOut", p.WidthOut},
                     {"HeightOut", p.HeightOut},
                     {"TipSize", p.TipSize},
                     {"TipOffsetX", p.TipOffsetX},
                     {"TipOffsetY", p.TipOffsetY},
                     {"GlyphConfirmBoxOffset", p.GlyphConfirmBoxOffset},
                     {"OutFrameWidth", p.OutFrameWidth},
                     {"InFrameWidth", p.InFrameWidth}};
    const QString outOfRange = QStringLiteral("超出范围（-%1 到 %1）").arg(qint64(kMaxLengthPx));
    // NaN needs its own test because every comparison with it is false; infinities are caught by
    // the limit.
    for (const auto& l : anyLength)
        if (std::isnan(l.value) || std::fabs(l.value) > kMaxLengthPx)
            return field(l.name, outOfRange);
    // Reference lines may be negative or lie beyond the cell; only their magnitude is limited.
    for (float y : p.HorReflineList)
        if (std::isnan(y) || std::fabs(y) > kMaxLengthPx)
            return field("HorReflineList", outOfRange);
    if (!(p.WidthOut > 0)) return field("WidthOut", QStringLiteral("必须大于 0"));
    if (!(p.HeightOut > 0)) return field("HeightOut", QStringLiteral("必须大于 0"));
    // TipOffsetX, TipOffsetY and GlyphConfirmBoxOffset are left out on purpose of this list: as
    // offsets they may be negative. Zero is accepted for each length here.
    const struct {
        const char* name;
        float value;
    } lengths[] = {{"MarginL", p.MarginL},          {"MarginT", p.MarginT},
                   {"MarginR", p.MarginR},          {"MarginB", p.MarginB},
                   {"PaddingX", p.PaddingX},        {"PaddingY", p.PaddingY},
                   {"TipSize", p.TipSize},          {"OutFrameWidth", p.OutFrameWidth},
                   {"InFrameWidth", p.InFrameWidth}};
    for (const auto& l : lengths)
        if (l.value < 0) return field(l.name, QStringLiteral("不能为负数"));
    if (p.WidthInRadio < 0 || p.WidthInRadio > 1)
        return field("WidthInRadio", QStringLiteral("必须在 0 到 1 之间"));
    if (p.HeightInRadio < 0 || p.HeightInRadio > 1)
        return field("HeightInRadio", QStringLiteral("必须在 0 到 1 之间"));
    if (p.WriteCount < 1 || p.WriteCount > wire::kMaxWriteCount)
        return field("WriteCount", QStringLiteral("必须在 1 到 %1 之间").arg(wire::kMaxWriteCount));
    // Needed only as outputs for parseHexColour; the checks use its return value alone.
    QString rgb;
    double opacity = 0;
    if (!parseHexColour(p.OutFrameColor, &rgb, &opacity))
        return field("OutFrameColor", QStringLiteral("不是有效的颜色（应为 #RRGGBB）"));
    if (!parseHexColour(p.InFrameColor, &rgb, &opacity))
        return field("InFrameColor", QStringLiteral("不是有效的颜色（应为 #RRGGBB）"));
    if (p.HorReflineList.size() > kMaxReferenceLines)
        return field("HorReflineList", QStringLiteral("最多 %1 条").arg(kMaxReferenceLines));
    return {};
}

// Does not run validateTemplateParams: a record is refused here only for members of the wrong kind
// or unreadable layout rules.
Result<TemplateParams> storedParams(const QJsonObject& record) {
    Result<TemplateParams> p = TemplateParams::fromJson(record);
    if (!p.ok()) return p;
    const Result<LayoutRules> rules = layoutRulesOf(record);
    if (!rules.ok()) return rules.asFailure();
    p->layout = *rules;
    return p;
}

// The inverse of storedParams. templateRevision hashes this record, so a change to what is written
// here also changes revision ids.
QJsonObject storedRecord(const TemplateParams& p) {
    return withLayoutRules(p.toJson(), p.layout);
}
