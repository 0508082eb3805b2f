// scribora-slice as scripts run it: its exit codes, progress and summary, and layout.json
// fetched from the service's link address; multi-page scans, a folder in use, a refused rerun,
// files that would block a reader and redirects off this machine.
#include "FakePeer.h"
#include "Slicer.h"
#include "SyntheticScans.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <opencv2/imgcodecs.hpp>

#include <sys/stat.h>

namespace {

const QString kUid = QStringLiteral("534a5281-21fa-4954-92c8-92ca5e4ff50a");

struct Run {
    int exitCode = -1;
    QString out, err;
};

Run slice(const QStringList& arguments) {
    QProcess p;
    QSignalSpy finished(&p, &QProcess::finished);
    p.start(QStringLiteral(SCRIBORA_SLICE_BIN), arguments);
    // The event loop keeps running, so a loopback peer in this process can answer.
    if (!finished.wait(60000)) p.kill();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Every file of a folder with its inode and modification time: what a run changed.
QStringList folderState(const QString& dir) {
    QStringList state;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        state.append(QStringLiteral("%1 %2 %3.%4")
                         .arg(path)
                         .arg(st.st_ino)
                         .arg(st.st_mtim.tv_sec)
                         .arg(st.st_mtim.tv_nsec));
    }
    state.sort();
    return state;
}

}  // namespace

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

private:
    QTemporaryDir m_dir;
    synthetic::Template m_template;
    QString m_layoutFile, m_page1, m_page3;
};

void SliceCliTest::initTestCase() {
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
    sheet.page = 3;
    sheet.turned = true;
    m_page3 = m_dir.filePath(QStringLiteral("page3.png"));
    QVERIFY(cv::imwrite(m_page3.toStdString(), synthetic::makeScan(m_template, sheet).grey));
}

void SliceCliTest::usageErrors_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("no scans") << QStringList{"--layout", "l.json", "--out", "o"};
    QTest::newRow("no --out") << QStringList{"--layout", "l.json", "scan.png"};
    QTest::newRow("unknown option") << QStringList{"--layout", "l.json", "--out", "o", "--x", "s"};
}

void SliceCliTest::usageErrors() {
    QFETCH(QStringList, arguments);
    const Run r = slice(arguments);
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.err.contains(QStringLiteral("用法：scribora-slice")));
}

void SliceCliTest::layoutFromTheLinkAddress() {
    FakePeer peer;
    peer.answerJson(m_template.layoutJson);
    peer.answerJson(m_template.layoutJson);
    const QString link = peer.baseUrl() + QStringLiteral("/t/KEY/templates/%1/").arg(kUid);
    const QString out = m_dir.filePath(QStringLiteral("out"));
    const QString junk = m_dir.filePath(QStringLiteral("missing.tif"));

    // One scan cannot be read: reported, the other still cut, and the run fails.
    Run r = slice({"--layout", link, "--out", out, m_page3, junk});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(peer.requests.value(0).path,
             QStringLiteral("/t/KEY/templates/%1/layout.json").arg(kUid).toUtf8());
    QVERIFY2(r.err.contains(QStringLiteral("[1/2] page3.png：第 3 / 3 页")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("[2/2] missing.tif：错误：无法打开图像")),
             qPrintable(r.err));
    QVERIFY2(r.out.contains(QStringLiteral("已切 1 / 3 页")), qPrintable(r.out));
    QVERIFY(r.out.contains(QStringLiteral("尚未扫描的页：1、2")));
    QVERIFY(QFile::exists(out + QStringLiteral("/summary.txt")));

    // The next run adds page 1; page 3 stays as it was.
    r = slice({"--layout", link + QStringLiteral("layout.json"), "--out", out, m_page1});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains(QStringLiteral("已切 2 / 3 页")), qPrintable(r.out));
    const char32_t first = m_template.characters.at(0);
    QVERIFY(
        QFile::exists(out + QStringLiteral("/%1/%1_1.png")
                                .arg(QStringLiteral("U+%1").arg(uint(first), 4, 16).toUpper())));
}

void SliceCliTest::plainHttpToAnotherHostIsRefused() {
    const Run r = slice({"--layout", "http://studio.example/t/KEY/templates/x/", "--out",
                         m_dir.filePath(QStringLiteral("never")), m_page1});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("拒绝以明文 HTTP")), qPrintable(r.err));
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
    const QByteArray target = offLoopback ? QByteArray("http://studio.example/t/KEY/layout.json")
                                          : second.baseUrl().toUtf8() + "/t/KEY/layout.json";
    first.answerRedirect(302, target);
    const QString out = m_dir.filePath(QStringLiteral("out-redirect-%1").arg(offLoopback));
    const Run r = slice({"--layout", first.baseUrl() + QStringLiteral("/t/KEY/templates/x/"),
                         "--out", out, m_page1});
    if (offLoopback) {
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("重定向到别处：拒绝以明文 HTTP 从非本机下载布局")),
                 qPrintable(r.err));
        QVERIFY(!r.err.contains(QStringLiteral("KEY")));
        QVERIFY(!QFileInfo::exists(out));
    } else {
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(second.requests.size(), 1);
        QVERIFY2(r.out.contains(QStringLiteral("已切 1 / 3 页")), qPrintable(r.out));
    }
}

void SliceCliTest::everyPageOfATiffIsCut() {
    synthetic::SheetScan sheet;
    sheet.dpi = 150;
    sheet.page = 2;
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
    QVERIFY(slice({"--layout", m_layoutFile, "--out", out, m_page3}).exitCode == 0);
    Result<SliceLayout> layout = parseSliceLayout(m_template.layoutJson);
    QVERIFY(layout.ok());
    // This process holds the folder, as a run that has not finished.
    Slicer running(std::move(layout).value(), out, false);
    QVERIFY(running.open().ok());
    const QStringList before = folderState(out);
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
    const QByteArray text = summary.readAll();
    summary.close();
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

void SliceCliTest::fifosDoNotBlockTheRun() {
    QFETCH(bool, asLayout);
    const QString fifo = m_dir.filePath(QStringLiteral("fifo-%1").arg(asLayout));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString out = m_dir.filePath(QStringLiteral("out-fifo-%1").arg(asLayout));
    const Run r = asLayout ? slice({"--layout", fifo, "--out", out, m_page1})
                           : slice({"--layout", m_layoutFile, "--out", out, fifo, m_page1});
    QCOMPARE(r.exitCode, 1);
    if (asLayout) {
        QVERIFY2(r.err.contains(QStringLiteral("无法读取布局文件 %1：不是普通文件").arg(fifo)),
                 qPrintable(r.err));
    } else {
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
    QVERIFY2(r.err.contains(QStringLiteral("[1/1] bent.jpg：错误：第 2 页有")), qPrintable(r.err));
    QVERIFY2(r.out.contains(QStringLiteral("已切 0 / 3 页")), qPrintable(r.out));
}

QTEST_MAIN(SliceCliTest)
#include "tst_slice_cli.moc"
