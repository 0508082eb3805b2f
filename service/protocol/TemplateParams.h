#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include "Result.h"
#include "TemplateParamKeys.h"
#include "protocol/LayoutRules.h"

// The 32 parameters of a template as they travel in GetTemplateItem, plus nothing else:
// TemplateUrl is the service's to fill in on the way out. Besides them, the layout rules the
// service makes a revision by, which never travel (see LayoutRules.h).
struct TemplateParams {
#define SCRIBORA_TEMPLATE_PARAM(name, kind) wire::TypeOf<wire::Kind::kind> name{};
    SCRIBORA_TEMPLATE_PARAMS(SCRIBORA_TEMPLATE_PARAM)
#undef SCRIBORA_TEMPLATE_PARAM
    LayoutRules layout;

    // Reads the members by their field names. Missing members keep the defaults above; a
    // member of the wrong kind gives a refusal naming the field. The layout rules stay
    // Original: a stored record's are read by storedParams.
    static Result<TemplateParams> fromJson(const QJsonObject& params);
    // Every field under its own name, floats in their shortest decimal form.
    QJsonObject toJson() const;
};

// The parameters of a stored record, with the layout rules it was made by.
Result<TemplateParams> storedParams(const QJsonObject& record);
// The record to store for p: toJson() and the layout rules.
QJsonObject storedRecord(const TemplateParams& p);

// The title is drawn on every page, the reference lines in every cell.
constexpr int kMaxTitleCharacters = 200;
constexpr int kMaxReferenceLines = 50;
// No length on any page comes near this many px (35 m).
constexpr float kMaxLengthPx = 100000;

// Checks the values that need nothing but the record itself: codes inside their tables,
// positive cell sizes, no negative lengths, ratios in [0, 1], the write count, colours, the
// title's length and the number of reference lines.
Result<void> validateTemplateParams(const TemplateParams& p);

// Reads "#RGB", "#RRGGBB" or "#RRGGBBAA" (the "#" optional, any case). On success gives the
// colour as "#RRGGBB" and its opacity in [0, 1].
bool parseHexColour(const QString& text, QString* rgb, double* opacity);
