// Scans of templates the studio has regenerated since printing: every page cut by the layout of
// the revision its code names, fetched from a loopback service that keeps every revision;
// revisions of one template in one folder, several templates in folders of their own, pages of
// a revision the service does not have reported while the others are cut.
#include "FakePeer.h"
#include "LayoutBook.h"
#include "Manifest.h"
#include "SliceLayout.h"
#include "SliceRun.h"
#include "Slicer.h"
#include "SyntheticScans.h"
#include "TemplateFolders.h"
#include "TemplatePaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <opencv2/imgcodecs.hpp>

using synthetic::SheetScan;

namespace {

// The first eight characters become a folder name's suffix when two titles clash: 534a5281 here,
// 7d1c9a40 for the namesake.
const QString kUid = QStringLiteral("534a5281-21fa-4954-92c8-92ca5e4ff50a");
const QString kOtherUid = QStringLiteral("0f0e0d0c-0b0a-4908-8706-050403020100");
// Another template of the same title as kUid's.
const QString kNamesakeUid = QStringLiteral("7d1c9a40-5e2b-4c6f-9a3d-2b8e0f1a6c55");
// init() serves nothing under this uid, so a request for it gets the peer's default 404.
const QString kUnknownUid = QStringLiteral("99999999-8888-4777-8666-555555555555");

// A fixture whose layout does not parse would make each later comparison meaningless, so this ends
// the whole test program instead of failing one test.
SliceLayout parsed(const synthetic::Template& t) {
    Result<SliceLayout> l = parseSliceLayout(t.layoutJson);
    if (!l.ok()) qFatal("%s", qPrintable(l.error()));
    return std::move(l).value();
}

// The revision comes out of the generated layout and is not chosen by the tests. Changing a
// fixture's parameters can change it, so expectations call this instead of spelling a revision
// out.
QString revisionOf(const synthetic::Template& t) {
    return parsed(t).revision;
}

// Used both as the key the peer answers under and as the path expected in a request, so it begins
// with the slash a request path has.
QByteArray layoutPath(const synthetic::Template& t) {
    return ('/' + wire::templatePath::revisionDir(t.params.Uid, revisionOf(t)) +
            wire::templatePath::kLayoutFile)
        .toUtf8();
}

// Sorted by name, without hidden entries. A folder that does not exist gives an empty list too.
QStringList names(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

// Templates and scans are made once and shared by all tests, while the peer is new for each test
// and each data row, so request counts start at zero. Tests write to output folders with names of
// their own under m_dir, because a manifest left by one would change what the next one finds.
class SliceRevisionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void revisionsOfOneTemplateShareAFolder();
    void withoutTheServiceOtherRevisionsAreRefused_data();
    void withoutTheServiceOtherRevisionsAreRefused();
    void severalTemplatesGoIntoFoldersOfTheirOwn();
    void laterRunsFindEachTemplatesFolder();
    void theServiceBookAsksEachRevisionOnce();
    void theServiceBookRefuses_data();
    void theServiceBookRefuses();
    void folderNamesAreSafe_data();
    void folderNamesAreSafe();

private:
    // The page as a scan file of its own (made once).
    QString scan(const synthetic::Template& t, int page, const QString& name);
    // A new book at each call, with no layouts yet: whoever wants fetched layouts kept between
    // runs must share one book.
    std::shared_ptr<ServiceLayoutBook> book() const;
    void serve(const synthetic::Template& t);

    QTemporaryDir m_dir;
    std::unique_ptr<FakePeer> m_peer;
    synthetic::Template m_first;   // the template as printed first
    synthetic::Template m_second;  // regenerated: smaller cells, more characters
    synthetic::Template m_other, m_namesake;
    synthetic::Template m_unserved;  // a revision of m_other the service does not keep
};

// Besides making the templates, checks that they differ where the tests need them to. Without
// these differences a page cut by the wrong layout could still pass.
void SliceRevisionsTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_first = synthetic::smallTemplate(kUid, 15);
    m_second = synthetic::smallTemplate(kUid, 20, [](TemplateParams& p) {
        p.WidthOut = p.HeightOut = 120;
        p.MarginT = 70;
    });
    m_other = synthetic::smallTemplate(
        kOtherUid, 15, [](TemplateParams& p) { p.Title = QStringLiteral("另一个模板"); });
    // Same parameters as m_first but for the uid, so the default title clashes and the two folders
    // need telling apart.
    m_namesake = synthetic::smallTemplate(kNamesakeUid, 15);
    // Differs from m_other only in the grid's visibility, which is enough to give another revision
    // of the same uid.
    m_unserved = synthetic::smallTemplate(kOtherUid, 15, [](TemplateParams& p) {
        p.Title = QStringLiteral("另一个模板");
        p.TianGridVisible = false;
    });
    const SliceLayout first = parsed(m_first), second = parsed(m_second);
    QCOMPARE(second.uid, first.uid);
    QVERIFY(second.revision != first.revision);
    // firstCellOfPage.at(1) is the index of the second page's first cell, which is also the number
    // of cells on the first page. The cell counts checked later tell the layouts apart by it.
    QVERIFY(second.firstCellOfPage.at(1) != first.firstCellOfPage.at(1));
    // The second's code is not where the first puts it: it is read without the first's help.
    QVERIFY(second.marks.code != first.marks.code);
    QVERIFY(revisionOf(m_unserved) != revisionOf(m_other));
}

