/*
 * Turns one command line into a run over character tables: converting to codes or back, removing
 * repeats, or comparing two tables. runChartableCommand checks the options and picks the work. The
 * three conversions share convert, which pulls chunks from a reader through a converter into a
 * writer and commits at the end. compare feeds both tables into one TableComparison, prints the
 * six counts and, with --save, writes the result tables. Failure texts go to standard error and
 * the outcome comes back as an exit code.
 */
#include "ChartableCommand.h"

#include <array>
#include <cstdio>
#include <functional>

#include "Messages.h"
#include "ResultFiles.h"
#include "TableStreams.h"
#include "TextChunkReader.h"
#include "TextChunkWriter.h"

namespace {

const char kUsage[] =
    "用法：\n"
    "  scribora-chartable to-codes IN OUT     字表 → Unicode 码表（每行一个码，CR LF 分隔）\n"
    "  scribora-chartable to-chars IN OUT     Unicode 码表 → 字表\n"
    "  scribora-chartable dedupe IN OUT       字表去重（保留每个字第一次出现的位置）\n"
    "  scribora-chartable compare FILE1 FILE2 [--save]\n"
    "                                         比较两个字表，按标签页顺序每行输出一个标签：\n"
    "                                         1: 全部  2: 全部  1 - 2: 仅1  2 - 1: 仅2\n"
    "                                         1 & 2: 共有  1 ^ 2: 合并\n"
    "                                         --save 把四个结果字表写入 FILE1 所在的文件夹：\n"
    "                                         “1 - 2.txt” “2 - 1.txt” “1 & 2.txt” “1 ^ 2.txt”\n"
    "                                         （以文件名代替 1 和 2，不含扩展名）\n"
    "  scribora-chartable --help              显示本说明\n"
    "\n"
    "IN 或 OUT 为 - 时表示标准输入或标准输出。读入的文件按 BOM 判断编码，无 BOM 时依次尝试\n"
    "UTF-8 与 GB18030；写出的文件一律为无 BOM 的 UTF-8，整个写好后才替换原文件。\n"
    "OUT 只能是普通文件：文件夹、设备、命名管道和套接字不予写入。\n"
    "退出码：0 成功；1 文件读取或保存失败；2 用法错误。\n";

const QString kStandardStream = QStringLiteral("-");

void writeOut(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

void writeError(const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

int usageError(const QString& problem) {
    writeError(problem + QStringLiteral("\n运行 scribora-chartable --help 查看用法。"));
    return ExitUsage;
}

// The tools read and write in chunks, so a table of any size passes in bounded memory. The
// input is read through before anything is written: a damaged input writes nothing.
struct Conversion {
    // Called once per non-empty chunk, in input order. The same converter object gets every chunk,
    // so it may carry state from one to the next.
    std::function<QString(QStringView)> add;
    // Gives the text still owed once the input has ended. The default owes nothing, so to-codes
    // and dedupe supply add alone.
    std::function<QString()> finish = [] { return QString(); };
};

int readFailed(const QString& failure) {
    writeError(CharTable::Messages::readFailed(failure));
    return ExitFailure;
}

int saveFailed(const QString& failure) {
    writeError(CharTable::Messages::saveFailed(failure));
    return ExitFailure;
}

// Chunks flow until next gives an empty one, which marks the end of the input. Any failure returns
// before commit, so commit runs only after a full read and successful writes. For an input of two
// chunks, add runs twice and finish once, making three writes and then the commit.
int convert(const QStringList& args, const Conversion& conversion) {
    if (args.size() != 2) return usageError(QStringLiteral("需要两个参数：IN OUT"));
    // An output that cannot be written is refused before the input is read.
    Result<std::unique_ptr<TextChunkWriter>> out = TextChunkWriter::open(args[1]);
    if (!out.ok()) return saveFailed(out.error());
    Result<std::unique_ptr<TextChunkReader>> in = TextChunkReader::open(args[0]);
    if (!in.ok()) return readFailed(in.error());
    for (;;) {
        const Result<QString> chunk = (*in)->next();
        if (!chunk.ok()) return readFailed(chunk.error());
        const QString converted = chunk->isEmpty() ? conversion.finish() : conversion.add(*chunk);
        if (const Result<void> written = (*out)->write(converted); !written.ok())
            return saveFailed(written.error());
        // Tested after the write, so that the text from finish is written too.
        if (chunk->isEmpty()) break;
    }
    if (const Result<void> committed = (*out)->commit(); !committed.ok())
        return saveFailed(committed.error());
    return ExitOk;
}

// Feeds a whole table to add, chunk by chunk; "" or the failure text.
QString readTable(const QString& path, const std::function<void(QStringView)>& add) {
    Result<std::unique_ptr<TextChunkReader>> in = TextChunkReader::open(path);
    if (!in.ok()) return in.error();
    for (;;) {
        const Result<QString> chunk = (*in)->next();
        if (!chunk.ok()) return chunk.error();
        // An empty text is the success value here, so a failure must carry a non-empty text for
        // compare to notice it.
        if (chunk->isEmpty()) return QString();
        add(*chunk);
    }
}

// The six tab labels, one per line, in tab order.
void writeLabels(const std::array<qsizetype, 6>& counts) {
    using namespace CharTable;
    // The order must match the one in which compare lists the counts, since label and number are
    // paired by index alone.
    const QStringView prefixes[] = {Label::unicodes1, Label::unicodes2, Label::only1,
                                    Label::only2,     Label::both,      Label::either};
    QString text;
    for (int i = 0; i < 6; ++i) text += label(prefixes[i], counts[i]) + u'\n';
    writeOut(text.toUtf8());
    std::fflush(stdout);
}

// Takes args by value because --save is removed from the list, wherever it stood, leaving just the
// two paths.
int compare(QStringList args) {
    const bool save = args.removeAll(QStringLiteral("--save")) > 0;
    if (args.size() != 2) return usageError(QStringLiteral("需要两个参数：FILE1 FILE2"));
    // Standard input can be read through only once, so it cannot supply both tables.
    if (args[0] == kStandardStream && args[1] == kStandardStream)
        return usageError(QStringLiteral("标准输入只能作为其中一个文件"));
    if (save && args.contains(kStandardStream))
        return usageError(QStringLiteral("--save 需要两个真实文件：结果按文件名命名"));

    using namespace CharTable;
    // Table 2 first: then each entry of table 1 is sorted as it comes. Only the distinct
    // characters are held.
    TableComparison comparison;
    const std::function<void(QStringView)> adds[2] = {
        [&](QStringView text) { comparison.addToTable1(text); },
        [&](QStringView text) { comparison.addToTable2(text); }};
    for (int i : {1, 0}) {
        if (QString failure = readTable(args[i], adds[i]); !failure.isEmpty())
            return readFailed(failure);
    }
    const Counts n = comparison.counts();
    writeLabels({n.unicodes1, n.unicodes2, n.only1, n.only2, n.both, n.either});
    if (!save) return ExitOk;

    const Comparison result = comparison.result();
    const QString failures =
        saveResults(args[0], args[1], result.only1, result.only2, result.both, result.either);
    if (!failures.isEmpty()) {
        // Several failures come back in one text, one per line. Each line gets the save-failed
        // wording of its own, so two failed files print two full messages.
        QStringList lines = failures.split(u'\n');
        for (QString& line : lines) line = Messages::saveFailed(line);
        writeError(lines.join(u'\n'));
        return ExitFailure;
    }
    return ExitOk;
}

}  // namespace

int runChartableCommand(const QStringList& arguments) {
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        writeOut(QByteArray(kUsage));
        return ExitOk;
    }
    if (arguments.isEmpty()) return usageError(QStringLiteral("缺少命令"));
    const QString command = arguments.first();
    const QStringList args = arguments.mid(1);
    for (const QString& arg : args) {
        // Options are checked before the command name, so a mistyped option is reported first. A
        // lone - stands for a standard stream and passes. A file whose name begins with a dash
        // must be given with its folder, as ./-a.txt.
        if (arg.startsWith(u'-') && arg != kStandardStream && arg != QStringLiteral("--save"))
            return usageError(QStringLiteral("未知选项：%1").arg(arg));
    }
    if (command == QStringLiteral("to-codes")) {
        CharTable::CodeTableStream codes;
        return convert(args, {[&](QStringView text) { return codes.add(text); }});
    }
    if (command == QStringLiteral("to-chars")) {
        // The readable codes are still converted; the lines left out are named on standard
        // error.
        CharTable::CharacterStream characters;
        // Unreadable lines are reported but do not turn a success into a failure: the code from
        // convert is returned as it is. The count is asked for only afterwards, when the chunks
        // have passed through.
        const int exitCode = convert(args, {[&](QStringView text) { return characters.add(text); },
                                            [&] { return characters.finish(); }});
        if (characters.unreadableLineCount() > 0)
            writeError(CharTable::Messages::unreadableLines(characters.unreadableLineCount(),
                                                            characters.firstUnreadableLines()));
        return exitCode;
    }
    if (command == QStringLiteral("dedupe")) {
        CharTable::RepeatFilter repeats;
        return convert(args, {[&](QStringView text) { return repeats.add(text); }});
    }
    if (command == QStringLiteral("compare")) return compare(args);
    return usageError(QStringLiteral("未知命令：%1").arg(command));
}
