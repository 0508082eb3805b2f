#include "TemplateParams.h"

#include "FieldReader.h"

#include <QJsonArray>

TemplateParams TemplateParams::fromJson(const QJsonObject& params, QString* error) {
    TemplateParams p;
    FieldReader r(params);
    r.text("Title", &p.Title);
    r.text("Uid", &p.Uid);
    r.integer("PaperSizeTag", &p.PaperSizeTag);
    r.integer("PaperDirectionTag", &p.PaperDirectionTag);
    r.real("MarginL", &p.MarginL);
    r.real("MarginT", &p.MarginT);
    r.real("MarginR", &p.MarginR);
    r.real("MarginB", &p.MarginB);
    r.real("PaddingX", &p.PaddingX);
    r.real("PaddingY", &p.PaddingY);
    r.real("WidthOut", &p.WidthOut);
    r.real("HeightOut", &p.HeightOut);
    r.real("WidthInRadio", &p.WidthInRadio);
    r.real("HeightInRadio", &p.HeightInRadio);
    r.integer("TipPosTag", &p.TipPosTag);
    r.text("TipFontName", &p.TipFontName);
    r.real("TipSize", &p.TipSize);
    r.real("TipOffsetX", &p.TipOffsetX);
    r.real("TipOffsetY", &p.TipOffsetY);
    r.integer("WriteCount", &p.WriteCount);
    r.boolean("GlyphConfirmBoxVisible", &p.GlyphConfirmBoxVisible);
    r.real("GlyphConfirmBoxOffset", &p.GlyphConfirmBoxOffset);
    r.text("OutFrameColor", &p.OutFrameColor);
    r.text("InFrameColor", &p.InFrameColor);
    r.real("OutFrameWidth", &p.OutFrameWidth);
    r.real("InFrameWidth", &p.InFrameWidth);
    r.boolean("CenterVisible", &p.CenterVisible);
    r.boolean("TianGridVisible", &p.TianGridVisible);
    r.boolean("MiGridVisible", &p.MiGridVisible);
    r.realList("HorReflineList", &p.HorReflineList);
    r.boolean("CopyRightLogoImageHidden", &p.CopyRightLogoImageHidden);
    r.text("FontTableTitle", &p.FontTableTitle);
    *error = r.error();
    return p;
}

QJsonObject TemplateParams::toJson() const {
    QJsonObject o;
    auto real = [&o](const char* name, float v) {
        o.insert(QLatin1String(name), shortestDouble(v));
    };
    o.insert(QLatin1String("Title"), Title);
    o.insert(QLatin1String("Uid"), Uid);
    o.insert(QLatin1String("PaperSizeTag"), PaperSizeTag);
    o.insert(QLatin1String("PaperDirectionTag"), PaperDirectionTag);
    real("MarginL", MarginL);
    real("MarginT", MarginT);
    real("MarginR", MarginR);
    real("MarginB", MarginB);
    real("PaddingX", PaddingX);
    real("PaddingY", PaddingY);
    real("WidthOut", WidthOut);
    real("HeightOut", HeightOut);
    real("WidthInRadio", WidthInRadio);
    real("HeightInRadio", HeightInRadio);
    o.insert(QLatin1String("TipPosTag"), TipPosTag);
    o.insert(QLatin1String("TipFontName"), TipFontName);
    real("TipSize", TipSize);
    real("TipOffsetX", TipOffsetX);
    real("TipOffsetY", TipOffsetY);
    o.insert(QLatin1String("WriteCount"), WriteCount);
    o.insert(QLatin1String("GlyphConfirmBoxVisible"), GlyphConfirmBoxVisible);
    real("GlyphConfirmBoxOffset", GlyphConfirmBoxOffset);
    o.insert(QLatin1String("OutFrameColor"), OutFrameColor);
    o.insert(QLatin1String("InFrameColor"), InFrameColor);
    real("OutFrameWidth", OutFrameWidth);
    real("InFrameWidth", InFrameWidth);
    o.insert(QLatin1String("CenterVisible"), CenterVisible);
    o.insert(QLatin1String("TianGridVisible"), TianGridVisible);
    o.insert(QLatin1String("MiGridVisible"), MiGridVisible);
    QJsonArray lines;
    for (float y : HorReflineList) lines.append(shortestDouble(y));
    o.insert(QLatin1String("HorReflineList"), lines);
    o.insert(QLatin1String("CopyRightLogoImageHidden"), CopyRightLogoImageHidden);
    o.insert(QLatin1String("FontTableTitle"), FontTableTitle);
    return o;
}

bool parseHexColour(const QString& text, QString* rgb, double* opacity) {
    QString s = text.trimmed();
    if (s.startsWith(QLatin1Char('#'))) s.remove(0, 1);
    if (s.size() != 3 && s.size() != 6 && s.size() != 8) return false;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!hex) return false;
    }
    if (s.size() == 3) s = QString(s[0]) + s[0] + s[1] + s[1] + s[2] + s[2];
    *rgb = QLatin1Char('#') + s.left(6).toUpper();
    *opacity = s.size() == 8 ? s.mid(6, 2).toInt(nullptr, 16) / 255.0 : 1.0;
    return true;
}

namespace {

QString field(const char* name, const QString& what) {
    return QStringLiteral("参数错误：%1 %2").arg(QLatin1String(name), what);
}

}  // namespace

QString validateTemplateParams(const TemplateParams& p) {
    if (p.Title.size() > kMaxTitleCharacters &&
        QStringView(p.Title).toUcs4().size() > kMaxTitleCharacters)
        return field("Title", QStringLiteral("最多 %1 个字符").arg(kMaxTitleCharacters));
    if (p.PaperSizeTag != 0 && p.PaperSizeTag != 1)
        return field("PaperSizeTag", QStringLiteral("必须是 0（A4）或 1（A3）"));
    if (p.PaperDirectionTag != 0 && p.PaperDirectionTag != 1)
        return field("PaperDirectionTag", QStringLiteral("必须是 0（纵向）或 1（横向）"));
    if (p.TipPosTag < 0 || p.TipPosTag > 3)
        return field("TipPosTag", QStringLiteral("必须是 0（上）、1（下）、2（左）或 3（右）"));
    if (!(p.WidthOut > 0)) return field("WidthOut", QStringLiteral("必须大于 0"));
    if (!(p.HeightOut > 0)) return field("HeightOut", QStringLiteral("必须大于 0"));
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
    if (p.WriteCount < 1 || p.WriteCount > 100)
        return field("WriteCount", QStringLiteral("必须在 1 到 100 之间"));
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
