// scribora-slice as scripts run it: its exit codes, progress and summary, and layout.json
// fetched from the service's link address; multi-page scans, a folder in use, a refused rerun,
// files that would block a reader and redirects off this machine; logged in to the service,
// each page cut by the layout of the revision its code names.
#include "FakePeer.h"
#include "Manifest.h"
#include "Slicer.h"
#include "SyntheticScans.h"
#include "TemplatePaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <opencv2/imgcodecs.hpp>

#include <sys/stat.h>

namespace {

// Both templates carry this id, so the two differ to the service by revision alone, and the served
// layout paths share one folder name up to the revision.
const QString kUid = QStringLiteral("534a5281-21fa-4954-92c8-92ca5e4ff50a");

// A process ended by a signal gives -1, which no normal exit can equal, so a crash is not mistaken
// for a reported failure (1) or a usage error (2).
struct Run {
    int exitCode = -1;
    QString out, err;
};

// serve() registers the login's answer under this path, and refusedLogins() replaces it there, so
// both must use the same key.
const QByteArray kLoginPath = "/userauthmanagement/userloginmanagerhandler.ashx";

// input: standard input, closed after it; password: SCRIBORA_PASSWORD, unset when null.
Run slice(const QStringList& arguments, const QByteArray& input = {},
          const QString& password = QString()) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed first, so that a password or service address set in the shell that runs the tests
    // cannot change what the command does.
    for (const char* name : {"SCRIBORA_PASSWORD", "SCRIBORA_LOGIN_URL", "SCRIBORA_SERVICE_URL"})
        env.remove(QString::fromLatin1(name));
    // Null and empty differ here: QString() leaves the variable unset, while QStringLiteral("")
    // sets it to an empty value. The row "empty SCRIBORA_PASSWORD" depends on this.
    if (!password.isNull()) env.insert(QStringLiteral("SCRIBORA_PASSWORD"), password);
    p.setProcessEnvironment(env);
    // The spy is connected before the start, so the signal that wait() looks for cannot be missed.
    // waitForFinished() would block this thread, and a FakePeer living in it could not answer.
    QSignalSpy finished(&p, &QProcess::finished);
    p.start(QStringLiteral(SCRIBORA_SLICE_BIN), arguments);
    p.write(input);
    // Closing the channel gives the command an end of input, so a read for a password ends even
    // when input is empty.
    p.closeWriteChannel();
    // The event loop keeps running, so a loopback peer in this process can answer.
    if (!finished.wait(60000)) p.kill();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Every file of a folder with its inode and modification time: what a run changed.
QStringList folderState(const QString& dir) {
    // A file replaced by a rename gets another inode even if its bytes are the same, and one
    // written in place gets a newer time. Two equal lists therefore mean that no entry was added,
    // removed, replaced or rewritten between them.
    QStringList state;
    // Hidden entries are included, so a dot file left behind by a run shows up as a difference
    // too.
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // lstat describes a symbolic link itself and not its target, so a link swapped for a file
        // is noticed.
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        state.append(QStringLiteral("%1 %2 %3.%4")
                         .arg(path)
                         .arg(st.st_ino)
                         .arg(st.st_mtim.tv_sec)
                         .arg(st.st_mtim.tv_nsec));
    }
    // QDirIterator promises no order; without sorting, two unchanged snapshots could compare
    // unequal.
    state.sort();
    return state;
}

}  // namespace

// initTestCase() fills m_dir with the layout file and the scans that the tests then read and leave
// as they are. Tests that cut write to output folders with names of their own inside m_dir, so
// none finds pages cut by another.
class SliceCliTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void usageErrors_data();
    void usageErrors();
    void layoutFromTheLinkAddress();
    void plainHttpToAnotherHostIsRefused();
    void redirectsAreCheckedHopByHop_data();
    void redirectsAreCheckedHopByHop();
    void everyPageOfATiffIsCut();
    void aFolderInUseIsLeftAlone();
    void aRefusedRerunLeavesTheFolderAsItWas();
    void fifosDoNotBlockTheRun_data();
    void fifosDoNotBlockTheRun();
    void aPhotoTooBentFailsTheRun();
    void serviceRunsLogInAndCutByRevision_data();
    void serviceRunsLogInAndCutByRevision();
    void aRevisionTheServiceLacksIsReported();
    void refusedLogins_data();
    void refusedLogins();

