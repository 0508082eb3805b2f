#include "CutFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace font {

namespace {

const QString kManifest = QStringLiteral("manifest.json");

// The guides of the page a cell was cut from; pages are told apart by revision and number.
using PageKey = std::pair<QString, int>;

Result<manifest::Manifest> readFolder(const QString& folder) {
    const QFileInfo info(folder);
    if (!info.exists()) return Failure{QStringLiteral("文件夹不存在：%1").arg(folder)};
    if (!info.isDir()) return Failure{QStringLiteral("不是文件夹：%1").arg(folder)};
    const QDir dir(folder);
    if (dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        return Failure{QStringLiteral("文件夹是空的：%1").arg(folder)};
    if (!QFileInfo(dir.filePath(kManifest)).isFile())
        return Failure{
            QStringLiteral("%1 不是切字文件夹（里面没有 manifest.json，请选择 scribora-slice "
                           "切出的文件夹）")
                .arg(folder)};
    return manifest::readFile(dir.filePath(kManifest));
}

// A cell's file must name a file inside its folder: the manifest is outside input.
bool insideFolder(const QString& file) {
    if (file.isEmpty() || QDir::isAbsolutePath(file) || file.contains(u'\\')) return false;
    const QString clean = QDir::cleanPath(file);
    return clean == file && !clean.startsWith(QLatin1String("../")) && clean != QLatin1String("..");
}

}  // namespace

Result<Writing> readCutFolders(const QStringList& folders) {
    if (folders.isEmpty()) return Failure{QStringLiteral("没有给出切字文件夹")};
    Writing out;
    QSet<char32_t> seen;
    for (const QString& given : folders) {
        const QString folder = QDir::cleanPath(QDir(given).absolutePath());
        Result<manifest::Manifest> m = readFolder(folder);
        if (!m.ok()) return m.asFailure();
        out.folders.append(folder);
        QHash<PageKey, manifest::Guides> guides;
        for (const manifest::Page& p : m->pages) guides.insert({p.revision, p.page}, p.guides);
        for (const manifest::Cell& c : m->cells) {
            if (!insideFolder(c.file))
                return Failure{QStringLiteral("%1 已损坏（格子图片 %2 不在文件夹里）")
                                   .arg(QDir(folder).filePath(kManifest), c.file)};
            if (!seen.contains(c.character)) {
                seen.insert(c.character);
                out.characters.append(c.character);
            }
            Sample s;
            s.character = c.character;
            s.folder = folder;
            s.file = c.file;
            s.repeat = c.repeat;
            s.page = c.page;
            s.revision = c.revision;
            s.blank = c.blank;
            s.clipped = c.clipped;
            s.doubtful = c.doubtful;
            s.inner = c.inner;
            s.guides = guides.value({c.revision, c.page});
            // A cell whose image is gone (deleted by hand, a link planted in its place) is no
            // sample; its character stays asked for.
            const QFileInfo image(s.path());
            if (!image.isFile() || image.isSymLink()) continue;
            out.samples[c.character].append(s);
        }
    }
    return out;
}

}  // namespace font
