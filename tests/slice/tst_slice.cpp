// Scans made from the service's own pages, cut back into cells: every page found whatever its
// resolution, skew and orientation; every cell cut where it was printed; exactly the written
// cells reported as written; bad scans reported while the others are still cut.
#include "Manifest.h"
#include "PageCode.h"
#include "SliceLayout.h"
#include "Slicer.h"
#include "SyntheticScans.h"
#include "protocol/TemplateParams.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <ZXing/ReadBarcode.h>

using synthetic::SheetScan;

namespace {

const QString kUid = QStringLiteral("534a5281-21fa-4954-92c8-92ca5e4ff50a");
// Differs from kUid, so a slicer set up for kUid has to turn its pages away.
const QString kOtherUid = QStringLiteral("0f0e0d0c-0b0a-4908-8706-050403020100");

// Which template a scan is of.
constexpr int kSmall = 0, kDense = 1, kCurrent = 2;

// Which cells of each page carry ink.
const QSet<int> kInked[] = {{0, 4, 11}, {1, 2, 3, 7}, {5}};

// Takes pages 1 to 3, as kInked has three sets. For a later page, set page and inked on the
// result.
SheetScan sheet(int page, double dpi, double angle, bool turned = false) {
    SheetScan s;
    s.page = page;
    s.inked = kInked[page - 1];
    s.dpi = dpi;
    s.angleDegrees = angle;
    s.turned = turned;
    return s;
}

// Whether the image is light at p (in its pixels): no ink there.
bool lightAt(const cv::Mat& image, const QPointF& p) {
    const int x = int(p.x()), y = int(p.y());
    // A point outside counts as light, so a check that ink is present fails when the point misses
    // the image, instead of reading beyond it.
    if (x < 0 || y < 0 || x >= image.cols || y >= image.rows) return true;
    return image.at<uchar>(y, x) > 128;
}

SheetScan quarterTurned(SheetScan s, int quarterTurns) {
    s.quarterTurns = quarterTurns;
    return s;
}

// A phone's photo of the sheet on a dark table: tilted, bent by the lens, lit from one side.
SheetScan photo(int page, double dpi, double perspective, double lensBend) {
    // Leans 2 degrees clockwise, and the offset moves the sheet right by 2 % of the image and up
    // by 3 %. The falling light dims paper and table alike: towards the bottom right white drops
    // from 255 to about 166 and the table from 90 to about 58, so the sheet still stands out.
    SheetScan s = sheet(page, dpi, -2);
    s.canvasScale = 1.15;
    s.offset = {0.02, -0.03};
    s.perspective = perspective;
    s.lensBend = lensBend;
    s.lightGradient = 0.35;
    s.background = 90;
    s.noise = 4;
    return s;
}

// The scan pixels per page px over the marks, as the truth has them.
double truthScale(const synthetic::Scan& scan, const SliceLayout& l) {
    // The marks run top left, top right, bottom right, bottom left, as contourArea needs them:
    // points in order around the outline.
    std::vector<cv::Point2f> at;
    for (const QPointF& c : l.marks.centres) at.emplace_back(scan.truth(c));
    const auto& c = l.marks.centres;
    // The square root of an area ratio, so a tilted or bent photo gives its average scale. A flat
    // 300 dpi scan gives 300 / 72, about 4.17.
    return std::sqrt(cv::contourArea(at) / ((c[1].x() - c[0].x()) * (c[3].y() - c[0].y())));
}

}  // namespace

// Lets QTest carry a whole SheetScan in a data column.
Q_DECLARE_METATYPE(SheetScan)

class SliceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this first, then the test slots in the order declared here. A slot whose name
    // ends in _data fills the table for the test of the same name, which then runs once per row.
    void initTestCase();
    void pageCodeDecodes_data();
    void pageCodeDecodes();
    void cutsEveryCellWhereItWasPrinted_data();
    void cutsEveryCellWhereItWasPrinted();
    void distortedPhotosAreRefused_data();
    void distortedPhotosAreRefused();
    void badScansAreReportedAndTheRestIsCut();
    void nothingIsCutTwiceWithoutForce();
    void foreignFoldersAreLeftAlone_data();
    void foreignFoldersAreLeftAlone();
    void inkIsToldFromPaperAndPrint_data();
    void inkIsToldFromPaperAndPrint();
    void manifestReadsBackWhatWasWritten();
    void manifestsWithoutRevisionsReadAsTheHeads();
    void damagedManifestsAreRefused_data();
    void damagedManifestsAreRefused();

private:
    QString save(const synthetic::Scan& scan, const QString& name);
    SliceLayout layout() const;
    static SliceLayout layoutOf(const synthetic::Template& t);

    // Shared by the tests and removed at the end. Tests that need a fresh output folder therefore
    // have to pick a name of their own in it.
    QTemporaryDir m_dir;
    synthetic::Template m_template;
    // The service's sample: small cells 2 mm apart, the inner frame 2 mm inside the outer.
    synthetic::Template m_dense;
    // The small one by the current layout rules: a centred grid, deeper hint strips, each
    // character's repeats in one row.
    synthetic::Template m_current;
};

void SliceTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_template = synthetic::smallTemplate(kUid, 15);
    // 15 characters written twice are 30 cells: pages of 12, 12 and 6. Later checks rely on these
    // counts.
    QCOMPARE(m_template.layout.pageCount, 3);
    QCOMPARE(m_template.layout.cellsPerPage(), 12);
    m_dense = synthetic::sampleTemplate(kUid);
    m_current = synthetic::smallTemplate(kUid, 15, [](TemplateParams& p) {
        p.layout = {kCurrentLayoutVersion, {0.88, 0.12, 0.5, 0.5}};
    });
    // Thirty cells in two columns over four pages means 8 cells a page and 6 on the last. The rows
    // for this template choose their inked cells to fit.
    QCOMPARE(m_current.layout.pageCount, 4);
    QCOMPARE(m_current.layout.columns, 2);
}

// The suffix of the name picks the image format; JPEG gets a fixed quality of 85, so the slicer
// also meets compression noise. Returns an empty string when the file can't be written.
QString SliceTest::save(const synthetic::Scan& scan, const QString& name) {
    const QString path = m_dir.filePath(name);
    const bool jpeg = name.endsWith(QLatin1String(".jpg"));
    std::vector<int> options;
    if (jpeg) options = {cv::IMWRITE_JPEG_QUALITY, 85};
    if (!cv::imwrite(QFile::encodeName(path).toStdString(), scan.grey, options)) return {};
    return path;
}

SliceLayout SliceTest::layout() const {
    return layoutOf(m_template);
}

SliceLayout SliceTest::layoutOf(const synthetic::Template& t) {
    Result<SliceLayout> l = parseSliceLayout(t.layoutJson);
    // QVERIFY returns without a value and so can't be used in this function; a failure is printed
    // and an empty layout handed back.
    if (!l.ok()) qWarning() << l.error();
    return l.ok() ? std::move(l).value() : SliceLayout();
}

void SliceTest::pageCodeDecodes_data() {
    QTest::addColumn<int>("page");
    QTest::newRow("first page") << 1;
    QTest::newRow("last page") << 3;
}

void SliceTest::pageCodeDecodes() {
    // Any QR reader reads the printed code: the whole page, straight from the renderer.
    QFETCH(int, page);
    SheetScan s = sheet(page, 200, 0);
    // The strokes, the bed around the sheet and the light blur remain; just skew and noise are
    // off.
    s.noise = 0;
    const synthetic::Scan scan = synthetic::makeScan(m_template, s);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    // The view borrows the scan's pixels, so scan has to stay alive while the code is read. The
    // row step is passed along in case rows are padded.
    const ZXing::Result r =
        ZXing::ReadBarcode(ZXing::ImageView(scan.grey.data, scan.grey.cols, scan.grey.rows,
                                            ZXing::ImageFormat::Lum, int(scan.grey.step)),
                           hints);
    QVERIFY(r.isValid());
    // Parsed from the raw bytes of the code, not from text the reader has decoded, so no character
    // set comes into play.
    const auto code = wire::parsePageCode(
        QByteArray(reinterpret_cast<const char*>(r.bytes().data()), qsizetype(r.bytes().size())));
    QVERIFY(code);
    QCOMPARE(code->uid, kUid);
    // The revision printed on the page has to match the one in the layout's JSON, since the two
    // are made from the same template.
    QCOMPARE(code->revision, layout().revision);
    QCOMPARE(code->page, page);
    QCOMPARE(code->pageCount, 3);
}

void SliceTest::cutsEveryCellWhereItWasPrinted_data() {
    QTest::addColumn<SheetScan>("sheet");
    // Names the scan and, with a prefix, the output folder. Keep the names distinct: the slicer
    // runs without force here, so a second cut of the same page into one folder would be refused.
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("which");  // the small template, the sample or the current layout
    QTest::newRow("300 dpi JPEG, 3°") << sheet(1, 300, 3) << "a.jpg" << kSmall;
    QTest::newRow("turned by 180°, -3°, JPEG") << sheet(2, 300, -3, true) << "b.jpg" << kSmall;
    QTest::newRow("150 dpi PNG, 5°") << sheet(3, 150, 5) << "c.png" << kSmall;
    QTest::newRow("600 dpi TIFF, turned, -5°") << sheet(1, 600, -5, true) << "d.tif" << kSmall;
    QTest::newRow("240 dpi JPEG, 0.5°") << sheet(2, 240, 0.5) << "e.jpg" << kSmall;
    QTest::newRow("turned by 90°, 4°") << quarterTurned(sheet(2, 200, 4), 1) << "f.jpg" << kSmall;
    QTest::newRow("turned by 270°, -3°")
        << quarterTurned(sheet(3, 150, -3), 3) << "g.png" << kSmall;
    QTest::newRow("skewed by 12°") << sheet(1, 200, 12) << "h.jpg" << kSmall;
    QTest::newRow("turned by 180°, skewed by -15°")
        << sheet(2, 150, -15, true) << "i.jpg" << kSmall;
    // At 1.5 times its size the sheet takes up two thirds of the image each way and leaves about
    // 16.7 % on either side. The shifts of 14 % and 12 % stay below that, so no corner leaves the
    // image.
    SheetScan platen = sheet(3, 150, 2);
    platen.canvasScale = 1.5;
    platen.offset = {0.14, -0.12};
    QTest::newRow("off-centre on a platen 1.5 times the sheet") << platen << "j.png" << kSmall;
    QTest::newRow("phone photo: perspective 4 %, lens bend, uneven light")
        << photo(1, 200, 0.04, 0.02) << "k.jpg" << kSmall;
    // Neighbouring frames and the inner frame within the search of a frame.
    SheetScan dense = photo(1, 200, 0.04, 0.03);
    // The first, one from the middle and the last of 80 cells, in place of the set that sheet()
    // picked for page 1.
    dense.inked = {0, 37, 79};
    QTest::newRow("phone photo of small cells close together") << dense << "l.jpg" << kDense;
    SheetScan current = sheet(1, 300, 3);
    current.inked = {0, 5, 7};
    QTest::newRow("current layout: centred, repeats in one row") << current << "m.jpg" << kCurrent;
    SheetScan last = sheet(3, 200, -2, true);
    // Set afterwards, because sheet() has no ink for a page 4. The inked cells below have to stay
    // under 6, the number of cells on this last page.
    last.page = 4;
    last.inked = {1, 4};
    QTest::newRow("current layout, last page") << last << "n.png" << kCurrent;
}