private:
    // A loopback service: the login, and the layouts of both revisions by their paths.
    void serve(FakePeer& peer) const;
    QStringList serviceArguments(const FakePeer& peer, const QString& out) const;
    static QList<QJsonObject> logins(const FakePeer& peer);

    QTemporaryDir m_dir;
    synthetic::Template m_template;
    synthetic::Template m_regenerated;  // another revision: larger margins, more characters
    QString m_layoutFile, m_page1, m_page3, m_regeneratedPage2;
};

void SliceCliTest::initTestCase() {
    // 15 characters make a template of three pages, which is where the "/ 3" in the expected
    // messages comes from.
    m_template = synthetic::smallTemplate(kUid, 15);
    m_layoutFile = m_dir.filePath(QStringLiteral("layout.json"));
    QFile f(m_layoutFile);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(m_template.layoutJson);
    f.close();
    synthetic::SheetScan sheet;
    sheet.dpi = 150;
    sheet.inked = {0};
    m_page1 = m_dir.filePath(QStringLiteral("page1.jpg"));
    QVERIFY(cv::imwrite(m_page1.toStdString(), synthetic::makeScan(m_template, sheet).grey));
    // The same sheet goes on to page 3, keeping the resolution and ink, but is turned, so tests
    // that use m_page3 also cover a scan that does not lie upright.
    sheet.page = 3;
    sheet.turned = true;
    m_page3 = m_dir.filePath(QStringLiteral("page3.png"));
    QVERIFY(cv::imwrite(m_page3.toStdString(), synthetic::makeScan(m_template, sheet).grey));
    // Changing the parameters and the number of characters gives the layout another revision under
    // the same id. It still has three pages, so its messages differ from the first template's by
    // more than the page count.
    m_regenerated = synthetic::smallTemplate(kUid, 20, [](TemplateParams& p) {
        p.MarginT = 70;
        p.WidthOut = p.HeightOut = 120;
    });
    sheet.page = 2;
    // Set back because the sheet still carries the turn given to page 3.
    sheet.turned = false;
    m_regeneratedPage2 = m_dir.filePath(QStringLiteral("regenerated2.png"));
    QVERIFY(cv::imwrite(m_regeneratedPage2.toStdString(),
                        synthetic::makeScan(m_regenerated, sheet).grey));
}

// Answers go by path, so the order in which the command asks does not matter. Anything not
// registered gets 404, and aRevisionTheServiceLacksIsReported() relies on that default.
void SliceCliTest::serve(FakePeer& peer) const {
    FakePeer::Answer login{200, R"({"Exception":false,"Uid":"calligrapher","Name":"书家"})", 0,
                           "session=s3cr3t; Path=/; HttpOnly"};
    peer.pathAnswers.insert(kLoginPath, login);
    // The revision is taken from the layout by the same parser that the tests use for the expected
    // messages, so served path and message cannot drift apart.
    for (const synthetic::Template* t : {&m_template, &m_regenerated}) {
        const QString revision = parseSliceLayout(t->layoutJson)->revision;
        peer.pathAnswers.insert(
            ('/' + wire::templatePath::revisionDir(kUid, revision) + "layout.json").toUtf8(),
            {200, t->layoutJson, 0, {}});
    }
    peer.defaultAnswer = {404, "not found", 0, {}};
}