// Runs before each test function and each data row. Paths not served here answer 404, which is how
// m_unserved, left out of the list, becomes a revision the service lacks.
void SliceRevisionsTest::init() {
    m_peer = std::make_unique<FakePeer>();
    m_peer->defaultAnswer = {404, "not found", 0, {}};
    for (const synthetic::Template* t : {&m_first, &m_second, &m_other, &m_namesake}) serve(*t);
}

void SliceRevisionsTest::serve(const synthetic::Template& t) {
    // theServiceBookRefuses() inserts under the same path later to put a bad answer in place of
    // this one.
    m_peer->pathAnswers.insert(layoutPath(t), {200, t.layoutJson, 0, {}});
}

std::shared_ptr<ServiceLayoutBook> SliceRevisionsTest::book() const {
    return std::make_shared<ServiceLayoutBook>(
        QUrl(m_peer->baseUrl() + u'/'), QList<QNetworkCookie>{QNetworkCookie("session", "s3cr3t")});
}

// The name is the cache key: once the file exists, template and page are not looked at. One name
// must therefore stand for the same template and page in all tests. Returns an empty path if the
// image cannot be written.
QString SliceRevisionsTest::scan(const synthetic::Template& t, int page, const QString& name) {
    const QString path = m_dir.filePath(name);
    if (QFile::exists(path)) return path;
    SheetScan sheet;
    sheet.page = page;
    sheet.dpi = 150;
    // Cell 0 alone is inked and the others stay blank, which is what the written and blank counts
    // in the summary rest on.
    sheet.inked = {0};
    // Odd pages lean 1 degree and even ones 1.5 degrees the other way, so cutting has to cope with
    // a tilt in both directions.
    sheet.angleDegrees = page % 2 ? 1 : -1.5;
    if (!cv::imwrite(QFile::encodeName(path).toStdString(), synthetic::makeScan(t, sheet).grey))
        return {};
    return path;
}

