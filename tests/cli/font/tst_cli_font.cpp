// scribora-font as scripts run it: its usage errors and failures with their exit codes and
// messages, the retake table of `missing` read from tables in every encoding the project
// reads, and a whole `build` on a small cut folder.
#include "Choices.h"
#include "Manifest.h"
#include "SyntheticCells.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <opencv2/imgcodecs.hpp>

#include <sys/stat.h>

namespace {

// The -1 lies outside the codes the command is expected to give here: 0 for success, 1 for a
// failure and 2 for wrong usage.
struct Run {
    int exitCode = -1;
    QString out, err;
};

// path: PATH for the run; empty: as it is.
Run scriboraFont(const QStringList& arguments, const QByteArray& path = {}) {
    // Runs the command to its end and collects both output streams, read as UTF-8. A crash is
    // reported as -1, so no test can take it for one of the command's own exit codes.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only the child sees the changed PATH, and it keeps the rest of the environment. This lets a
    // test hide the tools that the command looks up there.
    if (!path.isEmpty()) env.insert(QStringLiteral("PATH"), QString::fromLocal8Bit(path));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(SCRIBORA_FONT_BIN), arguments);
    // The limit is in milliseconds, so four minutes. Qt's own default of 30 seconds would apply
    // without it.
    if (!p.waitForFinished(240000)) p.kill();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// With no flag set, a case is a character written properly. The cases are filled in by position,
// so changing the order of these fields would change their meaning without a compile error.
struct CellCase {
    char32_t character;
    bool blank = false, clipped = false, imageGone = false;
};

// A cut folder as scribora-slice leaves one: 一 and 六 written, 二 blank, 三 running into the
// frame, 四's image deleted by hand, 五 written but rejected by the designer.
bool writeCutFolder(const QString& dir) {
    const QList<CellCase> cases{
        {U'一'}, {U'二', true}, {U'三', false, true}, {U'四', false, false, true},
        {U'五'}, {U'六'}};
    const manifest::Head head{QStringLiteral("uid-1"), QStringLiteral("补写"), QStringLiteral("r1"),
                              1};
    QList<manifest::Page> pages;
    QList<QByteArray> texts;
    for (const CellCase& entry : cases) {
        // The blank and clipped flags in the manifest come from the case and aren't measured on
        // the picture. The drawing and its flag have to be changed together: 1.3 makes the
        // character too large for its cell, 0.8 leaves it inside.
        cells::Canvas canvas;
        if (!entry.blank) canvas.kai(entry.character, entry.clipped ? 1.3 : 0.8);
        const cells::Cell cell = canvas.scan();
        // All six cells share one page, which is entered with the first cell because the guides
        // come from its scan. The cells after it refer back to that entry.
        if (pages.isEmpty())
            pages.append(
                {1, QStringLiteral("/scans/1.png"), 0, false, 0, head.revision, cell.guides});
        manifest::Cell c;
        c.character = entry.character;
        c.repeat = 1;
        c.page = 1;
        c.scan = pages.first().scan;
        c.file = manifest::cellFileName(entry.character, 1, head.revision, head.revision);
        c.blank = entry.blank;
        c.clipped = entry.clipped;
        c.inner = cell.inner;
        c.revision = head.revision;
        texts.append(manifest::cellText(c));
        // The cell's text is already in the list at this point, so the manifest goes on naming an
        // image that isn't there. Skipping the cell earlier would make 四 a character never asked
        // for instead of one whose image is gone.
        if (entry.imageGone) continue;
        // imwrite creates no folders, so the one in which the image goes is made first. With the
        // first image this also makes the cut folder itself.
        const QString image = QDir(dir).filePath(c.file);
        if (!QDir().mkpath(QFileInfo(image).path()) ||
            !cv::imwrite(QFile::encodeName(image).toStdString(), cell.grey))
            return false;
    }
    font::Choices choices;
    // The rejection of 五 is kept in the choices file alone; its manifest entry and image look just
    // like those of 一 and 六.
    choices.overrides.insert(U'五', font::Override{QString(), true});
    // The choices are written only if the manifest was. Either failure returns false, which stops
    // the whole test run in initTestCase.
    return manifest::write(QDir(dir).filePath(QStringLiteral("manifest.json")), head, pages,
                           {texts.join(",\n")})
               .ok() &&
           font::writeChoices(font::defaultChoicesPath(dir), choices).ok();
}

}  // namespace

class FontCliTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this slot before the first test and runs none of them if it fails, so the
    // tests can rely on the cut folder being there.
    void initTestCase();
    void usageErrors_data();
    void usageErrors();
    void failures_data();
    void failures();
    void outputsThatAreNoPlainFileStay_data();
    void outputsThatAreNoPlainFileStay();
    void missingWritesTheRetakeTable_data();
    void missingWritesTheRetakeTable();
    void missingWhenNothingIsLeft();
    void buildMakesFontReportAndSpecimen();

private:
    // The folder is deleted along with the test object. The cut folder in it is made once and used
    // by several tests, whose expected counts depend on its six cells, so no test may alter it.
    QTemporaryDir m_dir;
    QString m_cut;
};

void FontCliTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_cut = m_dir.filePath(QStringLiteral("cut"));
    QVERIFY(writeCutFolder(m_cut));
}

void FontCliTest::usageErrors_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // Neither cut nor a.otf exists under these names. The rows are still usage errors and not
    // failures, so the arguments must be judged before the file system is looked at.
    const QString g = QStringLiteral("--glyphs"), d = QStringLiteral("cut");
    QTest::newRow("nothing") << QStringList() << QStringLiteral("用法");
    QTest::newRow("unknown command") << QStringList{"make"} << QStringLiteral("未知的命令：make");
    QTest::newRow("no glyphs") << QStringList{"build", "--family", "手写", "--out", "a.otf"}
                               << QStringLiteral("缺少 --glyphs");
    QTest::newRow("no family") << QStringList{"build", g, d, "--out", "a.otf"}
                               << QStringLiteral("缺少 --family");
    QTest::newRow("no out") << QStringList{"build", g, d, "--family", "手写"}
                            << QStringLiteral("缺少 --out");
    // --glyphs stands last so that nothing follows it. The other required options are present,
    // which leaves the missing value as the only mistake.
    QTest::newRow("value missing") << QStringList{"build", "--family", "手写", "--out", "a.otf", g}
                                   << QStringLiteral("--glyphs 后面缺少值");
    QTest::newRow("given twice") << QStringList{"build",    g,        d,       "--family", "手写",
                                                "--family", "又一个", "--out", "a.otf"}
                                 << QStringLiteral("--family 只能给一次");
    QTest::newRow("unknown option")
        << QStringList{"build", g, d, "--family", "手写", "--out", "a.otf", "--fast"}
        << QStringLiteral("未知的选项：--fast");
    QTest::newRow("stray argument")
        << QStringList{"build", g, d, "--family", "手写", "--out", "a.otf", "extra"}
        << QStringLiteral("多余的参数：extra");
    // The command line is complete for build apart from the extra option. It must be turned down
    // with a message of its own, not ignored and not called unknown; the last row does the same
    // for missing with --family.
    QTest::newRow("table for build")
        << QStringList{"build", g, d, "--family", "手写", "--out", "a.otf", "--table", "t.txt"}
        << QStringLiteral("--table 只用于 missing");
    QTest::newRow("no table") << QStringList{"missing", g, d, "--out", "r.txt"}
                              << QStringLiteral("缺少 --table");
    QTest::newRow("family for missing")
        << QStringList{"missing", g, d, "--table", "t.txt", "--out", "r.txt", "--family", "手写"}
        << QStringLiteral("只用于 build");
}

void FontCliTest::usageErrors() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const Run run = scriboraFont(arguments);
    // Exit code 2 sets wrong usage apart from the failures below, which give 1. The usage text
    // goes to the error stream, and standard output stays empty for scripts that read it.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY(run.err.contains(QStringLiteral("用法：scribora-font build")));
    QVERIFY(run.out.isEmpty());
}