// The list holds no scans. Callers append them with <<, and the order in which they do so sets the
// [1/2], [2/2] numbering in the progress lines.
QStringList SliceCliTest::serviceArguments(const FakePeer& peer, const QString& out) const {
    return {"--service", peer.baseUrl(), "--user", "calligrapher", "--out", out};
}

// Picks logins by the Method in the request's JSON, not by path, and returns their parameters in
// the order of arrival.
QList<QJsonObject> SliceCliTest::logins(const FakePeer& peer) {
    QList<QJsonObject> out;
    for (const FakePeer::Request& r : peer.requests)
        if (r.json().value("Method").toString() == QLatin1String("Login")) out.append(r.params());
    return out;
}

// Each row must end with 2, the code for a command line that is refused, as opposed to 1 for a run
// that failed. The files named need not exist for that.
void SliceCliTest::usageErrors_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("no scans") << QStringList{"--layout", "l.json", "--out", "o"};
    QTest::newRow("no --out") << QStringList{"--layout", "l.json", "scan.png"};
    QTest::newRow("unknown option") << QStringList{"--layout", "l.json", "--out", "o", "--x", "s"};
    QTest::newRow("--service and --layout") << QStringList{
        "--service", "https://s.example", "--user", "u", "--layout", "l.json", "--out", "o",
        "s.png"};
    QTest::newRow("--service without --user")
        << QStringList{"--service", "https://s.example", "--out", "o", "s.png"};
    QTest::newRow("--user without --service")
        << QStringList{"--layout", "l.json", "--user", "u", "--out", "o", "s.png"};
    QTest::newRow("--service of no address")
        << QStringList{"--service", "s.example", "--user", "u", "--out", "o", "s.png"};
}

void SliceCliTest::usageErrors() {
    QFETCH(QStringList, arguments);
    const Run r = slice(arguments);
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.err.contains(QStringLiteral("用法：scribora-slice")));
}

void SliceCliTest::layoutFromTheLinkAddress() {
    FakePeer peer;
    // Two answers are queued because this test starts the command twice, and each run fetches the
    // layout once.
    peer.answerJson(m_template.layoutJson);
    peer.answerJson(m_template.layoutJson);
    // The link ends in a slash and names no file. The first run must add layout.json to it, as the
    // requested path shows; the second run is given the full address and must not add it again.
    const QString link = peer.baseUrl() + QStringLiteral("/t/KEY/templates/%1/").arg(kUid);
    const QString out = m_dir.filePath(QStringLiteral("out"));
    const QString junk = m_dir.filePath(QStringLiteral("missing.tif"));

    // One scan cannot be read: reported, the other still cut, and the run fails.
    Run r = slice({"--layout", link, "--out", out, m_page3, junk});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(peer.requests.value(0).path,
             QStringLiteral("/t/KEY/templates/%1/layout.json").arg(kUid).toUtf8());
    QVERIFY2(r.err.contains(QStringLiteral("[1/2] page3.png：第 3 / 3 页")), qPrintable(r.err));
    QVERIFY2(r.err.contains(
                 QStringLiteral("[2/2] missing.tif：错误：无法打开图像：没有这个文件或文件夹")),
             qPrintable(r.err));
    // The failed scan does not undo the good one: page 3 counts as cut, pages 1 and 2 are listed
    // as still to scan, and the summary file is written although the exit code is 1.
    QVERIFY2(r.out.contains(QStringLiteral("已切 1 / 3 页")), qPrintable(r.out));
    QVERIFY(r.out.contains(QStringLiteral("尚未扫描的页：1、2")));
    QVERIFY(QFile::exists(out + QStringLiteral("/summary.txt")));

    // The next run adds page 1; page 3 stays as it was.
    r = slice({"--layout", link + QStringLiteral("layout.json"), "--out", out, m_page1});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains(QStringLiteral("已切 2 / 3 页")), qPrintable(r.out));
    // The file name repeats the folder's name, since arg() replaces both %1. U+4E00, for example,
    // would give U+4E00/U+4E00_1.png.
    const char32_t first = m_template.characters.at(0);
    QVERIFY(
        QFile::exists(out + QStringLiteral("/%1/%1_1.png")
                                .arg(QStringLiteral("U+%1").arg(uint(first), 4, 16).toUpper())));
}