// Two slicers work on one folder in turn: the first cuts a page of the first revision, the second
// is given the regenerated layout and must add to what is there without taking the folder over.
void SliceRevisionsTest::revisionsOfOneTemplateShareAFolder() {
    const QString out = m_dir.filePath(QStringLiteral("out-revisions"));
    const SliceLayout first = parsed(m_first), second = parsed(m_second);
    const std::shared_ptr<LayoutBook> service = book();
    {
        // The scope ends this slicer before its manifest is edited and a second slicer opens the
        // folder.
        Slicer slicer(service, std::make_shared<const SliceLayout>(first), out, false);
        QVERIFY(slicer.open().ok());
        const Result<Slicer::PageCut> cut = slicer.sliceScan(scan(m_first, 1, "first-1.png"));
        QVERIFY2(cut.ok(), qPrintable(cut.error()));
        // No revision in the message, as the page is of the revision the folder began with. Pages
        // of the other one are announced with theirs further down.
        QVERIFY2(cut->message.startsWith(QStringLiteral("第 1 / 3 页")), qPrintable(cut->message));
    }
    // As a manifest read before pages named their revision.
    QFile manifestFile(out + QStringLiteral("/manifest.json"));
    QVERIFY(manifestFile.open(QIODevice::ReadOnly));
    QByteArray text = manifestFile.readAll();
    manifestFile.close();
    // Only a page's entry has "scan" right after its revision, so the head keeps its own. The
    // count of 1 below also proves that the pattern matched: an untouched text would hold the
    // revision at least twice.
    text.replace(QStringLiteral("\"revision\":\"%1\",\"scan\"").arg(first.revision).toUtf8(),
                 "\"scan\"");
    // The edited text is shorter than the file was, so the old end must not stay behind it.
    QVERIFY(manifestFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    manifestFile.write(text);
    manifestFile.close();
    QCOMPARE(text.count(first.revision.toUtf8()), 1);  // the head's alone

    // A run that meets the regenerated sheets first adds them to the folder, by their layout.
    const std::vector<cv::Mat> pages = {
        cv::imread(QFile::encodeName(scan(m_second, 2, "second-2.png")).toStdString(),
                   cv::IMREAD_GRAYSCALE),
        cv::imread(QFile::encodeName(scan(m_second, 1, "second-1.png")).toStdString(),
                   cv::IMREAD_GRAYSCALE)};
    // Sheet 2 comes before sheet 1 in the TIFF, so that page order in the manifest can be told
    // from scan order.
    const QString tiff = m_dir.filePath(QStringLiteral("second.tif"));
    QVERIFY(cv::imwritemulti(QFile::encodeName(tiff).toStdString(), pages));
    Slicer slicer(service, std::make_shared<const SliceLayout>(second), out, false);
    QVERIFY(slicer.open().ok());
    QStringList lines;
    QVERIFY(slicer
                .sliceScan(tiff,
                           [&](const Slicer::ScanPage&, const Result<Slicer::PageCut>& cut) {
                               // Errors are collected like messages, so a page that fails shows up
                               // in the comparisons below with its reason.
                               lines.append(cut.ok() ? cut->message : cut.error());
                               return true;
                           })
                .ok());
    QCOMPARE(lines.size(), 2);
    const QString pageCount = QString::number(second.pageCount);
    // The revision is named although this slicer was given that very layout: what counts is the
    // folder's first revision, not the slicer's.
    QVERIFY2(lines.at(0).startsWith(
                 QStringLiteral("版本 %1 第 2 / %2 页").arg(second.revision, pageCount)),
             qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).startsWith(
                 QStringLiteral("版本 %1 第 1 / %2 页").arg(second.revision, pageCount)),
             qPrintable(lines.at(1)));
    // The first page again, of the first revision: a page of its own, cut already.
    const Result<Slicer::PageCut> again = slicer.sliceScan(scan(m_first, 1, "first-1.png"));
    // Page 1 of the second revision was cut as well, so a repeat is recognised by revision and
    // page together. It also shows that the entry stripped of its revision is taken to be of the
    // head's.
    QVERIFY(!again.ok());
    QVERIFY2(again.error().startsWith(QStringLiteral("第 1 页已经切过")),
             qPrintable(again.error()));

    const Result<manifest::Manifest> kept = manifest::readFile(slicer.manifestPath());
    QVERIFY2(kept.ok(), qPrintable(kept.error()));
    // The head still describes the first revision after a run started with the second.
    QCOMPARE(kept->head.revision, first.revision);
    QCOMPARE(kept->head.pageCount, first.pageCount);
    QCOMPARE(kept->pages.size(), 3);
    // The missing revision has been filled in from the head.
    QCOMPARE(kept->pages.at(0).revision, first.revision);
    QCOMPARE(kept->pages.at(1).revision, second.revision);
    // Pages of a revision are ordered by page number, not by when they were cut: sheet 2 was the
    // TIFF's first image, hence scanPage 1, yet it follows sheet 1.
    QCOMPARE(kept->pages.at(1).page, 1);
    QCOMPARE(kept->pages.at(2).page, 2);
    QCOMPARE(kept->pages.at(2).scanPage, 1);
    // Each page cut by its own layout: its cell count, and its cells' size at 150 dpi.
    QHash<QString, int> cellsOf;
    for (const manifest::Cell& c : kept->cells) {
        // Keyed by revision and page number run together, because both revisions have a page 1.
        ++cellsOf[c.revision + QString::number(c.page)];
        const SliceLayout& l = c.revision == first.revision ? first : second;
        const cv::Mat image = cv::imread(QFile::encodeName(out + u'/' + c.file).toStdString());
        QVERIFY2(!image.empty(), qPrintable(c.file));
        // Frames are measured in 1/72 inch and the scans have 150 dpi: a frame 48 wide should give
        // 100 pixels, and 97 to 103 would pass.
        QVERIFY(std::abs(image.cols - l.cells.at(0).frame.width() * 150 / 72) <= 3);
        QCOMPARE(c.file, manifest::cellFileName(c.character, c.repeat, c.revision, first.revision));
    }
    // Here the index of the second page's first cell serves as the first page's cell count.
    QCOMPARE(cellsOf.value(first.revision + u'1'), first.firstCellOfPage.at(1));
    QCOMPARE(cellsOf.value(second.revision + u'1'), second.firstCellOfPage.at(1));
    // The same character and repeat in both revisions, in files of their own.
    const QString name = codePointName(first.cells.at(0).character);
    QCOMPARE(second.cells.at(0).character, first.cells.at(0).character);
    // The folder's first revision has plain file names and a later one adds ".r" and its revision,
    // so new pages do not overwrite earlier cells.
    QVERIFY(QFile::exists(out + QStringLiteral("/%1/%1_1.png").arg(name)));
    QVERIFY(QFile::exists(out + QStringLiteral("/%1/%1_1.r%2.png").arg(name, second.revision)));

    // The summary keeps a line for each revision's pages but adds up the written repeats of a
    // character over both.
    const QString summary = slicer.summary();
    QVERIFY2(summary.contains(QStringLiteral("2 个版本的页面")), qPrintable(summary));
    QVERIFY(summary.contains(
        QStringLiteral("版本 %1（最先切入的版本）：已切 1 / 3 页；尚未扫描的页：2、3")
            .arg(first.revision)));
    QVERIFY(summary.contains(
        QStringLiteral("版本 %1：已切 2 / %2 页").arg(second.revision, pageCount)));
    // Written once of twice on each revision's first page: two of the two asked for.
    const char32_t c = first.cells.at(0).character;
    // Each first page has repeat 1 inked and repeat 2 blank: 1 + 1 makes 2 of the 2 wanted, while
    // both blanks are still listed, the second with its revision.
    QVERIFY2(summary.contains(
                 QStringLiteral(
                     "%1 %2：已写 2 / 2，空白：第 2 遍（第 1 页）、第 2 遍（版本 %3 第 1 页）")
                     .arg(name, QString::fromUcs4(&c, 1), second.revision)),
             qPrintable(summary));
    // From the heading to the end of the summary. The first character has its 2 of 2 and must be
    // absent, while the character of cell 2, blank on both pages, must be listed. Were the heading
    // missing, mid(-1) would return the whole text and the last check would fail.
    const QString rewrite = summary.mid(summary.indexOf(QStringLiteral("需要重写的字")));
    QVERIFY(rewrite.contains(codePointName(first.cells.at(2).character)));
    QVERIFY(!rewrite.contains(name));
    // Both revisions asked for once each, and no more.
    QCOMPARE(m_peer->requests.size(), 2);
    for (const FakePeer::Request& r : m_peer->requests)
        QCOMPARE(r.cookie, QByteArray("session=s3cr3t"));
}