void SliceTest::cutsEveryCellWhereItWasPrinted() {
    QFETCH(SheetScan, sheet);
    QFETCH(QString, file);
    QFETCH(int, which);
    const synthetic::Template& t =
        which == kDense ? m_dense : (which == kCurrent ? m_current : m_template);
    const int page = sheet.page;
    const synthetic::Scan scan = synthetic::makeScan(t, sheet);
    const QString path = save(scan, file);
    QVERIFY(!path.isEmpty());

    const QString out = m_dir.filePath(QStringLiteral("out-") + file);
    // The layout comes from the JSON, as for the real tool; t.layout serves below as the
    // independent measure of where things were printed.
    Slicer slicer(layoutOf(t), out, false);
    const Result<void> opened = slicer.open();
    QVERIFY2(opened.ok(), qPrintable(opened.error()));
    const Result<Slicer::PageCut> cut = slicer.sliceScan(path);
    QVERIFY2(cut.ok(), qPrintable(cut.error()));
    QCOMPARE(cut->page, page);

    // How the sheet lay, by its anticlockwise quarter turns.
    const int turns = (sheet.quarterTurns + (sheet.turned ? 2 : 0)) % 4;
    const QString lay[] = {QString(), QStringLiteral("，页面逆时针转了 90°"),
                           QStringLiteral("，页面倒置"), QStringLiteral("，页面顺时针转了 90°")};
    // For an upright sheet the message must not mention the page's position at all; otherwise the
    // matching phrase has to come last.
    QVERIFY2(turns == 0 ? !cut->message.contains(QStringLiteral("页面"))
                        : cut->message.endsWith(lay[turns]),
             qPrintable(cut->message));

    // Read back from disk, so the checks below cover what was saved and not just what the slicer
    // holds in memory.
    const Result<manifest::Manifest> written = manifest::readFile(slicer.manifestPath());
    QVERIFY2(written.ok(), qPrintable(written.error()));
    // Set for a sheet lying upside down; a quarter turn to either side leaves it false.
    QCOMPARE(written->pages.at(0).turned, turns == 2);
    // What is printed in each cell, for the font step to take out: the cell in mm, its
    // frame and every line inside.
    const manifest::Guides& guides = written->pages.at(0).guides;
    const QRectF frame = t.layout.frameRect(0);
    // Page units are 1/72 inch: a frame 150 wide has to come out as about 52.92 mm.
    QVERIFY(std::abs(guides.cellMm.width() - frame.width() * 25.4 / 72) < 0.01);
    QVERIFY(guides.frameWidthMm > 0);
    QVERIFY(!guides.lines.isEmpty());
    // Guide lines are measured in mm from the cell's top left corner, so both ends must lie within
    // the cell, give or take 0.01 mm for rounding.
    for (const manifest::Guide& g : guides.lines)
        for (const QPointF& p : {g.from, g.to})
            QVERIFY(p.x() >= -0.01 && p.y() >= -0.01 && p.x() <= guides.cellMm.width() + 0.01 &&
                    p.y() <= guides.cellMm.height() + 0.01);
    const QList<manifest::Cell>& cells = written->cells;
    // Blank cells are listed too, so the count is that of the printed cells.
    QCOMPARE(cells.size(), t.layout.cellsOnPage(page - 1));
    const double inner = t.params.WidthOut * t.params.WidthInRadio;  // square
    const double scale = truthScale(scan, layoutOf(t));  // the scan's pixels per page px
    for (int i = 0; i < cells.size(); ++i) {
        const manifest::Cell& c = cells.at(i);
        QCOMPARE(c.page, page);
        // Position i in the manifest is taken as cell i of the page, for the ink here and for the
        // frames below, so the order of the cells is being tested as well.
        QCOMPARE(c.blank, !sheet.inked.contains(i));
        QVERIFY(c.residualMm < 0.2);
        // The image is the whole cell up to its outer frame, in the scan where the truth puts
        // it, and knows where its inner frame is.
        const QRectF f = t.layout.frameRect(i);
        const QRectF& cut = f;
        // The gap between the outer and inner frame on one side. For the small template that is
        // (150 - 120) / 2 = 15 units, or 62.5 pixels at 300 dpi; the tolerance is then 2 % of 500
        // pixels plus one, 11 pixels.
        const double margin = (f.width() - inner) / 2;
        QVERIFY2(
            std::abs(c.inner.x() - margin * scale) <= 0.02 * inner * scale + 1,
            qPrintable(QStringLiteral("cell %1: inner frame at %2 px").arg(i).arg(c.inner.x())));
        QVERIFY(std::abs(c.inner.width() - inner * scale) <= 0.02 * inner * scale + 1);
        // In the order the page has them, even when the scan is turned: corners[0] must be where
        // the printed top left corner landed, wherever that is in the image.
        const QPointF truth[] = {cut.topLeft(), cut.topRight(), cut.bottomRight(),
                                 cut.bottomLeft()};
        for (int k = 0; k < 4; ++k) {
            const cv::Point2d expected = scan.truth(truth[k]);
            const cv::Point2d got(c.corners[k].x(), c.corners[k].y());
            // Measured in scan pixels and turned into mm at the nominal resolution. At 300 dpi the
            // limit of 0.5 mm is about 5.9 pixels.
            const double offMm = cv::norm(got - expected) / scan.pixelsPerMm;
            QVERIFY2(
                offMm <= 0.5,
                qPrintable(QStringLiteral("cell %1 corner %2: %3 mm").arg(i).arg(k).arg(offMm)));
        }
        // The image is upright: the stroke's ink sits in the middle, none at the border.
        const cv::Mat image =
            cv::imread(QFile::encodeName(out + u'/' + c.file).toStdString(), cv::IMREAD_GRAYSCALE);
        QVERIFY(!image.empty());
        QVERIFY(std::abs(image.cols - f.width() * scale) <= 3);
        if (!c.blank) {
            double darkest = 255;
            // Looks at the middle third, which the diagonals of the drawn strokes cross. Ink was
            // drawn at grey 20, so a value under 100 remains even after blur, dimming and
            // compression.
            cv::minMaxLoc(
                image(cv::Rect(image.cols / 3, image.rows / 3, image.cols / 3, image.rows / 3)),
                &darkest);
            QVERIFY(darkest < 100);
        }
    }
    // For page 2 of the small template this is 12 / 2 = 6. It holds because a page here has room
    // for whole characters with both their writings, so a page starts with a first writing, file
    // number 1.
    const int firstCharacter = (page - 1) * t.layout.cellsPerPage() / t.params.WriteCount;
    QCOMPARE(
        cells.at(0).file,
        QStringLiteral("%1/%1_%2.png").arg(codePointName(t.characters.at(firstCharacter))).arg(1));
}

