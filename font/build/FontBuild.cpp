/*
 * Checks the wishes for a build, drafts the glyphs and makes the font with its companion files.
 * Cheap refusals come first, then the drafting, then a chain in which each step feeds the next:
 * the UFO is compiled to a font, the font is sanitized, and the specimen is made from that font.
 * The results are built in temporary folders and moved to their final paths by renaming after the
 * last step has succeeded. A cancel flag, shared with the drafting and the external programs, is
 * looked at between the steps.
 */
#include "FontBuild.h"

#include "ProofSheets.h"
#include "SystemErrorText.h"
#include "UfoWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace font {

namespace {

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// exists() follows links and is false for one whose target is gone, so links are asked for
// separately: such a link still occupies the name.
bool standsThere(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// A device, pipe or socket, which the rename into place would swap for a plain file. A link
// is replaced itself, never what it names.
bool isSpecialFile(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode) &&
           !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode);
}

// A result file: refused when it exists without force, or when it is a folder.
Result<void> checkFileOutput(const QString& path, bool force) {
    if (!standsThere(path)) return {};
    // Comes before the tests of what stands there, so without force even a folder gives
    // kOutputExists. The tests below therefore apply to forced builds.
    if (!force) return Failure{QStringLiteral("%1 已经存在").arg(native(path)), kOutputExists};
    // isDir() follows links, so a link to a folder is exempted here: the rename replaces the link
    // and leaves the folder alone.
    if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
        return Failure{QStringLiteral("%1 是一个文件夹，不会用字体文件替换它").arg(native(path))};
    if (isSpecialFile(path))
        return Failure{QStringLiteral("%1 不是普通文件（是设备、管道或套接字），不会替换它")
                           .arg(native(path))};
    return {};
}

// The kept UFO: with force only an earlier UFO folder is replaced, never any other folder.
Result<void> checkUfoOutput(const QString& path, bool force) {
    const QFileInfo info(path);
    // The parent must exist because the temporary folder for the UFO is created in it.
    if (!QFileInfo(info.absolutePath()).isDir())
        return Failure{QStringLiteral("文件夹 %1 不存在").arg(native(info.absolutePath()))};
    if (!standsThere(path)) return {};
    if (!force) return Failure{QStringLiteral("%1 已经存在").arg(native(path)), kOutputExists};
    // metainfo.plist, which a UFO has at its top level, is the sign that the folder may be
    // replaced. A link is refused even if it leads to a UFO.
    if (info.isSymLink() || !info.isDir() ||
        !QFileInfo::exists(path + QStringLiteral("/metainfo.plist")))
        return Failure{
            QStringLiteral("%1 已经存在，但不是 UFO 文件夹，不会替换它").arg(native(path))};
    return {};
}

// Renames within one file system: the result appears whole or not at all. Without replace, a
// file that appeared meanwhile is not overwritten.
Result<void> moveInto(const QString& from, const QString& to, bool replace) {
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    int done = ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(),
                           replace ? 0 : RENAME_NOREPLACE);
    // A file system without the flag: the check before the rename has to do.
    if (done != 0 && errno == EINVAL && !replace) {
        if (standsThere(to))
            return Failure{QStringLiteral("%1 已经存在").arg(native(to)), kOutputExists};
        // Plain rename() replaces an existing file without asking, hence the look at the target
        // just before it.
        done = ::rename(source.constData(), target.constData());
    }
    if (done != 0) {
        // Kept at once, since the calls that build the message may change errno.
        const int error = errno;
        if (error == EEXIST)
            return Failure{QStringLiteral("%1 已经存在").arg(native(to)), kOutputExists};
        return Failure{QStringLiteral("无法把结果放到 %1：%2")
                           .arg(native(to), SystemErrorText::fromErrno(error))};
    }
    return {};
}

// An earlier UFO goes into the temporary folder first (a folder cannot be renamed over a full
// one), and back if the new one cannot take its place.
Result<void> placeUfo(const QString& from, const QString& to, const QString& aside) {
    // If the old UFO cannot be moved aside, nothing has changed yet and that failure is returned.
    // Otherwise it waits in aside, inside the caller's temporary folder, and is deleted with that
    // folder.
    const bool replacing = standsThere(to);
    if (replacing)
        if (const Result<void> moved = moveInto(to, aside, false); !moved.ok()) return moved;
    // The name is free by now, so no replacing is asked for: whatever turned up there between the
    // two renames makes this one fail instead of being overwritten.
    const Result<void> placed = moveInto(from, to, false);
    if (!placed.ok() && replacing) (void)moveInto(aside, to, false);
    return placed;
}