void SliceRevisionsTest::withoutTheServiceOtherRevisionsAreRefused_data() {
    QTest::addColumn<bool>("otherTemplate");
    QTest::newRow("another revision") << false;
    QTest::newRow("another template") << true;
}

// This slicer is built from a single layout and no book, so it has nowhere to look up another
// revision or template.
void SliceRevisionsTest::withoutTheServiceOtherRevisionsAreRefused() {
    QFETCH(bool, otherTemplate);
    // The flag becomes 0 or 1, which gives each row a folder of its own.
    const QString out = m_dir.filePath(QStringLiteral("out-offline-%1").arg(otherTemplate));
    Slicer slicer(parsed(m_first), out, false);
    QVERIFY(slicer.open().ok());
    const Result<Slicer::PageCut> cut = otherTemplate
                                            ? slicer.sliceScan(scan(m_other, 1, "other-1.png"))
                                            : slicer.sliceScan(scan(m_second, 1, "second-1.png"));
    QVERIFY(!cut.ok());
    // Another template is named by uid, another revision of the same template by revision. Only
    // the start is compared, so the message may go on after it.
    const QString expected =
        otherTemplate ? QStringLiteral("这一页属于另一个模板（%1），不是“切字测试”（%2）")
                            .arg(kOtherUid, kUid)
                      : QStringLiteral("这一页印自模板的另一个版本（%1），布局是版本 %2")
                            .arg(revisionOf(m_second), revisionOf(m_first));
    QVERIFY2(cut.error().startsWith(expected), qPrintable(cut.error()));
    // Neither opening the slicer nor the refused page leaves a manifest or a cell folder behind.
    QCOMPARE(names(out), QStringList());
}

