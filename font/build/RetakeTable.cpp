/*
 * Works out which characters of a table still need writing and saves them as a new table. The run
 * checks the output path, reads the table, loads the designer's choices, lets draftGlyphs pick
 * samples from the cut folders, and subtracts what is usable from the table. Cheap refusals come
 * first because drafting is the long step. Failures from the text file helper arrive as prefixed
 * strings and are turned into plain Failure messages here.
 */
#include "RetakeTable.h"

#include "FontBuild.h"
#include "FontTools.h"
#include "TableCharacters.h"
#include "TxtFileReaderWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace font {

namespace {

QString withoutFailPrefix(QString text) {
    if (TxtFileReaderWriter::isFailure(text)) text.remove(0, QStringLiteral("fail: ").size());
    return text;
}

}  // namespace

// For a table A B A C where only B has a usable sample, the result is A C: the second A is skipped
// by seen. A negative chosen index means no sample was picked.
QList<char32_t> retakeCharacters(const QList<char32_t>& table, const DraftGlyphsResult& draft) {
    QSet<char32_t> usable;
    for (const CharacterResult& c : draft.characters)
        if (c.chosen >= 0 && !c.rejected) usable.insert(c.character);
    QList<char32_t> retake;
    QSet<char32_t> seen;
    for (char32_t c : table) {
        if (seen.contains(c)) continue;
        seen.insert(c);
        if (!usable.contains(c)) retake.append(c);
    }
    return retake;
}

Result<RetakeSummary> writeRetakeTable(const RetakeOptions& options) {
    if (options.glyphFolders.isEmpty()) return Failure{QStringLiteral("没有给出切字文件夹")};
    const QFileInfo out(options.outPath);
    if (options.outPath.isEmpty()) return Failure{QStringLiteral("没有给出输出文件的路径")};
    // exists() follows links and is false for a dangling one, so links are tested separately.
    if (out.exists() || out.isSymLink()) {
        // The separate code lets a caller tell this refusal, which force overrides, from other
        // failures.
        if (!options.force)
            return Failure{
                QStringLiteral("%1 已经存在").arg(QDir::toNativeSeparators(options.outPath)),
                kOutputExists};
        if (out.isDir())
            return Failure{QStringLiteral("%1 是一个文件夹，不会用字符表替换它")
                               .arg(QDir::toNativeSeparators(options.outPath))};
        // Refused before the long work, rather than at the save.
        if (const QString refused = TxtFileReaderWriter::checkOutputFile(options.outPath);
            !refused.isEmpty())
            return Failure{withoutFailPrefix(refused)};
    }
    const Result<QString> text = TxtFileReaderWriter::readFile(options.tablePath);
    if (!text.ok()) return Failure{withoutFailPrefix(text.error())};
    const QList<char32_t> table = wire::tableCharacters(*text);
    if (table.isEmpty())
        return Failure{QStringLiteral("字符表 %1 不含任何字符")
                           .arg(QDir::toNativeSeparators(options.tablePath))};

    Result<Choices> choices = readChoicesFor(options.choicesPath, options.glyphFolders);
    if (!choices.ok()) return choices.asFailure();
    DraftOptions draftOptions;
    draftOptions.choices = std::move(choices).value();
    draftOptions.trace = false;  // which sample, not its outline
    draftOptions.progress = options.progress;
    draftOptions.cancel = options.cancel;
    const Result<DraftGlyphsResult> draft = draftGlyphs(options.glyphFolders, draftOptions);
    if (!draft.ok()) return draft.asFailure();
    // Last look at the flag: once saving starts, the run goes through to the end.
    if (options.cancel && options.cancel->load()) return Failure{cancelledText()};

    const QList<char32_t> retake = retakeCharacters(table, *draft);
    const QSet<char32_t> asked(draft->writing.characters.begin(), draft->writing.characters.end());
    RetakeSummary summary;
    // Distinct characters are counted, matching retake, which holds none twice. Table A B A C with
    // B usable and only A and B in the templates gives table 3, retake 2, notAsked 1.
    summary.table = QSet<char32_t>(table.begin(), table.end()).size();
    summary.retake = retake.size();
    for (char32_t c : retake)
        if (!asked.contains(c)) ++summary.notAsked;
    // An empty retake list is saved as well, giving an empty table when nothing is left to write.
    if (const Result<void> saved = saveRetakeTable(options.outPath, retake); !saved.ok())
        return saved.asFailure();
    return summary;
}

// The helper returns an empty string on success and the failure text otherwise.
Result<void> saveRetakeTable(const QString& path, const QList<char32_t>& characters) {
    const QString saved = TxtFileReaderWriter::saveStringToFile(
        path, QString::fromUcs4(characters.constData(), characters.size()));
    if (!saved.isEmpty()) return Failure{withoutFailPrefix(saved)};
    return {};
}

}  // namespace font