// QSaveFile writes to a temporary file and puts it in place at commit(). A short write ends the
// condition before commit(), so a truncated file does not appear under path.
Result<void> saveFile(const QString& path, const QByteArray& bytes) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        return Failure{
            QStringLiteral("无法写入 %1：%2").arg(native(path), SystemErrorText::fromFile(f))};
    return {};
}

// Joins the cancel check and the progress message that stand between two steps. It keeps a
// reference, so the options must outlive it.
class Steps {
public:
    explicit Steps(const BuildOptions& options) : m_options(options) {}
    // Says what comes next; false when the build is to stop.
    bool next(const QString& stage) {
        // Cancel is looked at first, so a cancelled build does not announce a stage it will not
        // begin.
        if (m_options.cancel && m_options.cancel->load()) return false;
        if (m_options.progress) m_options.progress(Progress{stage, 0, 0});
        return true;
    }

private:
    const BuildOptions& m_options;
};

}  // namespace

// The name does not depend on the font's, so two fonts in one folder share a report path: building
// the second one needs force.
QString reportPathFor(const QString& fontPath) {
    const QFileInfo font(fontPath);
    return font.dir().filePath(QStringLiteral("report.json"));
}

// completeBaseName() cuts at the last dot only: "My.Font.otf" gives "My.Font.specimen.pdf".
QString specimenPathFor(const QString& fontPath) {
    const QFileInfo font(fontPath);
    return font.dir().filePath(font.completeBaseName() + QStringLiteral(".specimen.pdf"));
}

Result<FontTools> checkBuild(const BuildOptions& options) {
    if (const Result<QString> family = checkFamilyName(options.family); !family.ok())
        return family.asFailure();
    if (options.fontPath.isEmpty()) return Failure{QStringLiteral("没有给出字体文件的路径")};
    const QFileInfo font(options.fontPath);
    // The suffix is what follows the last dot, in any case, so "Name.OTF" passes. A bare ".otf"
    // has the right suffix but an empty base name and is refused.
    if (font.suffix().compare(QLatin1String("otf"), Qt::CaseInsensitive) != 0 ||
        font.completeBaseName().isEmpty())
        return Failure{
            QStringLiteral("字体文件名要以 .otf 结尾：%1").arg(native(options.fontPath))};
    if (!QFileInfo(font.absolutePath()).isDir())
        return Failure{QStringLiteral("文件夹 %1 不存在").arg(native(font.absolutePath()))};
    // The report and the specimen are checked like the font itself, so that an occupied name shows
    // up now and not after the long work.
    for (const QString& path :
         {options.fontPath, reportPathFor(options.fontPath), specimenPathFor(options.fontPath)})
        if (const Result<void> free = checkFileOutput(path, options.force); !free.ok())
            return free.asFailure();
    if (!options.ufoPath.isEmpty())
        if (const Result<void> free = checkUfoOutput(options.ufoPath, options.force); !free.ok())
            return free.asFailure();
    return findFontTools();
}