void SliceRevisionsTest::severalTemplatesGoIntoFoldersOfTheirOwn() {
    // In one PDF and loose pages: two revisions of one template, another template, a third
    // of the first one's title, a revision the service does not keep, and a template it does
    // not know.
    const QString pdf = m_dir.filePath(QStringLiteral("mixed.pdf"));
    {
        // The scope closes the PDF before the run reads it. Its three pages come first, so the
        // steps are numbered 0 first-2, 1 other-1, 2 second-1, 3 unserved-1, 4 namesake-3, 5
        // unknown-1.
        synthetic::ScanPdf file(pdf, 150);
        for (const QString& page :
             {scan(m_first, 2, "first-2.png"), scan(m_other, 1, "other-1.png"),
              scan(m_second, 1, "second-1.png")})
            QVERIFY(file.addPage(
                cv::imread(QFile::encodeName(page).toStdString(), cv::IMREAD_GRAYSCALE)));
        QVERIFY(file.finish());
    }
    const synthetic::Template unknown = synthetic::smallTemplate(kUnknownUid, 15);
    const QStringList scans{pdf, scan(m_unserved, 1, "unserved-1.png"),
                            scan(m_namesake, 3, "namesake-3.png"),
                            scan(unknown, 1, "unknown-1.png")};
    const QString out = m_dir.filePath(QStringLiteral("out-mixed"));
    SliceRun run(book(), out, false);
    // Each page is reported twice, once when read and once when cut. The lists keep the two apart.
    QList<SliceRun::Step> read, cut;
    const Result<void> ran = run.run(scans, [&](const SliceRun::Step& step) {
        (step.cutting ? cut : read).append(step);
        return true;
    });
    QVERIFY2(ran.ok(), qPrintable(ran.error()));
    // Three pages in the PDF and three loose ones.
    QCOMPARE(read.size(), 6);
    QCOMPARE(cut.size(), 6);
    // Pages that could not be cut count as done too, so progress reaches 6 of 6 in spite of two
    // failures.
    QCOMPARE(cut.last().done, 6);
    QCOMPARE(cut.last().total, 6);

    // Named by title, the namesakes told apart by their uid.
    const QString first = QStringLiteral("切字测试-534a5281"),
                  namesake = QStringLiteral("切字测试-7d1c9a40");
    QCOMPARE(names(out), (QStringList{first, namesake, QStringLiteral("另一个模板")}));
    // Folders are in the order their templates were first met, unlike the sorted listing above.
    // The unserved and unknown pages add none.
    QCOMPARE(run.folders(), (QStringList{out + u'/' + first, out + QStringLiteral("/另一个模板"),
                                         out + u'/' + namesake}));
    for (int i : {0, 1, 2, 4}) QVERIFY2(cut.at(i).ok, qPrintable(cut.at(i).text));
    QVERIFY2(cut.at(0).text.startsWith(QStringLiteral("“切字测试”：第 2 / 3 页")),
             qPrintable(cut.at(0).text));
    QVERIFY2(cut.at(1).text.startsWith(QStringLiteral("“另一个模板”：第 1 / 3 页")),
             qPrintable(cut.at(1).text));
    // The revision missing is named by its template's title, as another revision gave it.
    QVERIFY(!cut.at(3).ok);
    QCOMPARE(cut.at(3).name, QStringLiteral("unserved-1.png"));
    QVERIFY2(
        cut.at(3).text.contains(QStringLiteral("没有模板“另一个模板”（%1）的版本 %2（HTTP 404）")
                                    .arg(kOtherUid, revisionOf(m_unserved))),
        qPrintable(cut.at(3).text));
    // No layout of this uid was ever served, so there is no title to show and the message has the
    // bare uid.
    QVERIFY(!cut.at(5).ok);
    QVERIFY2(cut.at(5).text.contains(QStringLiteral("没有模板 %1 的版本").arg(kUnknownUid)),
             qPrintable(cut.at(5).text));
    QCOMPARE(run.failedScans(), 2);

    const Result<manifest::Manifest> kept =
        manifest::readFile(out + u'/' + first + QStringLiteral("/manifest.json"));
    QVERIFY(kept.ok());
    // The PDF's first page is of this revision, and the regenerated page joined its folder as the
    // second entry.
    QCOMPARE(kept->head.revision, revisionOf(m_first));
    QCOMPARE(kept->pages.size(), 2);
    QCOMPARE(kept->pages.at(1).revision, revisionOf(m_second));
    QCOMPARE(manifest::readFile(out + QStringLiteral("/另一个模板/manifest.json"))->head.uid,
             kOtherUid);
    QVERIFY(run.saveSummaries().ok());
    for (const QString& folder : run.folders())
        QVERIFY(QFile::exists(folder + QStringLiteral("/summary.txt")));
    const QString summary = run.summary();
    // Four uids were scanned, but the unknown one has no layout and is not counted.
    QVERIFY2(summary.startsWith(QStringLiteral("这些扫描件属于 3 个模板")), qPrintable(summary));
}