void FontCliTest::failures_data() {
    QTest::addColumn<QStringList>("arguments");  // "@" stands for the test's folder
    QTest::addColumn<QStringList>("present");    // files made first, relative to it
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QStringList>("messages");
    const QString g = QStringLiteral("--glyphs"), cut = QStringLiteral("@/cut");
    QTest::newRow("bad family") << QStringList{"build",      g,       cut,      "--family",
                                               "手写\u0007", "--out", "@/a.otf"}
                                << QStringList() << QByteArray() << QStringList{"控制字符"};
    QTest::newRow("font exists") << QStringList{"build", g,       cut,      "--family",
                                                "手写",  "--out", "@/a.otf"}
                                 << QStringList{"a.otf"} << QByteArray()
                                 << QStringList{"a.otf 已经存在", "要覆盖请加 --force"};
    // The PATH of this row leads nowhere, so fontmake can't be found even where it is installed.
    // Rows with an empty path keep the PATH of the test run.
    QTest::newRow("fontmake missing")
        << QStringList{"build", g, cut, "--family", "手写", "--out", "@/a.otf"} << QStringList()
        << QByteArray("/nonexistent") << QStringList{"fontmake", "apt install fontmake"};
    // The test's folder itself is given as the cut folder. It holds a stray file and a link but no
    // manifest.json, and the message must name what was looked for.
    QTest::newRow("not a cut folder")
        << QStringList{"build", g, "@", "--family", "手写", "--out", "@/a.otf"}
        << QStringList{"stray.txt"} << QByteArray() << QStringList{"manifest.json"};
    QTest::newRow("table missing")
        << QStringList{"missing", g, cut, "--table", "@/none.txt", "--out", "@/r.txt"}
        << QStringList() << QByteArray() << QStringList{"none.txt", "没有这个文件或文件夹"};
    // t.txt exists but holds only a space and a line break, which separate characters and aren't
    // any themselves.
    QTest::newRow("table empty") << QStringList{"missing", g,       cut,      "--table",
                                                "@/t.txt", "--out", "@/r.txt"}
                                 << QStringList{"t.txt"} << QByteArray()
                                 << QStringList{"不含任何字符"};
    // t.txt has no characters in this row either, yet the message must be about r.txt. Stopping at
    // the empty table before looking at the output would fail the row.
    QTest::newRow("retake exists")
        << QStringList{"missing", g, cut, "--table", "@/t.txt", "--out", "@/r.txt"}
        << QStringList{"t.txt", "r.txt"} << QByteArray()
        << QStringList{"r.txt 已经存在", "要覆盖请加 --force"};
}

void FontCliTest::failures() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, present);
    QFETCH(QByteArray, path);
    QFETCH(QStringList, messages);
    QTemporaryDir dir;
    // A link gives each row the shared cut folder under its own temporary one, without building or
    // copying it again.
    QVERIFY(QFile::link(m_cut, dir.filePath(QStringLiteral("cut"))));
    for (const QString& p : present) QVERIFY(writeFile(dir.filePath(p), " \n"));
    // Every @ in every argument is replaced, so a row can't use the sign for anything else.
    arguments.replaceInStrings(QStringLiteral("@"), dir.path());
    // Hidden entries are listed too, so a temporary file left behind by a failed run shows up in
    // the comparison after it.
    const QStringList before =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const Run run = scriboraFont(arguments, path);
    QCOMPARE(run.exitCode, 1);
    for (const QString& m : messages) QVERIFY2(run.err.contains(m), qPrintable(run.err));
    QVERIFY(!run.err.contains(QStringLiteral("用法")));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             before);
    // The files were made with known bytes, so an overwritten or emptied one is noticed even
    // though the folder listing is the same.
    for (const QString& p : present) QCOMPARE(readFile(dir.filePath(p)), QByteArray(" \n"));
}

// --force replaces earlier results, never a pipe that stands where one goes: the rename would
// swap it for a plain file.
void FontCliTest::outputsThatAreNoPlainFileStay_data() {
    QTest::addColumn<QStringList>("arguments");  // "@" stands for the test's folder
    QTest::addColumn<QString>("pipe");
    const QString g = QStringLiteral("--glyphs"), cut = QStringLiteral("@/cut");
    // --force is given in all three rows, so the refusal can't be the ordinary one for a file that
    // already exists.
    QTest::newRow("font") << QStringList{"build", g,       cut,       "--family",
                                         "手写",  "--out", "@/a.otf", "--force"}
                          << "a.otf";
    // The path given with --out is free here. Only report.json, which goes beside the font under a
    // fixed name, is blocked, so this output needs the same check as the font.
    QTest::newRow("report beside the font")
        << QStringList{"build", g, cut, "--family", "手写", "--out", "@/a.otf", "--force"}
        << "report.json";
    QTest::newRow("retake table") << QStringList{"missing", g,       cut,       "--table",
                                                 "@/t.txt", "--out", "@/r.txt", "--force"}
                                  << "r.txt";
}

