/*
 * Turns the result of drafting the glyphs into the figures and the JSON report of a build. The
 * glyphs with a drawing give a set of characters, and each coverage figure compares a list of
 * wanted characters with that set: the templates' own characters and the two GB2312 levels. The
 * report takes its numbers from the same count that the build summary uses, so the two agree for
 * one draft. Nothing here touches the disk; the report comes back as bytes for the caller to save.
 */
#include "BuildReport.h"

#include "Gb2312.h"
#include "LayoutFile.h"
#include "UfoWriter.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace font {

namespace {

// Splits the full list by the length of the level one list, so it relies on the full list starting
// with the level one characters. Both are converted to UCS-4 first, so the lengths count
// characters, not UTF-16 units.
QList<char32_t> gb2312(bool levelOne) {
    const QList<uint> all = wire::gb2312Hanzi(false).toUcs4();
    const qsizetype levelOneCount = wire::gb2312Hanzi(true).toUcs4().size();
    const QList<uint> level = levelOne ? all.mid(0, levelOneCount) : all.mid(levelOneCount);
    return QList<char32_t>(level.begin(), level.end());
}

QSet<char32_t> drawnSet(const DraftGlyphsResult& draft) {
    QSet<char32_t> drawn;
    for (const Glyph& g : drawnGlyphs(draft)) drawn.insert(g.character);
    return drawn;
}

// Rounds to the nearest multiple of unit, so that the report shows short figures: with unit
// 0.0001, 2/3 becomes 6666.67 units, then 6667, then 0.6667.
double rounded(double v, double unit) {
    return std::round(v / unit) * unit;
}

QJsonObject coverageJson(const Coverage& c) {
    return {{QStringLiteral("asked"), c.asked},
            {QStringLiteral("covered"), c.covered},
            {QStringLiteral("share"), rounded(c.share(), 0.0001)}};
}

// count and codes go by whole code points, so a character beyond the BMP counts once although it
// takes two UTF-16 units in the text.
QJsonObject charactersJson(const QList<char32_t>& characters) {
    QJsonArray codes;
    for (char32_t c : characters) codes.append(wire::codePointName(c));
    return {{QStringLiteral("count"), characters.size()},
            {QStringLiteral("characters"),
             QString::fromUcs4(characters.constData(), characters.size())},
            {QStringLiteral("codes"), codes}};
}

QList<char32_t> outliers(const DraftGlyphsResult& draft) {
    QList<char32_t> out;
    for (const CharacterResult& c : draft.characters)
        if (c.outlier && c.chosen >= 0) out.append(c.character);
    return out;
}

}  // namespace

QList<Glyph> drawnGlyphs(const DraftGlyphsResult& draft) {
    QList<Glyph> glyphs;
    for (const CharacterResult& c : draft.characters)
        if (c.chosen >= 0 && !c.glyph.contours.isEmpty()) glyphs.append(c.glyph);
    return glyphs;
}

// Repeated characters count once: asked 一, 一, 二 with 一 drawn gives 2 asked and 1 covered, a share
// of 0.5. An empty list gives 0 of 0, which share() reports as 0.
Coverage coverage(const QList<char32_t>& asked, const QSet<char32_t>& drawn) {
    Coverage c;
    QSet<char32_t> seen;
    for (char32_t ch : asked) {
        if (seen.contains(ch)) continue;
        seen.insert(ch);
        ++c.asked;
        if (drawn.contains(ch)) ++c.covered;
    }
    return c;
}

// glyphs is the size of a set, hence distinct characters. The later counts are taken from the
// draft's own lists as they stand.
BuildCounts countBuild(const DraftGlyphsResult& draft) {
    const QSet<char32_t> drawn = drawnSet(draft);
    BuildCounts n;
    n.glyphs = drawn.size();
    n.templates = coverage(draft.writing.characters, drawn);
    n.gb2312Level1 = coverage(gb2312(true), drawn);
    n.gb2312Level2 = coverage(gb2312(false), drawn);
    n.missing = draft.missing.size();
    n.blank = draft.blank.size();
    n.clipped = draft.clipped.size();
    n.doubtful = draft.doubtful.size();
    n.rejected = draft.rejected.size();
    n.outliers = outliers(draft).size();
    return n;
}

QByteArray buildReport(const DraftGlyphsResult& draft, const QString& family,
                       const QString& fontFileName, const QString& reportFolder) {
    const BuildCounts n = countBuild(draft);
    const QDir folder(reportFolder);
    QJsonArray chosen;
    for (const CharacterResult& c : draft.characters) {
        if (c.chosen < 0) continue;
        const QList<Sample> samples = draft.writing.samples.value(c.character);
        // chosen is an index into the samples of this character; one past their end has no path to
        // report, so the character is passed over.
        if (c.chosen >= samples.size()) continue;
        double score = 0;
        // The ranking is searched by sample index because its position need not be the sample's.
        // Without a matching entry the score stays 0.
        for (const RankedSample& r : c.ranking)
            if (r.sample == c.chosen) score = r.score;
        chosen.append(QJsonObject{
            {QStringLiteral("character"), QString::fromUcs4(&c.character, 1)},
            {QStringLiteral("code"), wire::codePointName(c.character)},
            {QStringLiteral("sample"), folder.relativeFilePath(samples.at(c.chosen).path())},
            {QStringLiteral("score"), rounded(score, 0.0001)},
            {QStringLiteral("overridden"), c.overridden},
        });
    }
    const QJsonObject report{
        {QStringLiteral("font"), fontFileName},
        {QStringLiteral("family"), family},
        {QStringLiteral("postScriptName"), postScriptName(family)},
        {QStringLiteral("glyphs"), n.glyphs},
        {QStringLiteral("folders"), QJsonArray::fromStringList(draft.writing.folders)},
        {QStringLiteral("coverage"),
         QJsonObject{{QStringLiteral("templates"), coverageJson(n.templates)},
                     {QStringLiteral("gb2312Level1"), coverageJson(n.gb2312Level1)},
                     {QStringLiteral("gb2312Level2"), coverageJson(n.gb2312Level2)}}},
        {QStringLiteral("missing"), charactersJson(draft.missing)},
        {QStringLiteral("blank"), charactersJson(draft.blank)},
        {QStringLiteral("clipped"), charactersJson(draft.clipped)},
        {QStringLiteral("doubtful"), charactersJson(draft.doubtful)},
        {QStringLiteral("rejected"), charactersJson(draft.rejected)},
        {QStringLiteral("outliers"), charactersJson(outliers(draft))},
        {QStringLiteral("chosen"), chosen},
    };
    return QJsonDocument(report).toJson(QJsonDocument::Indented);
}

}  // namespace font