// Each run starts knowing nothing of the ones before, so only what lies in the output folder can
// tell it where a template's pages went.
void SliceRevisionsTest::laterRunsFindEachTemplatesFolder() {
    const QString out = m_dir.filePath(QStringLiteral("out-later"));
    const auto cutInto = [&](const QStringList& scans) {
        SliceRun run(book(), out, false);
        const Result<void> ran = run.run(scans, [](const SliceRun::Step&) { return true; });
        // Only printed, as a help in reading a failure. The folder lists and the page counts at
        // the end decide the test.
        if (!ran.ok() || run.failedScans()) qWarning() << ran.error() << run.summary();
        return run.folders();
    };
    // One template: into the folder itself.
    QCOMPARE(cutInto({scan(m_first, 2, "first-2.png")}), QStringList{out});
    // It stays there when another comes, which gets a folder inside.
    QCOMPARE(cutInto({scan(m_other, 1, "other-1.png"), scan(m_second, 1, "second-1.png")}),
             (QStringList{out + QStringLiteral("/另一个模板"), out}));
    // Alone again, the other finds its folder.
    QCOMPARE(cutInto({scan(m_other, 2, "other-2.png")}),
             QStringList{out + QStringLiteral("/另一个模板")});
    // One page from the second run and one from the third.
    QCOMPARE(manifest::readFile(out + QStringLiteral("/另一个模板/manifest.json"))->pages.size(),
             2);
    // first-2 and second-1: the regenerated page found the folder by its template's uid, though
    // its revision is new there.
    QCOMPARE(manifest::readFile(out + QStringLiteral("/manifest.json"))->pages.size(), 2);
}

void SliceRevisionsTest::theServiceBookAsksEachRevisionOnce() {
    // The base is passed as the peer gives it, while book() appends a slash. The request path must
    // come out right either way.
    ServiceLayoutBook service(QUrl(m_peer->baseUrl()), {QNetworkCookie("session", "s3cr3t")});
    QVERIFY(service.known().isEmpty());
    const Result<LayoutBook::Layout> second = service.layout(kUid, revisionOf(m_second));
    QVERIFY2(second.ok(), qPrintable(second.error()));
    // The two revisions differ in their number of characters, so the cell count shows which layout
    // came back.
    QCOMPARE((*second)->cells.size(), parsed(m_second).cells.size());
    QCOMPARE(m_peer->requests.size(), 1);
    QCOMPARE(m_peer->requests.at(0).path, layoutPath(m_second));
    QCOMPARE(m_peer->requests.at(0).cookie, QByteArray("session=s3cr3t"));
    // Answered from what the book holds. The total of 2 requests checked below leaves room for
    // only one for this revision and one for the missing one.
    QVERIFY(service.layout(kUid, revisionOf(m_second)).ok());
    // A revision missing is asked once too, and named by the title another revision gave.
    for (int i = 0; i < 2; ++i) {
        const Result<LayoutBook::Layout> missing = service.layout(kUid, QStringLiteral("0000ABCD"));
        QVERIFY(!missing.ok());
        QCOMPARE(missing.errorCode(), 404);
        QVERIFY2(
            missing.error().contains(
                QStringLiteral("没有模板“切字测试”（%1）的版本 0000ABCD（HTTP 404）").arg(kUid)),
            qPrintable(missing.error()));
    }
    // The 404 was remembered, since the second round sent nothing.
    QCOMPARE(m_peer->requests.size(), 2);
    // A revision that failed to load is not among the known ones.
    QCOMPARE(service.known().size(), 1);
    QCOMPARE(service.titleOf(kUid), QStringLiteral("切字测试"));
}