void FontCliTest::outputsThatAreNoPlainFileStay() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, pipe);
    QTemporaryDir dir;
    QVERIFY(QFile::link(m_cut, dir.filePath(QStringLiteral("cut"))));
    // Only the missing row reads this table. 七 isn't in the cut folder, so there would be
    // something to write if the pipe didn't stand in the way.
    QVERIFY(writeFile(dir.filePath(QStringLiteral("t.txt")), u"一七"_qs.toUtf8()));
    // Opening a pipe for writing normally waits until someone reads from it. A command that opened
    // this one instead of refusing it would hang until the time limit.
    QVERIFY(::mkfifo(QFile::encodeName(dir.filePath(pipe)).constData(), 0600) == 0);
    arguments.replaceInStrings(QStringLiteral("@"), dir.path());
    const Run run = scriboraFont(arguments);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("不是普通文件")), qPrintable(run.err));
    struct stat st {};
    // lstat looks at the entry itself and doesn't follow a link, so the check can't be met by a
    // link to a pipe elsewhere.
    QVERIFY(::lstat(QFile::encodeName(dir.filePath(pipe)).constData(), &st) == 0);
    QVERIFY(S_ISFIFO(st.st_mode));
}

void FontCliTest::missingWritesTheRetakeTable_data() {
    QTest::addColumn<QByteArray>("table");
    // 七 is in no template; the repeats, spaces and line breaks only separate.
    const QString text = QStringLiteral("六五四 三\r\n二一七\n五\n");
    // The same text comes in four encodings and the test expects one result for all of them, so
    // the rows differ in nothing but how the bytes are read.
    QTest::newRow("utf-8") << text.toUtf8();
    QTest::newRow("utf-8 with bom") << "\xEF\xBB\xBF" + text.toUtf8();
    QStringEncoder gb18030("GB18030"), utf16(QStringEncoder::Utf16LE);
    QTest::newRow("gb18030") << QByteArray(gb18030.encode(text));
    // The encoder writes no byte order mark unless told to, so it is put in front by hand here, as
    // in the UTF-8 row with a mark.
    QTest::newRow("utf-16 le") << "\xFF\xFE" + QByteArray(utf16.encode(text));
}

void FontCliTest::missingWritesTheRetakeTable() {
    QFETCH(QByteArray, table);
    QTemporaryDir dir;
    // Both file names are outside ASCII, so the test also covers how the command takes and opens
    // such paths.
    const QString tablePath = dir.filePath(QStringLiteral("表.txt"));
    const QString out = dir.filePath(QStringLiteral("重写.txt"));
    QVERIFY(writeFile(tablePath, table));
    const QStringList arguments{"missing", "--glyphs", m_cut, "--table", tablePath, "--out", out};
    const Run run = scriboraFont(arguments);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // In the table's order: rejected, image gone, clipped, blank, never asked.
    QCOMPARE(readFile(out), QStringLiteral("五四三二七").toUtf8());
    // The table has seven different characters: 六五四三二一七, with the second 五 not counted. 六 and 一
    // are usable, which leaves five.
    QVERIFY2(run.out.contains(QStringLiteral("字符表 7 个字，其中 5 个还没有可用的写样")),
             qPrintable(run.out));
    // The one outside the templates is 七. The other four to be written again are in the manifest
    // but have no usable sample.
    QVERIFY(run.out.contains(QStringLiteral("其中 1 个字不在这些文件夹的模板里")));

    // Again over it: refused, then replaced with --force.
    QVERIFY(writeFile(out, "old"));
    // The known content old shows that the refused run left the file alone. The same arguments are
    // then used once more with --force added.
    QCOMPARE(scriboraFont(arguments).exitCode, 1);
    QCOMPARE(readFile(out), QByteArray("old"));
    QCOMPARE(scriboraFont(arguments + QStringList{"--force"}).exitCode, 0);
    QCOMPARE(readFile(out), QStringLiteral("五四三二七").toUtf8());
}

