/*
 * Runs the two jobs of the font tool, building a font from folders of cut glyphs and listing the
 * characters that still need writing. runFontCommand deals with help and unknown commands, parse
 * turns the rest into a checked Arguments, and build or missing copies that into an options struct
 * and makes one library call. Both jobs use the ProgressLines reporter and the g_cancel flag,
 * which the interrupt handler sets. Progress and failures go through one standard error stream,
 * results to standard output.
 */
#include "FontCommand.h"

#include "ExitCode.h"
#include "FontBuild.h"
#include "RetakeTable.h"

#include <QTextStream>

#include <atomic>
#include <csignal>

namespace {

constexpr const char* kUsage =
    "用法：scribora-font build --glyphs 文件夹 [--glyphs 文件夹...] --family 字体名称\n"
    "                          --out 字体.otf [--ufo 文件夹] [--choices 文件] [--force]\n"
    "      scribora-font missing --glyphs 文件夹 [--glyphs 文件夹...] --table 字符表.txt\n"
    "                            --out 重写表.txt [--choices 文件] [--force]\n"
    "  build    把 scribora-slice 切出的文件夹做成 OpenType 字体：每个字挑出最好的一遍，\n"
    "           描成轮廓，用 fontmake 编译，再用 ots-sanitize 检查。字体旁边写出\n"
    "           report.json（覆盖率、缺的字、每个字选用的写样）和 字体.specimen.pdf\n"
    "           （样张）。需要 Debian 软件包 fontmake 和 opentype-sanitizer。\n"
    "           --family  字体名称：最多 31 个字，不含控制字符和基本多文种平面以外的字\n"
    "           --ufo     把字体的 UFO 源文件夹也留在这里\n"
    "  missing  列出字符表里还没有可用写样的字（没写、空白、出框或弃用的），写成字符表\n"
    "           （UTF-8），可以上传到服务生成补写的模板。字符表按 BOM 判断编码，\n"
    "           没有 BOM 时依次尝试 UTF-8 与 GB18030。\n"
    "  --glyphs   scribora-slice 切出的文件夹，可以给几个\n"
    "  --choices  设计师的挑选，默认是第一个 --glyphs 文件夹里的 choices.json\n"
    "  --force    覆盖已有的输出\n"
    "退出码：0 成功；1 失败；2 用法错误。\n";

QTextStream& err() {
    // One buffered stream for the whole run, so texts keep their order. Text may wait in the
    // buffer until a flush or a normal exit, which is why ProgressLines flushes after each line.
    static QTextStream s(stderr);
    return s;
}

int usage(const QString& why = {}) {
    if (!why.isEmpty()) err() << why << '\n';
    err() << QString::fromUtf8(kUsage);
    return ExitUsage;
}

int failed(const Failure& failure) {
    err() << failure.text;
    // Only this failure can be cured by --force, so only it gets the hint.
    if (failure.code == font::kOutputExists) err() << QStringLiteral("（要覆盖请加 --force）");
    err() << '\n';
    return ExitFailure;
}

// Ctrl-C asks the run to stop: it then removes what it had begun. A second one ends it.
std::atomic_bool g_cancel = false;
// A signal handler may touch only lock-free atomics: with a lock inside, the handler could wait
// for the very thread it interrupted.
static_assert(std::atomic_bool::is_always_lock_free);

extern "C" void onInterrupt(int) {
    g_cancel = true;
    std::signal(SIGINT, SIG_DFL);
}

// A line when a stage begins, and for a stage of many items one at every quarter of the way.
class ProgressLines {
public:
    void operator()(const font::Progress& p) {
        // Integer division gives the quarters 0 to 4. With 200 items the value changes at 50, 100,
        // 150 and 200: 49 * 4 / 200 is 0 and 50 * 4 / 200 is 1. A total of 0 counts as quarter 0,
        // which avoids dividing by zero.
        const int quarter = p.total > 0 ? p.done * 4 / p.total : 0;
        const bool newStage = p.stage != m_stage;
        // Within a stage, totals under 100 stay at their first line; larger ones print only when
        // the quarter changes.
        if (!newStage && (p.total < 100 || quarter == m_quarter)) return;
        m_stage = p.stage;
        m_quarter = quarter;
        if (p.total <= 1)
            err() << p.stage << QStringLiteral("…\n");
        else
            err() << QStringLiteral("%1：%2/%3\n").arg(p.stage).arg(p.done).arg(p.total);
        err().flush();
    }

private:
    QString m_stage;
    int m_quarter = -1;
};

// An empty string or list means the option was not given; parse keeps this true by refusing empty
// values.
struct Arguments {
    QString command;
    QStringList glyphs;
    QString family, out, ufo, choices, table;
    bool force = false;
};

// The arguments, or why they cannot be run (a usage error).
Result<Arguments> parse(const QStringList& arguments) {
    Arguments a;
    a.command = arguments.value(0);
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        QString* value = arg == QLatin1String("--family")    ? &a.family
                         : arg == QLatin1String("--out")     ? &a.out
                         : arg == QLatin1String("--ufo")     ? &a.ufo
                         : arg == QLatin1String("--choices") ? &a.choices
                         : arg == QLatin1String("--table")   ? &a.table
                                                             : nullptr;
        const bool glyphs = arg == QLatin1String("--glyphs");
        // Checked before either branch steps i forward, so neither can read past the end.
        if ((value || glyphs) && i + 1 >= arguments.size())
            return Failure{QStringLiteral("%1 后面缺少值").arg(arg)};
        if (glyphs) {
            a.glyphs.append(arguments.at(++i));
        } else if (value) {
            // A non-empty field shows that the option came before. This works only because an
            // empty value is refused just below; otherwise --out "" followed by --out x would pass
            // as one.
            if (!value->isEmpty()) return Failure{QStringLiteral("%1 只能给一次").arg(arg)};
            *value = arguments.at(++i);
            if (value->isEmpty()) return Failure{QStringLiteral("%1 的值是空的").arg(arg)};
        } else if (arg == QLatin1String("--force")) {
            a.force = true;
        } else if (arg.startsWith(QLatin1String("-"))) {
            return Failure{QStringLiteral("未知的选项：%1").arg(arg)};
        } else {
            return Failure{QStringLiteral("多余的参数：%1").arg(arg)};
        }
    }
    // From here anything but build is treated as missing, which holds because runFontCommand turns
    // other commands away before it calls parse.
    const bool build = a.command == QLatin1String("build");
    if (a.glyphs.isEmpty()) return Failure{QStringLiteral("缺少 --glyphs")};
    if (a.glyphs.contains(QString())) return Failure{QStringLiteral("--glyphs 的值是空的")};
    if (a.out.isEmpty()) return Failure{QStringLiteral("缺少 --out")};
    if (build && a.family.isEmpty()) return Failure{QStringLiteral("缺少 --family")};
    if (build && !a.table.isEmpty()) return Failure{QStringLiteral("--table 只用于 missing")};
    if (!build && a.table.isEmpty()) return Failure{QStringLiteral("缺少 --table")};
    if (!build && (!a.family.isEmpty() || !a.ufo.isEmpty()))
        return Failure{QStringLiteral("--family 和 --ufo 只用于 build")};
    return a;
}

