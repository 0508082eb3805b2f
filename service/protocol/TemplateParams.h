#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

// The 32 parameters of a template as they travel in GetTemplateItem, plus nothing else:
// TemplateUrl is the service's to fill in on the way out.
struct TemplateParams {
    QString Title;
    QString Uid;
    qint64 PaperSizeTag = 0;
    qint64 PaperDirectionTag = 0;
    float MarginL = 0, MarginT = 0, MarginR = 0, MarginB = 0;
    float PaddingX = 0, PaddingY = 0;
    float WidthOut = 0, HeightOut = 0;
    float WidthInRadio = 0, HeightInRadio = 0;
    qint64 TipPosTag = 0;
    QString TipFontName;
    float TipSize = 0, TipOffsetX = 0, TipOffsetY = 0;
    qint64 WriteCount = 0;
    bool GlyphConfirmBoxVisible = false;
    float GlyphConfirmBoxOffset = 0;
    QString OutFrameColor, InFrameColor;
    float OutFrameWidth = 0, InFrameWidth = 0;
    bool CenterVisible = false, TianGridVisible = false, MiGridVisible = false;
    QList<float> HorReflineList;
    bool CopyRightLogoImageHidden = false;
    QString FontTableTitle;

    // Reads the members by their field names. Missing members keep the defaults above; a
    // member of the wrong kind gives a refusal naming the field in *error.
    static TemplateParams fromJson(const QJsonObject& params, QString* error);
    // Every field under its own name, floats in their shortest decimal form.
    QJsonObject toJson() const;
};

// The title is drawn on every page, the reference lines in every cell.
constexpr int kMaxTitleCharacters = 200;
constexpr int kMaxReferenceLines = 50;

// Checks the values that need nothing but the record itself: codes inside their tables,
// positive cell sizes, no negative lengths, ratios in [0, 1], the write count, colours, the
// title's length and the number of reference lines.
// Returns the refusal, or an empty text when the record passes.
QString validateTemplateParams(const TemplateParams& p);

// Reads "#RGB", "#RRGGBB" or "#RRGGBBAA" (the "#" optional, any case). On success gives the
// colour as "#RRGGBB" and its opacity in [0, 1].
bool parseHexColour(const QString& text, QString* rgb, double* opacity);