void FontCliTest::missingWhenNothingIsLeft() {
    QTemporaryDir dir;
    const QString tablePath = dir.filePath(QStringLiteral("t.txt"));
    const QString out = dir.filePath(QStringLiteral("r.txt"));
    // 一 and 六 are the two characters with a usable sample, so nothing is left to write again.
    QVERIFY(writeFile(tablePath, QStringLiteral("一六").toUtf8()));
    const Run run =
        scriboraFont({"missing", "--glyphs", m_cut, "--table", tablePath, "--out", out});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // Having nothing to retake is a success: exit code 0, a table without content and a message of
    // its own. A script can't tell this case by the exit code.
    QCOMPARE(readFile(out), QByteArray());
    QVERIFY2(run.out.contains(QStringLiteral("都有可用的写样")), qPrintable(run.out));
}

void FontCliTest::buildMakesFontReportAndSpecimen() {
    QTemporaryDir dir;
    const QString otf = dir.filePath(QStringLiteral("补写.otf"));
    const QString ufo = dir.filePath(QStringLiteral("补写.ufo"));
    const Run run = scriboraFont(
        {"build", "--glyphs", m_cut, "--family", "补写体", "--out", otf, "--ufo", ufo});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // The listing must match exactly, hidden entries included, so no working files may stay
    // behind. The specimen takes its name from the font, the report always has the same one, and
    // the UFO is there because --ufo asked for it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"report.json", "补写.otf", "补写.specimen.pdf", "补写.ufo"}));
    // The stages are reported on the error stream while the summary goes to standard output, so a
    // script can read the summary without the progress.
    for (const char* stage : {"清理", "描摹", "fontmake", "ots-sanitize", "样张"})
        QVERIFY2(run.err.contains(QString::fromUtf8(stage)), qPrintable(run.err));
    // The numbers add up to the six template characters: 2 became glyphs, 四 counts as not written,
    // 二 as blank, 三 as outside the frame and 五 as rejected. 2 of 6 gives the 33.3%.
    for (const QString& line :
         {QStringLiteral("字体：%1").arg(otf), QStringLiteral("字形 2 个"),
          QStringLiteral("模板的字 2/6（33.3%）"), QStringLiteral("GB2312 一级 2/3755"),
          QStringLiteral("没写 1 字，空白 1 字，出框 1 字，弃用 1 字"),
          QStringLiteral("报告：%1").arg(dir.filePath(QStringLiteral("report.json"))),
          QStringLiteral("样张：%1").arg(dir.filePath(QStringLiteral("补写.specimen.pdf"))),
          QStringLiteral("UFO：%1").arg(ufo), QStringLiteral("scribora-font missing")})
        QVERIFY2(run.out.contains(line), qPrintable(line + QStringLiteral(" in:\n") + run.out));
    // A report that isn't valid JSON gives an empty object, whose values read as empty strings.
    // The two checks below then fail plainly, without a separate test for parse errors.
    const QJsonObject report =
        QJsonDocument::fromJson(readFile(dir.filePath(QStringLiteral("report.json")))).object();
    QCOMPARE(report.value("rejected").toObject().value("characters").toString(),
             QStringLiteral("五"));
    QCOMPARE(report.value("missing").toObject().value("characters").toString(),
             QStringLiteral("四"));

    // A second build into the same place is refused; --force replaces it.
    const Run again =
        scriboraFont({"build", "--glyphs", m_cut, "--family", "补写体", "--out", otf});
    // This time --ufo is left out, so the refusal must come from the font file of the first build.
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.err.contains(QStringLiteral("补写.otf 已经存在")), qPrintable(again.err));
}

// Creates an application object before the tests run, unlike the variant without one, so the child
// processes are started and waited for with Qt fully set up.
QTEST_MAIN(FontCliTest)
#include "tst_cli_font.moc"