QString share(const font::Coverage& c) {
    // share() is scaled from a fraction to a percentage with one decimal: 0.256 prints as 25.6.
    return QStringLiteral("%1/%2（%3%）")
        .arg(c.covered)
        .arg(c.asked)
        .arg(QString::number(c.share() * 100, 'f', 1));
}

int build(const Arguments& a) {
    font::BuildOptions options;
    options.glyphFolders = a.glyphs;
    options.family = a.family;
    options.fontPath = a.out;
    options.ufoPath = a.ufo;
    options.choicesPath = a.choices;
    options.force = a.force;
    options.progress = ProgressLines();
    // The library gets a pointer to the global, so that the flag set by the interrupt handler can
    // be seen during the call.
    options.cancel = &g_cancel;
    const Result<font::BuildSummary> built = font::buildFont(options);
    if (!built.ok()) return failed(built.asFailure());

    const font::BuildCounts& n = built->counts;
    QTextStream out(stdout);
    out << QStringLiteral("字体：%1\n").arg(built->fontPath)
        << QStringLiteral("  字形 %1 个\n").arg(n.glyphs)
        << QStringLiteral("  覆盖：模板的字 %1，GB2312 一级 %2，二级 %3\n")
               .arg(share(n.templates), share(n.gb2312Level1), share(n.gb2312Level2))
        << QStringLiteral(
               "  没写 %1 字，空白 %2 字，出框 %3 字，弃用 %4 字；"
               "存疑 %5 字，大小异常 %6 字\n")
               .arg(n.missing)
               .arg(n.blank)
               .arg(n.clipped)
               .arg(n.rejected)
               .arg(n.doubtful)
               .arg(n.outliers)
        << QStringLiteral("报告：%1\n").arg(built->reportPath)
        << QStringLiteral("样张：%1\n").arg(built->specimenPath);
    if (!built->ufoPath.isEmpty()) out << QStringLiteral("UFO：%1\n").arg(built->ufoPath);
    // These four counts are the reasons a character needs rewriting. Doubtful and outlier ones are
    // listed above but do not bring up the hint.
    if (n.missing + n.blank + n.clipped + n.rejected > 0)
        out << QStringLiteral("要重写的字可用 scribora-font missing 列成字符表。\n");
    return ExitOk;
}

int missing(const Arguments& a) {
    font::RetakeOptions options;
    options.glyphFolders = a.glyphs;
    options.tablePath = a.table;
    options.outPath = a.out;
    options.choicesPath = a.choices;
    options.force = a.force;
    options.progress = ProgressLines();
    options.cancel = &g_cancel;
    const Result<font::RetakeSummary> written = font::writeRetakeTable(options);
    if (!written.ok()) return failed(written.asFailure());
    QTextStream out(stdout);
    if (written->retake == 0) {
        out << QStringLiteral("字符表的 %1 个字都有可用的写样；%2 是空的。\n")
                   .arg(written->table)
                   .arg(a.out);
        return ExitOk;
    }
    // The path is filled in last, so a %1 or %2 inside a file name is not taken for a placeholder.
    out << QStringLiteral("字符表 %1 个字，其中 %2 个还没有可用的写样，已写入 %3\n")
               .arg(written->table)
               .arg(written->retake)
               .arg(a.out);
    if (written->notAsked)
        out << QStringLiteral("其中 %1 个字不在这些文件夹的模板里。\n").arg(written->notAsked);
    return ExitOk;
}

}  // namespace

int runFontCommand(const QStringList& arguments) {
    const QString command = arguments.value(0);
    // Help is looked for among all arguments before the command is checked, so it works without
    // one.
    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
        QTextStream(stdout) << QString::fromUtf8(kUsage);
        return ExitOk;
    }
    if (command != QLatin1String("build") && command != QLatin1String("missing"))
        return usage(command.isEmpty() ? QString() : QStringLiteral("未知的命令：%1").arg(command));
    const Result<Arguments> parsed = parse(arguments);
    if (!parsed.ok()) return usage(parsed.error());
    // Installed only once the arguments hold; until then Ctrl-C ends the program in the default
    // way.
    std::signal(SIGINT, onInterrupt);
    return command == QLatin1String("build") ? build(*parsed) : missing(*parsed);
}