// A row with 0 requests must be refused before anything is sent, one with 1 only after the peer's
// answer has been seen.
void SliceRevisionsTest::theServiceBookRefuses_data() {
    QTest::addColumn<QString>("base");  // empty: the peer's
    QTest::addColumn<QString>("uid");
    QTest::addColumn<int>("status");          // the peer's answer
    QTest::addColumn<bool>("servesAnother");  // the first revision's layout for the second's
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no session") << QString() << kUid << 403 << false << 1
                                << "HTTP 403）：登录已失效";
    // The redirect is reported and not followed.
    QTest::newRow("a redirect") << QString() << kUid << 302 << false << 1 << "回答 HTTP 302";
    // The answer is a valid layout of the right uid with status 200, so only a check of the
    // revision inside it can refuse it.
    QTest::newRow("another revision's layout")
        << QString() << kUid << 200 << true << 1 << "服务给出的布局是模板";
    // A uid goes into the request path, so one of another form is turned down before a path is
    // built from it.
    QTest::newRow("a uid of another system")
        << QString() << QStringLiteral("../../etc") << 200 << false << 0 << "另一个系统的模板";
    // The peer is plain HTTP as well, but on loopback, so it is the host that makes the difference
    // here.
    QTest::newRow("plain HTTP to another host") << QStringLiteral("http://studio.example/") << kUid
                                                << 200 << false << 0 << "拒绝以明文 HTTP";
}

void SliceRevisionsTest::theServiceBookRefuses() {
    QFETCH(QString, base);
    QFETCH(QString, uid);
    QFETCH(int, status);
    QFETCH(bool, servesAnother);
    QFETCH(int, requests);
    QFETCH(QString, reason);
    FakePeer::Answer answer{status, servesAnother ? m_first.layoutJson : QByteArray("{}"), 0, {}};
    if (status == 302) answer.location = "http://studio.example/layout.json";
    // Takes the place of the good answer init() put under this path. The other paths still answer
    // as usual.
    m_peer->pathAnswers.insert(layoutPath(m_second), answer);
    ServiceLayoutBook service(QUrl(base.isEmpty() ? m_peer->baseUrl() : base),
                              {QNetworkCookie("session", "s3cr3t")});
    const Result<LayoutBook::Layout> l = service.layout(uid, revisionOf(m_second));
    QVERIFY(!l.ok());
    QVERIFY2(l.error().contains(reason), qPrintable(l.error()));
    // Error texts are shown to users, so the session cookie must not turn up in them, whatever the
    // reason.
    QVERIFY(!l.error().contains(QStringLiteral("s3cr3t")));
    QCOMPARE(m_peer->requests.size(), requests);
}

void SliceRevisionsTest::folderNamesAreSafe_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "楷书 田字格"
                           << "楷书 田字格";
    // Nine characters that some file system forbids or treats specially, each replaced by one
    // underscore.
    QTest::newRow("separators") << "a/b\\c:d*e?f\"g<h>i|j"
                                << "a_b_c_d_e_f_g_h_i_j";
    // The slash becomes an underscore and the dots on both sides go, so nothing is left that could
    // lead out of the folder.
    QTest::newRow("a way up") << "../.."
                              << "_";
    QTest::newRow("hidden") << ".隐藏"
                            << "隐藏";
    // Without its leading dashes the name cannot be mistaken for an option on a command line.
    QTest::newRow("an option") << "--force"
                               << "force";
    QTest::newRow("a line break") << "一\n二"
                                  << "一_二";
    // A blank title leaves nothing to name a folder by, so a fixed name stands in.
    QTest::newRow("nothing") << "  "
                             << "模板";
    // Cut to 60 characters. At 3 bytes each in UTF-8 that is 180 bytes, which leaves room for a
    // uid suffix of 9 within the usual limit of 255 for a name.
    QTest::newRow("long") << QString(100, u'字') << QString(60, u'字');
}

void SliceRevisionsTest::folderNamesAreSafe() {
    QFETCH(QString, title);
    QFETCH(QString, name);
    QCOMPARE(templatefolders::safeName(title), name);
}

// The class with Q_OBJECT is declared in a .cpp file, so its moc output has to be included below
// for the test to link.
QTEST_MAIN(SliceRevisionsTest)
#include "tst_slice_revisions.moc"
