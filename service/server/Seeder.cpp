#include "Seeder.h"

#include "ServiceContext.h"
#include "TemplateGenerator.h"
#include "layout/CharacterTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include <unistd.h>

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
    const QFileInfo source(sourcePath);
    const QString fileName = source.fileName();
    if (context.catalogue().fontByName(name))
        return Failure{QStringLiteral("字体“%1”已存在").arg(name)};
    if (context.catalogue().fontByFileName(fileName))
        return Failure{QStringLiteral("字体文件名“%1”已被使用").arg(fileName)};
    const QString target = context.folder().fontsDir() + u'/' + fileName;
    // A file already in fonts/ is registered where it lies: replacing it would delete it.
    const bool inPlace = source.canonicalFilePath() == QFileInfo(target).canonicalFilePath();
    if (!inPlace) {
        // Linked or copied under a temporary name first, so a failed copy leaves no half file
        // under the real one.
        const QString partial = target + QStringLiteral(".part-") + QString::number(::getpid());
        QFile::remove(partial);
        const QByteArray from = QFile::encodeName(source.absoluteFilePath());
        const QByteArray temporary = QFile::encodeName(partial);
        const QByteArray to = QFile::encodeName(target);
        if ((::link(from.constData(), temporary.constData()) != 0 &&
             !QFile::copy(sourcePath, partial)) ||
            ::rename(temporary.constData(), to.constData()) != 0) {
            QFile::remove(partial);
            return Failure{QStringLiteral("无法复制字体文件到 %1").arg(target)};
        }
    }
    const Result<void> added = context.catalogue().addFont(FontEntry{name, fileName, fileName});
    if (!added.ok() && !inPlace) QFile::remove(target);
    return added;
}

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
    if (context.database().meta(QLatin1String(kSeededKey)) == QLatin1String("1")) return {};

    const QString all = QStringLiteral("GB2312"), levelOne = QStringLiteral("GB2312一级");
    for (const auto& [title, levelOneOnly] : {std::pair{all, false}, std::pair{levelOne, true}}) {
        if (context.catalogue().tableText(title)) continue;
        const Result<void> seeded = seedTable(context, title, gb2312Hanzi(levelOneOnly));
        if (!seeded.ok()) return seeded;
    }

    QString fontDir = qEnvironmentVariable("SCRIBORA_SERVICE_FONT_DIR");
    if (fontDir.isEmpty()) fontDir = QStringLiteral("/usr/share/fonts/opentype/noto");
    const struct {
        const char* file;
        const char* name;
    } notoFonts[] = {{"NotoSansCJK-Regular.ttc", "Noto Sans CJK SC"},
                     {"NotoSerifCJK-Regular.ttc", "Noto Serif CJK SC"}};
    for (const auto& font : notoFonts) {
        const QString path = fontDir + u'/' + QLatin1String(font.file);
        if (!QFileInfo(path).isFile() || context.catalogue().fontByName(QLatin1String(font.name)))
            continue;
        const Result<void> installed = installFont(context, QLatin1String(font.name), path);
        if (!installed.ok()) qWarning("scribora-service: %s", qPrintable(installed.error()));
    }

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
