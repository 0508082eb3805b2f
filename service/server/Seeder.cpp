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

bool seedTable(ServiceContext& context, const QString& title, const QString& text, QString* error) {
    bool replaced = false;
    return context.catalogue().putTable(title, title + QStringLiteral(".txt"), text,
                                        tableCharacters(text).size(), &replaced, error);
}

}  // namespace

bool installFont(ServiceContext& context, const QString& name, const QString& sourcePath,
                 QString* error) {
    const QFileInfo source(sourcePath);
    const QString fileName = source.fileName();
    if (context.catalogue().fontByName(name)) {
        *error = QStringLiteral("字体“%1”已存在").arg(name);
        return false;
    }
    if (context.catalogue().fontByFileName(fileName)) {
        *error = QStringLiteral("字体文件名“%1”已被使用").arg(fileName);
        return false;
    }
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
            *error = QStringLiteral("无法复制字体文件到 %1").arg(target);
            return false;
        }
    }
    if (!context.catalogue().addFont(FontEntry{name, fileName, fileName}, error)) {
        if (!inPlace) QFile::remove(target);
        return false;
    }
    return true;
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

bool seedIfNew(ServiceContext& context, QString* error) {
    if (context.database().meta(QLatin1String(kSeededKey)) == QLatin1String("1")) return true;

    const QString all = QStringLiteral("GB2312"), levelOne = QStringLiteral("GB2312一级");
    if (!context.catalogue().tableText(all) && !seedTable(context, all, gb2312Hanzi(false), error))
        return false;
    if (!context.catalogue().tableText(levelOne) &&
        !seedTable(context, levelOne, gb2312Hanzi(true), error))
        return false;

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
        QString fontError;
        if (!installFont(context, QLatin1String(font.name), path, &fontError))
            qWarning("scribora-service: %s", qPrintable(fontError));
    }

    if (context.templates().list().isEmpty()) {
        TemplateGenerator generator(context);
        if (!generator.generate(sampleTemplateParams(levelOne), error)) return false;
    }
    return context.database().setMeta(QLatin1String(kSeededKey), QStringLiteral("1"));
}