// The address is refused before any folder is made, so a mistyped link leaves nothing on the disk.
void SliceCliTest::plainHttpToAnotherHostIsRefused() {
    const Run r = slice({"--layout", "http://studio.example/t/KEY/templates/x/", "--out",
                         m_dir.filePath(QStringLiteral("never")), m_page1});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("拒绝以明文 HTTP")), qPrintable(r.err));
    // KEY stands in the link's path, and error text often ends up in logs, so the message must not
    // repeat that part.
    QVERIFY(!r.err.contains(QStringLiteral("KEY")));
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("never"))));
}

void SliceCliTest::redirectsAreCheckedHopByHop_data() {
    QTest::addColumn<bool>("offLoopback");
    QTest::newRow("to another host in the clear") << true;
    QTest::newRow("to another port of this machine") << false;
}

void SliceCliTest::redirectsAreCheckedHopByHop() {
    QFETCH(bool, offLoopback);
    FakePeer first, second;
    second.answerJson(m_template.layoutJson);
    // Both targets are plain HTTP. What tells them apart is the host: the second peer is on this
    // machine under another port, so that hop is allowed.
    const QByteArray target = offLoopback ? QByteArray("http://studio.example/t/KEY/layout.json")
                                          : second.baseUrl().toUtf8() + "/t/KEY/layout.json";
    first.answerRedirect(302, target);
    // arg() writes the bool as 1 or 0, giving each row a folder of its own.
    const QString out = m_dir.filePath(QStringLiteral("out-redirect-%1").arg(offLoopback));
    const Run r = slice({"--layout", first.baseUrl() + QStringLiteral("/t/KEY/templates/x/"),
                         "--out", out, m_page1});
    if (offLoopback) {
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("重定向到别处：拒绝以明文 HTTP 从非本机下载布局")),
                 qPrintable(r.err));
        QVERIFY(!r.err.contains(QStringLiteral("KEY")));
        // The first address was acceptable, so this shows that a refusal in the middle of the
        // chain also comes before the output folder is made.
        QVERIFY(!QFileInfo::exists(out));
    } else {
        QCOMPARE(r.exitCode, 0);
        // The target was asked exactly once, which proves that the layout came through the
        // redirect.
        QCOMPARE(second.requests.size(), 1);
        QVERIFY2(r.out.contains(QStringLiteral("已切 1 / 3 页")), qPrintable(r.out));
    }
}

void SliceCliTest::everyPageOfATiffIsCut() {
    synthetic::SheetScan sheet;
    sheet.dpi = 150;
    sheet.page = 2;
    // The template's page 2 comes first in the file and page 1 second. Position and page number
    // thus differ, and the messages below show that the page is read from the scan and not counted
    // from the file.
    const std::vector<cv::Mat> pages = {synthetic::makeScan(m_template, sheet).grey,
                                        cv::imread(m_page1.toStdString(), cv::IMREAD_GRAYSCALE)};
    const QString tiff = m_dir.filePath(QStringLiteral("office.tif"));
    QVERIFY(cv::imwritemulti(tiff.toStdString(), pages));
    const Run r = slice(
        {"--layout", m_layoutFile, "--out", m_dir.filePath(QStringLiteral("out-tiff")), tiff});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.contains(QStringLiteral("[1/1] office.tif 第 1 页：第 2 / 3 页")),
             qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("[1/1] office.tif 第 2 页：第 1 / 3 页")),
             qPrintable(r.err));
    QVERIFY2(r.out.contains(QStringLiteral("已切 2 / 3 页")), qPrintable(r.out));
}

