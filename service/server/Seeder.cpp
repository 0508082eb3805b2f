/*
 * Fills a new database with its character tables, fonts and a sample template, and moves font
 * files from disk into the database. Both jobs follow one pattern: look without a lock whether
 * there is work, take the Seeding lock, then look again, so that instances starting together do it
 * once. Seeding skips what is already there and sets its mark last, so an interrupted run can be
 * taken up again.
 */
#include "Seeder.h"

#include "Gb2312.h"
#include "ServiceContext.h"
#include "TemplateGenerator.h"
#include "layout/CharacterTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const char* const kSeededKey = "seeded";

Result<void> seedTable(ServiceContext& context, const QString& title, const QString& text) {
    const Result<TableChange> stored = context.catalogue().putTable(
        title, title + QStringLiteral(".txt"), text, tableCharacters(text).size());
    if (!stored.ok()) return Failure{stored.error()};
    return {};
}

}  // namespace

Result<void> installFont(ServiceContext& context, const QString& name, const QString& sourcePath) {
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        return Failure{QStringLiteral("无法读取字体文件：%1").arg(sourcePath)};
    return context.catalogue().addFont(name, QFileInfo(sourcePath).fileName(), source);
}

void moveFontFilesIntoDatabase(ServiceContext& context) {
    // A negative size marks a font whose file is not in the database yet. The list is read afresh
    // on each call, which is what makes the second look, under the lock, worth taking.
    const auto waiting = [&context] {
        QList<FontEntry> out;
        for (const FontEntry& font : context.catalogue().fonts())
            if (font.size < 0) out.append(font);
        return out;
    };
    // With nothing to move, the usual case after the first run, the lock is not taken at all.
    if (waiting().isEmpty()) return;
    // One instance moves them; the others find nothing left to do.
    const InstanceLock lock(context.database(), InstanceLock::Purpose::Seeding);
    for (const FontEntry& font : waiting()) {
        // A relative path is looked up in the fonts folder; an empty result is handled below like
        // a missing file.
        const QString path = QDir::isAbsolutePath(font.path)
                                 ? font.path
                                 : resolveInside(context.folder().fontsDir(), font.path);
        QFile file(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
            qWarning("scribora-service: the file of font %s is missing (%s); it is not served",
                     qPrintable(font.name), qPrintable(font.path));
            // One missing file does not stop the others. Nothing was stored for this font, so the
            // next run tries it again.
            continue;
        }
        const Result<void> stored = context.catalogue().storeFontFile(font.fileName, file);
        if (!stored.ok())
            qWarning("scribora-service: could not move the file of font %s into the database%s",
                     qPrintable(font.name),
                     qPrintable(stored.error().isEmpty() ? QString() : ": " + stored.error()));
    }
}

// Lengths are in points, 72 to the inch: 1.5 / 2.54 × 72 = 42.52. A4 is 595.28 wide, so the side
// margins leave 510.24; eight cells of 56.69 take 453.52, and the remaining 56.72 would hold a
// ninth only with no gaps at all.
TemplateParams sampleTemplateParams(const QString& tableTitle) {
    TemplateParams p;
    p.Title = QStringLiteral("示例：%1 田字格").arg(tableTitle);
    p.PaperSizeTag = 0;
    p.PaperDirectionTag = 0;
    p.MarginL = 42.52f;  // 1.5 cm
    p.MarginT = 42.52f;
    p.MarginR = 42.52f;
    p.MarginB = 56.69f;  // 2 cm, room for the footer
    p.PaddingX = 6;
    p.PaddingY = 6;
    p.WidthOut = 56.69f;  // 2 cm
    p.HeightOut = 56.69f;
    p.WidthInRadio = 0.8f;
    p.HeightInRadio = 0.8f;
    p.TipPosTag = 0;
    p.TipSize = 12;
    p.TipOffsetY = -2;  // a little air between the hint and the frame below it
    p.WriteCount = 1;
    p.GlyphConfirmBoxVisible = false;
    p.GlyphConfirmBoxOffset = 4;
    p.OutFrameColor = QStringLiteral("#000000");
    p.InFrameColor = QStringLiteral("#C0C0C0");
    p.OutFrameWidth = 1;
    p.InFrameWidth = 0.5f;
    p.TianGridVisible = true;
    p.FontTableTitle = tableTitle;
    return p;
}

Result<void> seedIfNew(ServiceContext& context) {
    if (context.database().meta(QLatin1String(kSeededKey)) == QLatin1String("1")) return {};
    // Instances that start together on a new database seed it once.
    const InstanceLock lock(context.database(), InstanceLock::Purpose::Seeding);
    // Read again under the lock: another instance may have finished the seeding while this one
    // waited for it.
    if (context.database().meta(QLatin1String(kSeededKey)) == QLatin1String("1")) return {};

    const QString all = QStringLiteral("GB2312"), levelOne = QStringLiteral("GB2312一级");
    for (const auto& [title, levelOneOnly] : {std::pair{all, false}, std::pair{levelOne, true}}) {
        // A table that exists is kept as it is, whether an earlier, interrupted run or someone
        // else put it there.
        if (context.catalogue().tableText(title)) continue;
        const Result<void> seeded = seedTable(context, title, wire::gb2312Hanzi(levelOneOnly));
        if (!seeded.ok()) return seeded;
    }

    QString fontDir = qEnvironmentVariable("SCRIBORA_SERVICE_FONT_DIR");
    if (fontDir.isEmpty()) fontDir = QStringLiteral("/usr/share/fonts/opentype/noto");
    const struct {
        const char* file;
        const char* name;
    } notoFonts[] = {{"NotoSansCJK-Regular.ttc", "Noto Sans CJK SC"},
                     {"NotoSerifCJK-Regular.ttc", "Noto Serif CJK SC"}};
    // Fonts are optional: a missing file is passed over and a failed install only logged. The mark
    // is still set at the end, so a font added to the system later is not picked up by another
    // start.
    for (const auto& font : notoFonts) {
        const QString path = fontDir + u'/' + QLatin1String(font.file);
        if (!QFileInfo(path).isFile() || context.catalogue().fontByName(QLatin1String(font.name)))
            continue;
        const Result<void> installed = installFont(context, QLatin1String(font.name), path);
        if (!installed.ok()) qWarning("scribora-service: %s", qPrintable(installed.error()));
    }

    // This comes after the tables because the sample is made from the level-one table. Unlike a
    // font, a sample that fails stops the seeding.
    if (context.templates().list().isEmpty()) {
        TemplateGenerator generator(context);
        const Result<StoredTemplate> sample =
            generator.generate(sampleTemplateParams(levelOne), {});
        if (!sample.ok()) return Failure{sample.error()};
    }
    // Database::run has logged the statement that failed; there is no further reason to give.
    if (!context.database().setMeta(QLatin1String(kSeededKey), QStringLiteral("1")))
        return Failure{QString()};
    return {};
}
