#pragma once

#include <QLatin1StringView>
#include <QStringList>
#include <array>

#include "WireKind.h"

// Every parameter of a handwriting template, in record order, as X(key, kind). The key is
// the JSON member name and the record field's name alike. The client sends exactly these in
// GetTemplateItem, the service reads exactly these; TemplateUrl is not among them, since only
// the service writes it.
#define SCRIBORA_TEMPLATE_PARAMS(X)   \
    X(Title, Text)                    \
    X(Uid, Text)                      \
    X(PaperSizeTag, Integer)          \
    X(PaperDirectionTag, Integer)     \
    X(MarginL, Float)                 \
    X(MarginT, Float)                 \
    X(MarginR, Float)                 \
    X(MarginB, Float)                 \
    X(PaddingX, Float)                \
    X(PaddingY, Float)                \
    X(WidthOut, Float)                \
    X(HeightOut, Float)               \
    X(WidthInRadio, Float)            \
    X(HeightInRadio, Float)           \
    X(TipPosTag, Integer)             \
    X(TipFontName, Text)              \
    X(TipSize, Float)                 \
    X(TipOffsetX, Float)              \
    X(TipOffsetY, Float)              \
    X(WriteCount, Integer)            \
    X(GlyphConfirmBoxVisible, Bool)   \
    X(GlyphConfirmBoxOffset, Float)   \
    X(OutFrameColor, Text)            \
    X(InFrameColor, Text)             \
    X(OutFrameWidth, Float)           \
    X(InFrameWidth, Float)            \
    X(CenterVisible, Bool)            \
    X(TianGridVisible, Bool)          \
    X(MiGridVisible, Bool)            \
    X(HorReflineList, FloatList)      \
    X(CopyRightLogoImageHidden, Bool) \
    X(FontTableTitle, Text)

namespace wire {

struct Key {
    QLatin1StringView name;
    Kind kind;
};

#define SCRIBORA_WIRE_KEY(name, kind) Key{QLatin1StringView(#name), Kind::kind},
inline constexpr std::array kTemplateParamKeys{SCRIBORA_TEMPLATE_PARAMS(SCRIBORA_WIRE_KEY)};
#undef SCRIBORA_WIRE_KEY

inline constexpr QLatin1StringView kTemplateUrlKey{"TemplateUrl"};

// The keys' names, in order.
inline QStringList templateParamKeyNames() {
    QStringList names;
    names.reserve(qsizetype(kTemplateParamKeys.size()));
    for (const Key& key : kTemplateParamKeys) names.append(key.name);
    return names;
}

}  // namespace wire