void SliceCliTest::aFolderInUseIsLeftAlone() {
    const QString out = m_dir.filePath(QStringLiteral("out-in-use"));
    // A finished run first, so that the folder has contents that the refused run could damage.
    QVERIFY(slice({"--layout", m_layoutFile, "--out", out, m_page3}).exitCode == 0);
    Result<SliceLayout> layout = parseSliceLayout(m_template.layoutJson);
    QVERIFY(layout.ok());
    // This process holds the folder, as a run that has not finished.
    Slicer running(std::move(layout).value(), out, false);
    QVERIFY(running.open().ok());
    // Taken after open(), so whatever opening the folder itself writes belongs to the baseline and
    // is not blamed on the command.
    const QStringList before = folderState(out);
    // --force is given along with a page already cut and a new one, yet the folder must stay as it
    // is: the option does not override another holder.
    const Run r = slice({"--layout", m_layoutFile, "--out", out, "--force", m_page1, m_page3});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("另一个切字程序正在使用输出文件夹")), qPrintable(r.err));
    QCOMPARE(folderState(out), before);
}

void SliceCliTest::aRefusedRerunLeavesTheFolderAsItWas() {
    const QString out = m_dir.filePath(QStringLiteral("out-rerun"));
    QCOMPARE(slice({"--layout", m_layoutFile, "--out", out, m_page1}).exitCode, 0);
    const QStringList before = folderState(out);
    QFile summary(out + QStringLiteral("/summary.txt"));
    QVERIFY(summary.open(QIODevice::ReadOnly));
    // The text is kept besides the folder's state, so the summary's contents are compared as well
    // as its inode and time.
    const QByteArray text = summary.readAll();
    summary.close();
    // The same scan without --force. The page is refused and the scan skipped, and since nothing
    // else was to be done the run counts as failed.
    const Run r = slice({"--layout", m_layoutFile, "--out", out, m_page1});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("第 1 页已经切过")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("page1.jpg 跳过")), qPrintable(r.err));
    QCOMPARE(folderState(out), before);
    QVERIFY(summary.open(QIODevice::ReadOnly));
    QCOMPARE(summary.readAll(), text);
}

void SliceCliTest::fifosDoNotBlockTheRun_data() {
    QTest::addColumn<bool>("asLayout");
    QTest::newRow("a FIFO for a scan") << false;
    QTest::newRow("a FIFO for the layout") << true;
}

// Opening a FIFO for reading normally waits until someone opens it for writing, and nobody does
// here. A run that opened it that way would hang until the wait in slice() gives up.
void SliceCliTest::fifosDoNotBlockTheRun() {
    QFETCH(bool, asLayout);
    // Each row needs its own name, because mkfifo fails when the path is already there.
    const QString fifo = m_dir.filePath(QStringLiteral("fifo-%1").arg(asLayout));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString out = m_dir.filePath(QStringLiteral("out-fifo-%1").arg(asLayout));
    // As a scan, the FIFO comes before a good page, so the page's being cut shows that the run
    // went on. As the layout, it leaves nothing to cut by, and the run ends.
    const Run r = asLayout ? slice({"--layout", fifo, "--out", out, m_page1})
                           : slice({"--layout", m_layoutFile, "--out", out, fifo, m_page1});
    QCOMPARE(r.exitCode, 1);
    if (asLayout) {
        QVERIFY2(r.err.contains(QStringLiteral("无法读取布局文件 %1：不是普通文件").arg(fifo)),
                 qPrintable(r.err));
    } else {
        // Scans are named by their file name alone, whereas the layout's message gives the full
        // path.
        QVERIFY2(r.err.contains(QStringLiteral("[1/2] %1：错误：无法读取图像：不是普通文件")
                                    .arg(QFileInfo(fifo).fileName())),
                 qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("已切 1 / 3 页")), qPrintable(r.out));
    }
}