Result<BuildSummary> writeFont(const DraftGlyphsResult& draft, const FontTools& tools,
                               const BuildOptions& options) {
    const Result<QString> family = checkFamilyName(options.family);
    if (!family.ok()) return family.asFailure();
    const QList<Glyph> glyphs = drawnGlyphs(draft);
    if (glyphs.isEmpty()) return Failure{QStringLiteral("没有一个字有可用的写样，做不出字体")};

    // Temporary folders beside the results, so that they are renamed into place.
    const QFileInfo font(options.fontPath);
    // Deleted with all its contents when this function returns, on success, failure or cancel
    // alike. What is to be kept must have been renamed out of it by then.
    QTemporaryDir work(font.absolutePath() + QStringLiteral("/.scribora-font-XXXXXX"));
    if (!work.isValid())
        return Failure{QStringLiteral("无法在 %1 建立临时文件夹：%2")
                           .arg(native(font.absolutePath()),
                                SystemErrorText::fromSystemText(work.errorString()))};
    // The UFO may be wanted in another folder, perhaps on another file system, where a rename from
    // work would fail. It then gets a temporary folder beside its own target; otherwise it stays
    // in work and goes away with it.
    std::optional<QTemporaryDir> ufoWork;
    QString ufo = work.filePath(QStringLiteral("font.ufo"));
    if (!options.ufoPath.isEmpty()) {
        const QString ufoFolder = QFileInfo(options.ufoPath).absolutePath();
        ufoWork.emplace(ufoFolder + QStringLiteral("/.scribora-ufo-XXXXXX"));
        if (!ufoWork->isValid())
            return Failure{QStringLiteral("无法在 %1 建立临时文件夹：%2")
                               .arg(native(ufoFolder),
                                    SystemErrorText::fromSystemText(ufoWork->errorString()))};
        ufo = ufoWork->filePath(QStringLiteral("font.ufo"));
    }
    const QString otf = work.filePath(QStringLiteral("font.otf"));
    const QString report = work.filePath(QStringLiteral("report.json"));
    const QString specimen = work.filePath(QStringLiteral("specimen.pdf"));
    const Failure cancelled{cancelledText()};

    Steps steps(options);
    if (!steps.next(QStringLiteral("写 UFO（%1 个字形）").arg(glyphs.size()))) return cancelled;
    if (const Result<void> r = writeUfo(ufo, glyphs, FontNames{*family}); !r.ok())
        return r.asFailure();
    if (!steps.next(QStringLiteral("用 fontmake 编译字体"))) return cancelled;
    if (const Result<void> r = compileUfo(tools, ufo, otf, options.cancel); !r.ok())
        return r.asFailure();
    if (!steps.next(QStringLiteral("用 ots-sanitize 检查字体"))) return cancelled;
    if (const Result<void> r = sanitizeFont(tools, otf, options.cancel); !r.ok())
        return r.asFailure();
    if (!steps.next(QStringLiteral("写报告"))) return cancelled;
    // Given the final folder, not the temporary one, because the sample paths in the report are
    // relative to where it will end up.
    const QByteArray reportJson = buildReport(draft, *family, font.fileName(), font.absolutePath());
    if (const Result<void> r = saveFile(report, reportJson); !r.ok()) return r.asFailure();
    if (!steps.next(QStringLiteral("写样张"))) return cancelled;
    QList<char32_t> characters;
    for (const Glyph& g : glyphs) characters.append(g.character);
    if (const Result<void> r = writeSpecimen(otf, specimen, *family, characters, options.cancel);
        !r.ok())
        return r.asFailure();
    // The last look at the cancel flag: once the moving has begun, it is not interrupted.
    if (!steps.next(QStringLiteral("放到位"))) return cancelled;

    BuildSummary summary;
    summary.fontPath = font.absoluteFilePath();
    summary.reportPath = QFileInfo(reportPathFor(options.fontPath)).absoluteFilePath();
    summary.specimenPath = QFileInfo(specimenPathFor(options.fontPath)).absoluteFilePath();
    summary.counts = countBuild(draft);
    // The font last: whoever sees it finds its report and specimen beside it.
    if (!options.ufoPath.isEmpty()) {
        summary.ufoPath = QFileInfo(options.ufoPath).absoluteFilePath();
        const Result<void> placed =
            placeUfo(ufo, summary.ufoPath, ufoWork->filePath(QStringLiteral("earlier.ufo")));
        if (!placed.ok()) return placed.asFailure();
    }
    // Passing force on means that, without it, a file that appeared since checkBuild stops the
    // build instead of being replaced.
    for (const auto& [from, to] :
         {std::pair{specimen, summary.specimenPath}, std::pair{report, summary.reportPath},
          std::pair{otf, summary.fontPath}})
        if (const Result<void> placed = moveInto(from, to, options.force); !placed.ok())
            return placed.asFailure();
    return summary;
}

Result<BuildSummary> buildFont(const BuildOptions& options) {
    if (options.glyphFolders.isEmpty()) return Failure{QStringLiteral("没有给出切字文件夹")};
    // Before the drafting, so that a bad path or a missing tool is reported at once. It also
    // yields the tool paths that writeFont needs.
    const Result<FontTools> tools = checkBuild(options);
    if (!tools.ok()) return tools.asFailure();
    Result<Choices> choices = readChoicesFor(options.choicesPath, options.glyphFolders);
    if (!choices.ok()) return choices.asFailure();
    DraftOptions draftOptions;
    draftOptions.choices = std::move(choices).value();
    draftOptions.progress = options.progress;
    draftOptions.cancel = options.cancel;
    const Result<DraftGlyphsResult> draft = draftGlyphs(options.glyphFolders, draftOptions);
    if (!draft.ok()) return draft.asFailure();
    // Catches a cancel that came too late for the drafting to act on, before any temporary folder
    // is made.
    if (options.cancel && options.cancel->load()) return Failure{cancelledText()};
    return writeFont(*draft, *tools, options);
}

}  // namespace font
