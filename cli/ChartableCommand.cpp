#include "ChartableCommand.h"

#include <QFile>
#include <array>
#include <cstdio>
#include <functional>

#include "CharTableComparison.h"
#include "Messages.h"
#include "ResultFiles.h"
#include "SingleFileTools.h"
#include "TxtFileReaderWriter.h"
#include "UnicodeCharacterConverter.h"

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
    "UTF-8 与 GB18030；写出的文件一律为无 BOM 的 UTF-8。\n"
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

const QString kStdinUndecodable = QStringLiteral(
    "fail: 无法识别标准输入的文字编码（不是 UTF-8、UTF-16、UTF-32 或 GB18030 文本）");

// The bytes of a file, or of standard input for "-"; "" or a failure text ("fail: …").
QString readInputBytes(const QString& path, QByteArray* bytes) {
    if (path != kStandardStream) return TxtFileReaderWriter::readBytes(path, bytes);
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) return QStringLiteral("fail: 无法打开标准输入");
    *bytes = in.read(TxtFileReaderWriter::kMaxFileSize + 1);
    if (bytes->size() > TxtFileReaderWriter::kMaxFileSize)
        return QStringLiteral("fail: 标准输入大于 64 MiB，不予读取");
    return QString();
}

QString undecodable(const QString& path) {
    return path == kStandardStream ? kStdinUndecodable : TxtFileReaderWriter::undecodable(path);
}

// The text of a file, or of standard input for "-", by the same decoding rules, or why it
// could not be read. Only the reader fails: a text that begins with "fail: " is a table.
Result<QString> readInput(const QString& path) {
    QByteArray bytes;
    if (QString failure = readInputBytes(path, &bytes); !failure.isEmpty()) return Failure{failure};
    std::optional<QString> text = TxtFileReaderWriter::decode(bytes);
    if (!text) return Failure{undecodable(path)};
    return *std::move(text);
}

// A table to count: plain UTF-8 goes straight to code points, anything else through the full
// decoding rules. "" or a failure text.
QString readTable(const QString& path, CodePointTable* table) {
    QByteArray bytes;
    if (QString failure = readInputBytes(path, &bytes); !failure.isEmpty()) return failure;
    if (table->addPlainUtf8(bytes)) return QString();
    const std::optional<QString> text = TxtFileReaderWriter::decode(bytes);
    if (!text) return undecodable(path);
    table->addText(*text);
    return QString();
}

QString writeOutput(const QString& path, const QString& text) {
    if (path != kStandardStream) return TxtFileReaderWriter::saveStringToFile(path, text);
    writeOut(text.toUtf8());
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return QStringLiteral("fail: 无法写入标准输出");
    return QString();
}

int convert(const QStringList& args, const std::function<QString(const QString&)>& conversion) {
    if (args.size() != 2) return usageError(QStringLiteral("需要两个参数：IN OUT"));
    const Result<QString> input = readInput(args[0]);
    if (!input.ok()) {
        writeError(CharTable::Messages::readFailed(input.error()));
        return ExitFailure;
    }
    const QString saved = writeOutput(args[1], conversion(*input));
    if (TxtFileReaderWriter::isFailure(saved)) {
        writeError(CharTable::Messages::saveFailed(saved));
        return ExitFailure;
    }
    return ExitOk;
}

// The six tab labels, one per line, in tab order.
void writeLabels(const std::array<qsizetype, 6>& counts) {
    using namespace CharTable;
    const QStringView prefixes[] = {Label::unicodes1, Label::unicodes2, Label::only1,
                                    Label::only2,     Label::both,      Label::either};
    QString text;
    for (int i = 0; i < 6; ++i) text += label(prefixes[i], counts[i]) + u'\n';
    writeOut(text.toUtf8());
    std::fflush(stdout);
}

int compare(QStringList args) {
    const bool save = args.removeAll(QStringLiteral("--save")) > 0;
    if (args.size() != 2) return usageError(QStringLiteral("需要两个参数：FILE1 FILE2"));
    if (args[0] == kStandardStream && args[1] == kStandardStream)
        return usageError(QStringLiteral("标准输入只能作为其中一个文件"));
    if (save && args.contains(kStandardStream))
        return usageError(QStringLiteral("--save 需要两个真实文件：结果按文件名命名"));

    using namespace CharTable;
    // The labels need no code texts: counting on code points gives the same numbers.
    if (!save) {
        CodePointTable tables[2];
        for (int i = 0; i < 2; ++i) {
            if (QString failure = readTable(args[i], &tables[i]); !failure.isEmpty()) {
                writeError(Messages::readFailed(failure));
                return ExitFailure;
            }
        }
        const Counts n = compareCounts(tables[0], tables[1]);
        writeLabels({n.unicodes1, n.unicodes2, n.only1, n.only2, n.both, n.either});
        return ExitOk;
    }
    QString texts[2];
    for (int i = 0; i < 2; ++i) {
        Result<QString> read = readInput(args[i]);
        if (!read.ok()) {
            writeError(Messages::readFailed(read.error()));
            return ExitFailure;
        }
        texts[i] = std::move(read).value();
    }
    const QStringList unicodes1 = UnicodeCharacterConverter::characters2HexUnicodes(texts[0]);
    const QStringList unicodes2 = UnicodeCharacterConverter::characters2HexUnicodes(texts[1]);
    const Comparison result = CharTable::compare(unicodes1, unicodes2);
    writeLabels({unicodes1.size(), unicodes2.size(), result.only1.size(), result.only2.size(),
                 result.both.size(), result.either.size()});

    const QString failures =
        saveResults(args[0], args[1], result.only1, result.only2, result.both, result.either);
    if (!failures.isEmpty()) {
        writeError(failures);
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
        if (arg.startsWith(u'-') && arg != kStandardStream && arg != QStringLiteral("--save"))
            return usageError(QStringLiteral("未知选项：%1").arg(arg));
    }
    if (command == QStringLiteral("to-codes"))
        return convert(args, CharTable::charactersToCodeTable);
    if (command == QStringLiteral("to-chars")) {
        // The table is still converted; the lines that gave U+FFFD are named on standard error.
        return convert(args, [](const QString& text) {
            CharTable::CodeTableCharacters read = CharTable::readCodeTable(text);
            if (!read.unreadableLines.isEmpty())
                writeError(CharTable::Messages::unreadableLines(read.unreadableLines));
            return std::move(read.characters);
        });
    }
    if (command == QStringLiteral("dedupe"))
        return convert(args, CharTable::removeRepeatedCharacters);
    if (command == QStringLiteral("compare")) return compare(args);
    return usageError(QStringLiteral("未知命令：%1").arg(command));
}