void SliceCliTest::aPhotoTooBentFailsTheRun() {
    // A phone's photo whose lens bends the cells off where the marks put them: nothing is cut.
    synthetic::SheetScan sheet;
    sheet.dpi = 150;
    sheet.page = 2;
    sheet.canvasScale = 1.15;
    sheet.lensBend = 0.06;
    const QString photo = m_dir.filePath(QStringLiteral("bent.jpg"));
    QVERIFY(cv::imwrite(photo.toStdString(), synthetic::makeScan(m_template, sheet).grey));
    const QString out = m_dir.filePath(QStringLiteral("out-bent"));
    const Run r = slice({"--layout", m_layoutFile, "--out", out, photo});
    QCOMPARE(r.exitCode, 1);
    // The match stops after the page number and the word that follows, as the rest of the message
    // depends on how the photo was measured.
    QVERIFY2(r.err.contains(QStringLiteral("[1/1] bent.jpg：错误：第 2 页有")), qPrintable(r.err));
    QVERIFY2(r.out.contains(QStringLiteral("已切 0 / 3 页")), qPrintable(r.out));
}

void SliceCliTest::serviceRunsLogInAndCutByRevision_data() {
    QTest::addColumn<bool>("fromEnvironment");
    QTest::newRow("password on standard input") << false;
    QTest::newRow("password in SCRIBORA_PASSWORD") << true;
}

void SliceCliTest::serviceRunsLogInAndCutByRevision() {
    QFETCH(bool, fromEnvironment);
    FakePeer peer;
    serve(peer);
    // The space and the characters outside ASCII check that the password reaches the service
    // whole, whether it came as UTF-8 bytes on standard input or through the environment.
    const QString password = QStringLiteral("墨 水-%1").arg(fromEnvironment);
    const QString out = m_dir.filePath(QStringLiteral("out-service-%1").arg(fromEnvironment));
    // When the variable is set, standard input carries a different password. The login below must
    // still show the variable's, so the environment takes precedence.
    const Run r = slice(serviceArguments(peer, out) << m_regeneratedPage2 << m_page1,
                        fromEnvironment ? QByteArray("not this one\n") : password.toUtf8() + '\n',
                        fromEnvironment ? password : QString());
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const QList<QJsonObject> sent = logins(peer);
    // One login serves both scans, although they need two layouts.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).value("Uid").toString(), QStringLiteral("calligrapher"));
    QCOMPARE(sent.at(0).value("Pwd").toString(), password);
    QVERIFY(!r.err.contains(password) && !r.out.contains(password));
    // Each revision's layout fetched once, with the session.
    int layouts = 0;
    for (const FakePeer::Request& r : peer.requests) {
        if (!r.path.endsWith("/layout.json")) continue;
        ++layouts;
        // Just the name and value are sent back. Path and HttpOnly from the service's cookie are
        // instructions to the client and no part of the request.
        QCOMPARE(r.cookie, QByteArray("session=s3cr3t"));
    }
    QCOMPARE(layouts, 2);
    const QString regenerated = parseSliceLayout(m_regenerated.layoutJson)->revision;
    // regenerated2.png is given first and its line names no revision, while page1.jpg, of the
    // other revision, has its own spelled out.
    QVERIFY2(r.err.contains(QStringLiteral("[1/2] regenerated2.png：第 2 / 3 页")),
             qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("[2/2] page1.jpg：版本 %1 第 1 / 3 页")
                                .arg(parseSliceLayout(m_template.layoutJson)->revision)),
             qPrintable(r.err));
    QVERIFY2(r.out.contains(QStringLiteral("2 个版本的页面")), qPrintable(r.out));
    const Result<manifest::Manifest> kept =
        manifest::readFile(out + QStringLiteral("/manifest.json"));
    QVERIFY(kept.ok());
    // The manifest's head holds the revision of the scan given first, yet pages of both revisions
    // are kept in the one file.
    QCOMPARE(kept->head.revision, regenerated);
    QCOMPARE(kept->pages.size(), 2);
}

