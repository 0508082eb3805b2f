/*
 * Finds the two external programs of the build and runs them as child processes, one to compile a
 * UFO into an OpenType font and one to check the result. Both go through one runner, which waits
 * for the program, keeps the tail of its output and watches the cancel flag. The callers judge the
 * exit state and put that tail into the failure message.
 */
#include "FontTools.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace font {

namespace {

// What is kept of a program's output to show when it fails.
constexpr qsizetype kKeptOutput = 4000;

// How a program ended, whether well or badly. A program that could not start, or was cancelled,
// gives a Failure instead.
struct Run {
    int exitCode = 0;
    bool crashed = false;
    QString output;  // the end of stdout and stderr together
};

Result<Run> run(const QString& program, const QStringList& arguments, const QString& workDir,
                const std::atomic_bool* cancel) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workDir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A program that tries to read input gets end of file at once instead of waiting for it.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted())
        return Failure{QStringLiteral("无法启动 %1：%2").arg(program, process.errorString())};
    QByteArray output;
    const auto keep = [&] {
        // Drops the oldest bytes, since errors tend to come last: 3900 kept and 500 new make 4400,
        // of which the first 400 go.
        output += process.readAll();
        if (output.size() > kKeptOutput) output = output.right(kKeptOutput);
    };
    while (process.state() != QProcess::NotRunning) {
        // Waits in slices of 100 ms, so that a cancel is noticed soon even while the program is
        // silent.
        process.waitForFinished(100);
        keep();
        if (cancel && cancel->load()) {
            process.kill();
            // Lets the killed program end before returning, since the caller may then delete the
            // folder it was working in.
            process.waitForFinished();
            return Failure{cancelledText()};
        }
    }
    // A program that had ended before the loop was entered has its output read here.
    keep();
    // A terminal's Ctrl-C reaches the program too: it then fails as cancelled, not broken.
    if (cancel && cancel->load()) return Failure{cancelledText()};
    return Run{process.exitCode(), process.exitStatus() == QProcess::CrashExit,
               QString::fromUtf8(output).trimmed()};
}

QString withOutput(const QString& text, const QString& output) {
    return output.isEmpty() ? text : text + QStringLiteral("：\n") + output;
}

}  // namespace

QString cancelledText() {
    return QStringLiteral("已取消");
}

// Searches PATH for both programs and stops at the first one missing, so if both are absent the
// message names fontmake.
Result<FontTools> findFontTools() {
    FontTools tools;
    tools.fontmake = QStandardPaths::findExecutable(QStringLiteral("fontmake"));
    if (tools.fontmake.isEmpty())
        return Failure{
            QStringLiteral("找不到 fontmake，无法编译字体：请安装 Debian 软件包 fontmake（apt "
                           "install fontmake）")};
    tools.sanitizer = QStandardPaths::findExecutable(QStringLiteral("ots-sanitize"));
    if (tools.sanitizer.isEmpty())
        return Failure{QStringLiteral(
            "找不到 ots-sanitize，无法检查字体：请安装 Debian 软件包 opentype-sanitizer"
            "（apt install opentype-sanitizer）")};
    return tools;
}

Result<void> compileUfo(const FontTools& tools, const QString& ufo, const QString& otf,
                        const std::atomic_bool* cancel) {
    // The program runs in the output's folder, so both paths are passed as absolute ones: a
    // relative path would be resolved from there.
    const QFileInfo out(otf);
    // Overlaps are kept: traced contours do not overlap, and removing them is slow. The CFF is
    // specialised but not subroutinised: subroutines double the time of a GB2312 font for a
    // small gain in size (see bench/font).
    const QStringList arguments{QStringLiteral("-u"),
                                QFileInfo(ufo).absoluteFilePath(),
                                QStringLiteral("-o"),
                                QStringLiteral("otf"),
                                QStringLiteral("--keep-overlaps"),
                                QStringLiteral("--optimize-cff"),
                                QStringLiteral("1"),
                                QStringLiteral("--verbose"),
                                QStringLiteral("WARNING"),
                                QStringLiteral("--output-path"),
                                out.absoluteFilePath()};
    const Result<Run> ran = run(tools.fontmake, arguments, out.absolutePath(), cancel);
    if (!ran.ok()) return ran.asFailure();
    if (ran->crashed) return Failure{withOutput(QStringLiteral("fontmake 意外退出"), ran->output)};
    // An exit code of 0 is not enough; the font must also be there. QFileInfo caches what it has
    // read, so out must not be asked about the file before the run.
    if (ran->exitCode != 0 || !out.exists())
        return Failure{withOutput(
            QStringLiteral("fontmake 没能编译字体（退出码 %1）").arg(ran->exitCode), ran->output)};
    return {};
}

// The verdict is the exit state alone: a crash or any code but 0 rejects the font. The font is the
// one argument, and its file is not replaced here.
Result<void> sanitizeFont(const FontTools& tools, const QString& otf,
                          const std::atomic_bool* cancel) {
    const QFileInfo font(otf);
    const Result<Run> ran =
        run(tools.sanitizer, {font.absoluteFilePath()}, font.absolutePath(), cancel);
    if (!ran.ok()) return ran.asFailure();
    if (ran->crashed || ran->exitCode != 0)
        return Failure{withOutput(QStringLiteral("字体没有通过 ots-sanitize 的检查"), ran->output)};
    return {};
}

}  // namespace font