void SliceTest::distortedPhotosAreRefused_data() {
    QTest::addColumn<SheetScan>("sheet");
    QTest::addColumn<QString>("reason");
    // The accepted photos bend by up to 0.03 and tilt by 0.04; these rows go to 0.06 and 0.10, so
    // the limits must lie in between.
    QTest::newRow("lens bent too much")
        << photo(2, 150, 0.03, 0.06) << QStringLiteral("框线找不到或偏离超过 0.5 mm");
    QTest::newRow("tilted too much") << photo(2, 150, 0.10, 0) << QStringLiteral("照片变形太大");
}

void SliceTest::distortedPhotosAreRefused() {
    // Nothing cut rather than cells cut off the mark.
    QFETCH(SheetScan, sheet);
    QFETCH(QString, reason);
    const QString path = save(synthetic::makeScan(m_template, sheet),
                              QStringLiteral("%1.jpg").arg(QTest::currentDataTag()));
    // Both rows share this folder, which works as long as a refused page leaves nothing behind, as
    // checked below.
    const QString out = m_dir.filePath(QStringLiteral("out-refused"));
    // With force on, files already in the folder can't be what stops the cut.
    Slicer slicer(layout(), out, true);
    QVERIFY(slicer.open().ok());
    const Result<Slicer::PageCut> cut = slicer.sliceScan(path);
    QVERIFY(!cut.ok());
    QVERIFY2(cut.error().contains(reason), qPrintable(cut.error()));
    // No manifest may exist before a page has been cut. The check after it lists the folder and
    // also holds if the folder was not created.
    QVERIFY(!QFile::exists(slicer.manifestPath()));
    QVERIFY(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

void SliceTest::badScansAreReportedAndTheRestIsCut() {
    // In any order: page 3, a page of another template, page 1 with a mark covered, an
    // unreadable file, page 2 turned, and page 1 properly.
    synthetic::Scan covered = synthetic::makeScan(m_template, sheet(1, 200, 2));
    // Paints a light disc of 4 mm radius, 31 pixels at 200 dpi, over mark 2, the bottom right one.
    // truth finds it in the skewed scan, so the page code and the other marks stay readable.
    cv::circle(covered.grey, cv::Point(covered.truth(layout().marks.centres[2])),
               int(4 * covered.pixelsPerMm), cv::Scalar(250), cv::FILLED);
    // Made like m_template except for the id, so the pages look alike and the id in the page code
    // has to tell them apart.
    const synthetic::Template other = synthetic::smallTemplate(kOtherUid, 15);
    QFile junk(m_dir.filePath(QStringLiteral("junk.png")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not an image");
    junk.close();

    const QStringList scans = {
        save(synthetic::makeScan(m_template, sheet(3, 200, -2)), QStringLiteral("p3.jpg")),
        save(synthetic::makeScan(other, sheet(1, 200, 1)), QStringLiteral("other.jpg")),
        save(covered, QStringLiteral("covered.jpg")),
        junk.fileName(),
        save(synthetic::makeScan(m_template, sheet(2, 200, 1, true)), QStringLiteral("p2.jpg")),
        save(synthetic::makeScan(m_template, sheet(1, 200, -1)), QStringLiteral("p1.jpg")),
    };
    const QString out = m_dir.filePath(QStringLiteral("out-mixed"));
    // One slicer takes the whole batch, so this also shows that a refused scan leaves it fit for
    // the next one. Force is off: if the covered page 1 had been booked as cut, the proper scan of
    // it at the end would be refused.
    Slicer slicer(layout(), out, false);
    QVERIFY(slicer.open().ok());
    QStringList messages;
    QList<bool> ok;
    for (const QString& scan : scans) {
        const Result<Slicer::PageCut> cut = slicer.sliceScan(scan);
        messages.append(cut.ok() ? cut->message : cut.error());
        ok.append(cut.ok());
    }
    // In the order of scans above, so that messages.at(1) to at(3) belong to the three bad ones.
    QCOMPARE(ok, (QList<bool>{true, false, false, false, true, true}));
    QVERIFY2(messages.at(1).contains(QStringLiteral("另一个模板")), qPrintable(messages.at(1)));
    QVERIFY(messages.at(1).contains(kOtherUid));
    QVERIFY2(messages.at(2).contains(QStringLiteral("找不到右下角的定位标记")),
             qPrintable(messages.at(2)));
    QVERIFY2(messages.at(3).contains(QStringLiteral("无法读取图像")), qPrintable(messages.at(3)));

    const Result<manifest::Manifest> kept = manifest::readFile(slicer.manifestPath());
    QVERIFY2(kept.ok(), qPrintable(kept.error()));
    // Pages of 12, 12 and 6 cells, blank ones included.
    QCOMPARE(kept->cells.size(), 30);
    int written = 0;
    for (const manifest::Cell& c : kept->cells) written += !c.blank;
    // The inked cells of pages 1, 2 and 3 in kInked.
    QCOMPARE(written, 3 + 4 + 1);
    const QString summary = slicer.summary();
    QVERIFY2(summary.contains(QStringLiteral("已切 3 / 3 页")), qPrintable(summary));
    // Cell 0 of page 1 is the first writing of the first character; cell 1 its second.
    const char32_t first = m_template.characters.at(0);
    QVERIFY2(summary.contains(QStringLiteral("%1 %2：已写 1 / 2，空白：第 2 遍（第 1 页）")
                                  .arg(codePointName(first), QString::fromUcs4(&first, 1))),
             qPrintable(summary));
    QCOMPARE(kept->pages.size(), 3);
    // Page 2 is the middle entry whether pages are kept by number or in the order they were cut,
    // and it is the one fed in upside down.
    QCOMPARE(kept->pages.at(1).turned, true);
}

void SliceTest::nothingIsCutTwiceWithoutForce() {
    const QString scan =
        save(synthetic::makeScan(m_template, sheet(2, 150, 1)), QStringLiteral("twice.jpg"));
    const QString out = m_dir.filePath(QStringLiteral("out-twice"));
    {
        // Every block below is a run of its own: the slicer goes out of scope before the next one
        // opens the folder, so what carries over is what lies on disk.
        Slicer slicer(layout(), out, false);
        QVERIFY(slicer.open().ok());
        QVERIFY(slicer.sliceScan(scan).ok());
        // The same page again within one run, which the slicer must notice without reopening the
        // folder.
        const Result<Slicer::PageCut> again = slicer.sliceScan(scan);
        QVERIFY(!again.ok());
        QVERIFY2(again.error().contains(QStringLiteral("第 2 页已经切过")),
                 qPrintable(again.error()));
    }
    // A later run into the same folder knows the page, and keeps its files.
    const QString file =
        out + QStringLiteral("/%1/%1_1.png").arg(codePointName(m_template.characters.at(6)));
    QVERIFY(QFile::exists(file));
    QFile marker(file);
    QVERIFY(marker.open(QIODevice::WriteOnly));
    // Replaces the picture with a plain text, so an overwritten file can be told from one left
    // alone.
    marker.write("kept");
    marker.close();
    {
        Slicer slicer(layout(), out, false);
        QVERIFY(slicer.open().ok());
        // Opening must keep the earlier run's page: its 12 cells are still in the manifest before
        // anything new is cut.
        QCOMPARE(manifest::readFile(slicer.manifestPath())->cells.size(), 12);
        QVERIFY(!slicer.sliceScan(scan).ok());
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("kept"));
    }
    {
        // A manifest lost: the files on disk still stand in the way.
        QVERIFY(QFile::remove(out + QStringLiteral("/manifest.json")));
        Slicer slicer(layout(), out, false);
        QVERIFY(slicer.open().ok());
        const Result<Slicer::PageCut> cut = slicer.sliceScan(scan);
        QVERIFY(!cut.ok());
        QVERIFY2(cut.error().contains(QStringLiteral("输出文件已存在")), qPrintable(cut.error()));
    }
    {
        // Force has to get past both obstacles, and the marker text must be gone: it can't be read
        // as an image, so a picture that loads proves the file was written anew.
        Slicer slicer(layout(), out, true);
        QVERIFY(slicer.open().ok());
        QVERIFY(slicer.sliceScan(scan).ok());
        QVERIFY(!cv::imread(QFile::encodeName(file).toStdString()).empty());
    }
}

void SliceTest::foreignFoldersAreLeftAlone_data() {
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<QString>("reason");
    QTest::newRow("another template")
        << QByteArray(R"({"uid":"0f0e0d0c-0b0a-4908-8706-050403020100","revision":"0"})")
        << QStringLiteral("另一个模板");
    QTest::newRow("damaged") << QByteArray(R"({"uid":"534a)") << QStringLiteral("已损坏");
}

void SliceTest::foreignFoldersAreLeftAlone() {
    QFETCH(QByteArray, manifest);
    QFETCH(QString, reason);
    // Both rows use this folder; opening the file for writing empties it, so the second row
    // doesn't see what the first one left.
    const QString out = m_dir.filePath(QStringLiteral("out-other"));
    QVERIFY(QDir().mkpath(out));
    QFile file(out + QStringLiteral("/manifest.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(manifest);
    file.close();
    Slicer slicer(layout(), out, false);
    const Result<void> opened = slicer.open();
    QVERIFY(!opened.ok());
    QVERIFY2(opened.error().contains(reason), qPrintable(opened.error()));
    // With force the same folder opens, whether its manifest is foreign or damaged.
    QVERIFY(Slicer(layout(), out, true).open().ok());
}

void SliceTest::inkIsToldFromPaperAndPrint_data() {
    using W = synthetic::Writing;
    QTest::addColumn<int>("writing");
    QTest::addColumn<QColor>("ink");
    QTest::addColumn<double>("penMm");
    QTest::addColumn<bool>("redFrames");
    QTest::addColumn<bool>("blank");
    // In this table a doubtful cell is also a blank one: the stain is not counted as writing but
    // is flagged for a look. Dust and the slipped tip are blank without a flag.
    QTest::addColumn<bool>("doubtful");
    QTest::addColumn<bool>("clipped");
    const QColor black(20, 20, 20);
    // The flags follow the column order: red frames, then the expected blank, doubtful and
    // clipped. The kind of writing travels as an int, which needs no metatype of its own.
    const auto row = [&](const char* name, W w, const QColor& ink, double pen, bool red, bool blank,
                         bool doubtful, bool clipped) {
        QTest::newRow(name) << int(w) << ink << pen << red << blank << doubtful << clipped;
    };
    row("Kai, brush", W::Kai, black, 1.2, false, false, false, false);
    row("一 on the centre line", W::OnCentreLine, black, 1.2, false, false, false, false);
    row("丨 on the centre line", W::DownCentreLine, black, 1.2, false, false, false, false);
    row("丶", W::Dot, black, 1.2, false, false, false, false);
    row("HB pencil", W::Kai, QColor(165, 165, 165), 0.5, false, false, false, false);
    row("grey ink on the centre line", W::OnCentreLine, QColor(160, 160, 160), 0.8, false, false,
        false, false);
    row("pink ink on red frames", W::Kai, QColor(255, 130, 170), 1.2, true, false, false, false);
    // This and the next row fix the border: ink between the frames is still a good cell, and
    // crossing the outer frame makes it clipped.
    row("past the inner frame", W::PastInnerFrame, black, 1.2, false, false, false, false);
    row("past the outer frame", W::PastOuterFrame, black, 1.2, false, false, false, true);
    row("a speck of dust", W::Speck, black, 1.2, false, true, false, false);
    row("a stain at the edge", W::EdgeStain, black, 1.2, false, true, true, false);
    row("a slipped stroke's tip", W::SlippedTip, black, 1.2, false, true, false, false);
}

void SliceTest::inkIsToldFromPaperAndPrint() {
    QFETCH(int, writing);
    QFETCH(QColor, ink);
    QFETCH(double, penMm);
    QFETCH(bool, redFrames);
    QFETCH(bool, blank);
    QFETCH(bool, doubtful);
    QFETCH(bool, clipped);
    // Both frames in the same red, the hardest case for the pink ink. It is used just for rows
    // that ask for red frames.
    const synthetic::Template red = synthetic::smallTemplate(kUid, 15, [](TemplateParams& p) {
        p.OutFrameColor = p.InFrameColor = QStringLiteral("#E00000");
    });
    const synthetic::Template& t = redFrames ? red : m_template;
    SheetScan sheet;
    sheet.page = 1;
    sheet.dpi = 200;
    sheet.angleDegrees = 1.5;
    sheet.ink = ink;
    sheet.penMm = penMm;
    // One cell gets the writing; the other eleven serve as controls that hold nothing but print.
    sheet.written.insert(4, synthetic::Writing(writing));
    const QString tag = QString::fromUtf8(QTest::currentDataTag()).replace(u' ', u'-');
    // Named after the writing, so the rows with the same writing reuse the file; it is written
    // anew before it is read.
    const QString scan =
        save(synthetic::makeScan(t, sheet), QStringLiteral("ink-%1.png").arg(writing));
    // The plain Kai and the pencil rows share a folder, which is why the slicer below needs force.
    // The red frames get a folder of their own by the added letter.
    const QString out =
        m_dir.filePath(QStringLiteral("out-ink-%1").arg(writing) + (redFrames ? "r" : ""));
    const Result<SliceLayout> l = parseSliceLayout(t.layoutJson);
    QVERIFY(l.ok());
    Slicer slicer(*l, out, true);
    QVERIFY(slicer.open().ok());
    const Result<Slicer::PageCut> cut = slicer.sliceScan(scan);
    QVERIFY2(cut.ok(), qPrintable(cut.error()));
    const Result<manifest::Manifest> kept = manifest::readFile(slicer.manifestPath());
    QVERIFY(kept.ok());
    for (const manifest::Cell& c : kept->cells) {
        // Cells differ in character or repeat, so the search finds the cell itself and i is its
        // place on the page.
        const int i = kept->cells.indexOf(c);
        const QString what = QStringLiteral("%1, cell %2: %3 mm²").arg(tag).arg(i).arg(c.inkMm2);
        // The other cells hold only what was printed: nothing of the frames counts as ink.
        QVERIFY2(c.blank == (i == 4 ? blank : true), qPrintable(what));
        // Doubtful and clipped may be set for cell 4 alone, and there just when the row expects
        // it.
        QVERIFY2(c.doubtful == (i == 4 && doubtful), qPrintable(what));
        QVERIFY2(c.clipped == (i == 4 && clipped), qPrintable(what));
    }
    if (writing == int(synthetic::Writing::PastInnerFrame)) {
        // The stroke's end, between the frames, is in the image.
        const QRectF f = t.layout.frameRect(4);
        // s is image pixels per page unit, about 2.78 at 200 dpi, and mm is page units per
        // millimetre, about 2.83.
        const double s = sheet.dpi / 72, mm = 72 / 25.4;
        // Follows the stroke that was drawn but aims 0.5 mm short of its end; the 0.8 is the
        // template's inner ratio.
        const QPointF end(f.right() - 3 * mm, f.center().y() + 0.3 * f.width() * 0.8);
        const QPointF from = f.center();
        // Measured from the cell's top left corner, where the image begins. At 95 % the point is
        // about 63 units right of the centre, past the inner frame at 60, and still well within
        // the 1.2 mm stroke.
        const QPointF near = from + (end - from) * 0.95 - f.topLeft();
        const cv::Mat image =
            cv::imread(QFile::encodeName(out + u'/' + kept->cells.at(4).file).toStdString(),
                       cv::IMREAD_GRAYSCALE);
        QVERIFY(!lightAt(image, near * s));
    }
}

void SliceTest::manifestReadsBackWhatWasWritten() {
    // The title has curly quotes, a backslash and Chinese text, so the writer must escape and
    // encode it properly for the comparison below to hold.
    const manifest::Head head{QStringLiteral("534a5281-21fa-4954-92c8-92ca5e4ff50a"),
                              QStringLiteral("“样张”\\一"), QStringLiteral("0A1B2C3D"), 7};
    // A page of the head revision and one of another.
    const QList<manifest::Page> pages{
        {1,
         QStringLiteral("/扫描/第一页.png"),
         0.125,
         false,
         0,
         QStringLiteral("0A1B2C3D"),
         {QSizeF(20.5, 22),
          0.75,
          {{QPointF(0, 11), QPointF(20.5, 11), 0.25}, {QPointF(2.125, 2), QPointF(18, 20), 0.5}}}},
        {3, QStringLiteral("/scans/p3.tif"), 0.5, true, 2, QStringLiteral("5E6F7A8B"), {}}};
    // The fractions here and in the pages, such as 0.125 and 119.25, are exact in binary. They can
    // be compared for equality after the trip through text.
    manifest::Cell a;
    a.character = U'永';
    a.repeat = 2;
    a.page = 1;
    a.scan = pages[0].scan;
    a.file = QStringLiteral("U+6C38/U+6C38_2.png");
    a.residualMm = 0.125;
    a.blank = false;
    a.clipped = true;
    a.inkMm2 = 12.5;
    a.corners = {QPointF(1, 2), QPointF(3.25, 4), QPointF(5, 6.5), QPointF(7, 8)};
    a.inner = QRectF(14.75, 15, 120.5, 119.25);
    a.revision = pages[0].revision;
    manifest::Cell b;
    // Lies beyond U+FFFF, so it takes two UTF-16 units in a QString; a reader that looks at one
    // unit would lose it.
    b.character = U'\U00020000';
    b.repeat = 1;
    b.page = 3;
    b.scan = pages[1].scan;
    // A page of another revision than the head's adds .r and its revision to the file name, so its
    // cells don't overwrite those of the head revision. For a, whose revision is the head's, the
    // name stays plain.
    b.file = manifest::cellFileName(b.character, 1, pages[1].revision, head.revision);
    QCOMPARE(b.file, QStringLiteral("U+20000/U+20000_1.r5E6F7A8B.png"));
    QCOMPARE(manifest::cellFileName(a.character, 2, a.revision, head.revision), a.file);
    b.residualMm = 0.5;
    b.doubtful = true;
    b.scanPage = 2;
    b.revision = pages[1].revision;
    const QString path = m_dir.filePath(QStringLiteral("round-trip.json"));
    // Cells go in as one text per page, as the slicer keeps them.
    const Result<void> written =
        manifest::write(path, head, pages, {manifest::cellText(a), manifest::cellText(b)});
    QVERIFY2(written.ok(), qPrintable(written.error()));
    const Result<manifest::Manifest> read = manifest::readFile(path);
    QVERIFY2(read.ok(), qPrintable(read.error()));
    QCOMPARE(read->head, head);
    QCOMPARE(read->pages, pages);
    QCOMPARE(read->cells, (QList<manifest::Cell>{a, b}));
    // What a folder holds, from the start of its manifest alone.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The key with its quotes is 7 characters long, so the text breaks off 3 characters after it,
    // in the middle of the JSON. The head has to be read from such a fragment.
    QCOMPARE(manifest::readHead(text.left(text.indexOf("\"cells\"") + 10)), head);
    // Forty bytes don't hold the full head, and the answer must then be none rather than a head
    // with gaps.
    QCOMPARE(manifest::readHead(text.left(40)), std::nullopt);
}

void SliceTest::manifestsWithoutRevisionsReadAsTheHeads() {
    // As the slicer wrote them before each page named its revision.
    const QByteArray before =
        R"({"pageCount":3,"pages":[{"page":2,"residualMm":0.1,"scan":"/s/p2.png",)"
        R"("turned":false}],"revision":"0A1B2C3D","title":"旧",)"
        R"("uid":"534a5281-21fa-4954-92c8-92ca5e4ff50a",
"cells":[
{"blank":false,"character":"一","clipped":false,"code":"4E00","corners":[[0,0],[1,0],[1,1],[0,1]],)"
        R"("doubtful":false,"file":"U+4E00/U+4E00_1.png","inkMm2":3,)"
        R"("inner":[0,0,1,1],"page":2,"repeat":1,"residualMm":0.1,"scan":"/s/p2.png"}
]}
)";
    // The name given here is not opened; it is what error messages call the text.
    const Result<manifest::Manifest> read = manifest::read(before, QStringLiteral("m.json"));
    QVERIFY2(read.ok(), qPrintable(read.error()));
    QCOMPARE(read->head.revision, QStringLiteral("0A1B2C3D"));
    QCOMPARE(read->pages.size(), 1);
    // Neither the page nor the cell names a revision in this text, so both must take over the
    // head's.
    QCOMPARE(read->pages.at(0).revision, QStringLiteral("0A1B2C3D"));
    QCOMPARE(read->cells.size(), 1);
    QCOMPARE(read->cells.at(0).revision, QStringLiteral("0A1B2C3D"));
    // With the revision filled in from the head, the file keeps the plain name it has on disk.
    QCOMPARE(read->cells.at(0).file, QStringLiteral("U+4E00/U+4E00_1.png"));
    // The title comes after the list of pages here, so readHead has to get past that list to find
    // it.
    QCOMPARE(manifest::readHead(before)->title, QStringLiteral("旧"));
}

void SliceTest::damagedManifestsAreRefused_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("reason");
    QTest::newRow("cut short") << QByteArray(R"({"uid":"a","cells":[)") << QString();
    QTest::newRow("an array") << QByteArray("[]") << QStringLiteral("不是 JSON 对象");
    // D800 is valid hexadecimal but half of a surrogate pair and no character, so checking the
    // digits is not enough. The message counts cells from 1.
    QTest::newRow("a surrogate for a code")
        << QByteArray(R"({"cells":[{"code":"D800","repeat":1,"page":1}]})")
        << QStringLiteral("第 1 个格子无效");
    QTest::newRow("no repeat") << QByteArray(R"({"cells":[{"code":"4E00","page":1}]})")
                               << QStringLiteral("第 1 个格子无效");
    // Page numbers start at 1, so 0 has to be refused instead of being taken as an index.
    QTest::newRow("page 0") << QByteArray(R"({"pages":[{"page":0}]})")
                            << QStringLiteral("页号无效");
}

void SliceTest::damagedManifestsAreRefused() {
    QFETCH(QByteArray, json);
    QFETCH(QString, reason);
    const Result<manifest::Manifest> read = manifest::read(json, QStringLiteral("m.json"));
    QVERIFY(!read.ok());
    // Messages start with the name passed to read, so the user can tell which file is damaged.
    QVERIFY2(read.error().startsWith(QStringLiteral("m.json 已损坏")), qPrintable(read.error()));
    QVERIFY2(read.error().contains(reason), qPrintable(read.error()));
}

// Starts a GUI application, which Qt needs before it can draw text with fonts; the class is
// defined in a .cpp file, so its moc output is included below.
QTEST_MAIN(SliceTest)
#include "tst_slice.moc"