void SliceCliTest::aRevisionTheServiceLacksIsReported() {
    FakePeer peer;
    serve(peer);
    // Same id and characters, but hiding the grid changes the revision. serve() never registers
    // it, so its layout path falls to the default 404.
    const synthetic::Template gone =
        synthetic::smallTemplate(kUid, 15, [](TemplateParams& p) { p.TianGridVisible = false; });
    synthetic::SheetScan sheet;
    sheet.dpi = 150;
    const QString scan = m_dir.filePath(QStringLiteral("gone.png"));
    QVERIFY(cv::imwrite(scan.toStdString(), synthetic::makeScan(gone, sheet).grey));
    const QString out = m_dir.filePath(QStringLiteral("out-gone"));
    // page3.png belongs to a revision that is served, so it must still be cut after the first scan
    // has failed.
    const Run r = slice(serviceArguments(peer, out) << scan << m_page3, {}, QStringLiteral("pw"));
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(
        r.err.contains(
            QStringLiteral(
                "[1/2] gone.png：错误：服务 %1 上没有模板“切字测试”（%2）的版本 %3（HTTP 404）")
                .arg(peer.baseUrl(), kUid, parseSliceLayout(gone.layoutJson)->revision)),
        qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("[2/2] page3.png：第 3 / 3 页")), qPrintable(r.err));
    QVERIFY(r.err.contains(QStringLiteral("1 个扫描件没有切成")));
    QVERIFY2(r.out.contains(QStringLiteral("已切 1 / 3 页")), qPrintable(r.out));
}

void SliceCliTest::refusedLogins_data() {
    QTest::addColumn<QByteArray>("reply");  // the service's to the login; empty: not asked
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("password");  // SCRIBORA_PASSWORD; null: unset
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // This row reaches the service, which refuses: exit code 1 and the service's own wording. The
    // other three fail on an empty password before any request and end with 2, as usage errors do.
    QTest::newRow("wrong password")
        << QByteArray(
               R"({"Exception":true,"ExceptionMessage":"用户名或密码错误","ErrorCode":1002})")
        << QByteArray("wrong\n") << QString() << 1 << "登录失败：用户名或密码错误";
    QTest::newRow("empty line") << QByteArray() << QByteArray("\n") << QString() << 2 << "密码为空";
    QTest::newRow("nothing on standard input")
        << QByteArray() << QByteArray() << QString() << 2 << "密码为空";
    // A variable that is set but empty is an answer, not a gap to fill: the "pw" waiting on
    // standard input must not be used in its place.
    QTest::newRow("empty SCRIBORA_PASSWORD")
        << QByteArray() << QByteArray("pw\n") << QStringLiteral("") << 2 << "密码为空";
}

void SliceCliTest::refusedLogins() {
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, input);
    QFETCH(QString, password);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    FakePeer peer;
    serve(peer);
    // Replaces the successful login that serve() has just registered, so the order of the two
    // calls matters. The layouts stay available, and their not being fetched is then the command's
    // doing.
    peer.pathAnswers.insert(kLoginPath, {200, reply, 0, {}});
    const QString out = m_dir.filePath(QStringLiteral("out-refused-login"));
    const Run r = slice(serviceArguments(peer, out) << m_page1, input, password);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(r.err.startsWith(message), qPrintable(r.err));
    QCOMPARE(logins(peer).size(), reply.isEmpty() ? 0 : 1);
    QCOMPARE(peer.requests.size(), reply.isEmpty() ? 0 : 1);  // no layout asked for
    // The rows share one folder name, which works because none of them may create it.
    QVERIFY(!QFileInfo::exists(out));
}

// QTEST_MAIN creates the application object that the event loop needs, and slice() and the peers
// depend on that loop.
QTEST_MAIN(SliceCliTest)
#include "tst_slice_cli.moc"
