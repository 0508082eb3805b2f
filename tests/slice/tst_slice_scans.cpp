// The slicer's inputs as studios make them and its care with the folder it writes: every page
// of a PDF or TIFF, a page scanned twice, files that are no images or claim to be huge, hostile
// layout files, links planted in the output folder, and one run at a time.
#include "Manifest.h"
#include "OutputFolder.h"
#include "ScanSource.h"
#include "SliceLayout.h"
#include "Slicer.h"
#include "SyntheticScans.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <opencv2/imgcodecs.hpp>

#include <sys/stat.h>
#include <unistd.h>

using synthetic::SheetScan;

namespace {

const QString kUid = QStringLiteral("534a5281-21fa-4954-92c8-92ca5e4ff50a");

// Odd pages are tilted by 1.5 degrees and even pages by -1, so sheets 1 and 2 of one run lean
// opposite ways. Two cells are inked on each sheet, and both fit even on page 3, which has just
// six cells.
SheetScan sheet(int page, double dpi) {
    SheetScan s;
    s.page = page;
    s.inked = {0, 5};
    s.dpi = dpi;
    s.angleDegrees = page % 2 ? 1.5 : -1;
    return s;
}

// Bit-by-bit CRC-32 as PNG chunks need it, lowest bit first, starting from all ones and inverted
// at the end.
quint32 crc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFF;
    for (const char c : data) {
        crc ^= uchar(c);
        // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// PNG stores its integers with the high byte first: 32768 becomes 00 00 80 00.
QByteArray bigEndian(quint32 v) {
    const char bytes[] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    // The length is given because the bytes are no C string: a zero byte among them would end one
    // early.
    return QByteArray(bytes, 4);
}

// The length field counts the data alone, while the checksum covers type and data together. A
// reader that checks either would reject the chunk if the two were mixed up.
QByteArray pngChunk(const QByteArray& type, const QByteArray& data) {
    return bigEndian(quint32(data.size())) + type + data + bigEndian(crc32(type + data));
}

// A valid 1-bit PNG of side × side white pixels: a few hundred KB that decode to side² bytes.
QByteArray bombPng(quint32 side) {
    // After width and height come bit depth 1, then zeros for greyscale, deflate, standard
    // filtering and no interlacing. The explicit 5 keeps those zeros in the array.
    const QByteArray header =
        bigEndian(side) + bigEndian(side) + QByteArray("\x01\x00\x00\x00\x00", 5);
    // Each row is a filter byte of 0 (no filter) and then eight white pixels to the byte. side
    // must be a multiple of 8, or the row would be too short; 32768 gives 1 + 4096 bytes.
    const QByteArray row = QByteArray(1, '\0') + QByteArray(int(side / 8), '\xFF');
    QByteArray raw;
    raw.reserve(row.size() * side);
    for (quint32 y = 0; y < side; ++y) raw.append(row);
    // IDAT must hold a bare zlib stream, so the four bytes of Qt's own length prefix have to go.
    const QByteArray zlib = qCompress(raw, 9).mid(4);  // qCompress puts the size first
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", zlib) +
           pngChunk("IEND", {});
}

// A little-endian TIFF of one page whose directory declares width × height.
QByteArray tiffDeclaring(quint32 width, quint32 height) {
    // Byte order mark, the number 42, and the offset 8 of the first directory, which starts right
    // after these eight bytes.
    QByteArray t("II*\0\x08\0\0\0", 8);
    // Low byte first, to match the "II" mark; u32 builds on it by sending the low half before the
    // high half.
    const auto u16 = [&t](quint16 v) { t.append(char(v)).append(char(v >> 8)); };
    const auto u32 = [&t, &u16](quint32 v) { u16(quint16(v)), u16(quint16(v >> 16)); };
    // The number of directory entries. It must match the list below, since a reader finds the end
    // of the directory by counting 12 bytes for each entry.
    u16(3);
    for (const auto& [tag, value] :
         {std::pair{256, width}, std::pair{257, height}, std::pair{258, quint32(8)}}) {
        // Tags 256, 257 and 258 are image width, image height and bits per sample. TIFF wants them
        // in ascending order.
        u16(quint16(tag));
        u16(4);  // LONG
        u32(1);
        u32(value);
    }
    // Offset 0 means that no further directory follows, so the file has one page. With no pixel
    // data either, it is 8 + 2 + 3 × 12 + 4 = 50 bytes long.
    u32(0);
    return t;
}

// Evidence that a file was left alone. Equal bytes are not enough: a rewrite with the same content
// shows in the modification time, and a replacement by rename shows in the inode.
struct FileStamp {
    ino_t inode = 0;
    timespec mtime{};
    QByteArray bytes;
    bool operator==(const FileStamp& o) const {
        return inode == o.inode && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && bytes == o.bytes;
    }
};

// What a file is now, down to its inode: a file renamed into place has another.
FileStamp stamp(const QString& path) {
    FileStamp s;
    struct stat st {};
    // lstat looks at the path itself and does not follow a link. A missing file gives the default
    // stamp, so two stamps of a missing file are equal; callers that need the file to exist must
    // check that themselves.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return s;
    s.inode = st.st_ino;
    s.mtime = st.st_mtim;
    QFile f(path);
    // A folder cannot be opened this way and keeps empty bytes. Its stamp then rests on inode and
    // modification time, and the latter changes when an entry is added or removed.
    if (f.open(QIODevice::ReadOnly)) s.bytes = f.readAll();
    return s;
}

// True only if the file could be opened and took the full number of bytes; an existing file is
// truncated first.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

// Qt Test calls initTestCase() first and then the slots in the order declared, running a test once
// for each row of its _data slot. The tests share m_dir, so each uses output folder names of its
// own there, or a temporary folder of its own.
class SliceScansTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void everyPageOfAScanIsCut_data();
    void everyPageOfAScanIsCut();
    void rescansNameBothScans();
    void filesThatAreNoScansAreRefused_data();
    void filesThatAreNoScansAreRefused();
    void hostileLayoutsAreRefused_data();
    void hostileLayoutsAreRefused();
    void linksInTheFolderAreNeverWrittenThrough_data();
    void linksInTheFolderAreNeverWrittenThrough();
    void pipesInTheFolderStayPipes_data();
    void pipesInTheFolderStayPipes();
    void oneRunAtATimePerFolder();
    void aRefusedRunChangesNoFile();

private:
    SliceLayout layout() const;
    // Returns the path of a scan in m_dir, made on first use.
    QString page(int page, double dpi, const QString& name);

    // Deleted with everything in it when the test object goes.
    QTemporaryDir m_dir;
    // Set by initTestCase(); the _data slots and layout() read it, so it must be filled before
    // them.
    synthetic::Template m_template;
};

void SliceScansTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_template = synthetic::smallTemplate(kUid, 15);
    // The 15 characters take two cells each, 30 in all, at 12 cells a page: 12 + 12 + 6. Later
    // tests count on page 3 being the short one.
    QCOMPARE(m_template.layout.pageCount, 3);
}

// Reads the template's JSON anew through the real parser for each slicer. QVERIFY cannot be used
// in a function that returns a value, so a failure is logged and an empty layout returned.
SliceLayout SliceScansTest::layout() const {
    Result<SliceLayout> l = parseSliceLayout(m_template.layoutJson);
    if (!l.ok()) qWarning() << l.error();
    return l.ok() ? std::move(l).value() : SliceLayout();
}

QString SliceScansTest::page(int number, double dpi, const QString& name) {
    const QString path = m_dir.filePath(name);
    if (!QFile::exists(path))
        cv::imwrite(QFile::encodeName(path).toStdString(),
                    synthetic::makeScan(m_template, sheet(number, dpi)).grey);
    return path;
}

void SliceScansTest::everyPageOfAScanIsCut_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("dpi");
    QTest::newRow("PDF from an office scanner, 200 dpi") << "two.pdf" << 200.0;
    QTest::newRow("multi-page TIFF, 150 dpi") << "two.tif" << 150.0;
}

void SliceScansTest::everyPageOfAScanIsCut() {
    QFETCH(QString, file);
    QFETCH(double, dpi);
    const QString path = m_dir.filePath(file);
    // Sheet 3 is put before sheet 1 on purpose: position in the file and printed page number then
    // disagree, and mixing them up makes the checks below fail.
    const std::vector<cv::Mat> pages = {synthetic::makeScan(m_template, sheet(3, dpi)).grey,
                                        synthetic::makeScan(m_template, sheet(1, dpi)).grey};
    if (file.endsWith(QLatin1String(".pdf"))) {
        synthetic::ScanPdf pdf(path, dpi);
        for (const cv::Mat& p : pages) QVERIFY(pdf.addPage(p));
        QVERIFY(pdf.finish());
    } else {
        QVERIFY(cv::imwritemulti(QFile::encodeName(path).toStdString(), pages));
    }

    // Each page comes back at the resolution it was scanned at.
    Result<std::unique_ptr<ScanSource>> source = ScanSource::open(path);
    QVERIFY2(source.ok(), qPrintable(source.error()));
    QCOMPARE((*source)->pageCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const Result<cv::Mat> grey = (*source)->page(i);
        QVERIFY2(grey.ok(), qPrintable(grey.error()));
        // Width and height may each be off by two pixels, which leaves room for rounding between
        // page size and pixels.
        QVERIFY2(
            std::abs(grey->cols - pages[i].cols) <= 2 && std::abs(grey->rows - pages[i].rows) <= 2,
            qPrintable(QStringLiteral("%1 × %2").arg(grey->cols).arg(grey->rows)));
    }

    const QString out = m_dir.filePath(QStringLiteral("out-") + file);
    Slicer slicer(layout(), out, false);
    QVERIFY(slicer.open().ok());
    QStringList lines;
    const Result<int> count = slicer.sliceScan(
        path, [&lines](const Slicer::ScanPage& where, const Result<Slicer::PageCut>& cut) {
            // Collects one line per page, cut or refused, so that a failing check below can show
            // what the slicer said.
            lines.append(where.name() + u'：' + (cut.ok() ? cut->message : cut.error()));
            return true;
        });
    QVERIFY2(count.ok(), qPrintable(count.error()));
    QCOMPARE(*count, 2);
    QCOMPARE(lines.size(), 2);
    // The first page of the file is sheet 3, with the last 30 - 24 = 6 cells; the second is sheet
    // 1 with a full 12.
    QVERIFY2(lines.at(0).startsWith(file + QStringLiteral(" 第 1 页：第 3 / 3 页，6 格")),
             qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).startsWith(file + QStringLiteral(" 第 2 页：第 1 / 3 页，12 格")),
             qPrintable(lines.at(1)));

    const Result<manifest::Manifest> written = manifest::readFile(slicer.manifestPath());
    QVERIFY2(written.ok(), qPrintable(written.error()));
    QCOMPARE(written->pages.size(), 2);
    // The manifest lists pages by printed number, not in the order scanned: sheet 1 comes first
    // although it was page 2 of the file.
    QCOMPARE(written->pages.at(0).page, 1);
    QCOMPARE(written->pages.at(0).scanPage, 2);
    QCOMPARE(written->pages.at(1).scanPage, 1);
    int inked = 0;
    for (const manifest::Cell& c : written->cells) {
        // Each cell must name the same page of the file as its sheet does: sheet 1 was page 2,
        // sheet 3 was page 1.
        QCOMPARE(c.scanPage, c.page == 1 ? 2 : 1);
        inked += !c.blank;
    }
    // Two sheets with two inked cells each.
    QCOMPARE(inked, 4);
    // A cell image has the scan's resolution: the whole cell is 150 px of the page.
    const cv::Mat cell =
        cv::imread(QFile::encodeName(out + u'/' + written->cells.at(0).file).toStdString());
    // Layout units are 72 to the inch, so a cell 150 wide is about 417 pixels at 200 dpi and 312.5
    // at 150 dpi. An image that could not be read has no columns and fails here too.
    QVERIFY(std::abs(cell.cols - 150.0 / 72 * dpi) <= 2);
}

// Follows sheet 2 through three runs into one folder: refused within a run, refused in a later
// run, then replaced twice with force. Each message must name the scan concerned and, for a file
// with several pages, the page in it.
void SliceScansTest::rescansNameBothScans() {
    const QString a = page(2, 150, QStringLiteral("a.png"));
    const QString b = page(2, 150, QStringLiteral("b.png"));
    const QString out = m_dir.filePath(QStringLiteral("out-rescans"));
    {
        // The block ends the run: the slicer holds the folder's lock while it lives, and the next
        // one could not open the folder before it is gone.
        Slicer slicer(layout(), out, false);
        QVERIFY(slicer.open().ok());
        QVERIFY(slicer.sliceScan(a).ok());
        const Result<Slicer::PageCut> twice = slicer.sliceScan(b);
        QVERIFY(!twice.ok());
        QCOMPARE(twice.error(),
                 QStringLiteral("第 2 页已经切过（%1），b.png 跳过；要重新切请加 --force")
                     .arg(QFileInfo(a).absoluteFilePath()));
    }
    // A later run into the folder knows the page; with force it says which scan it kept.
    const std::vector<cv::Mat> pages = {synthetic::makeScan(m_template, sheet(1, 150)).grey,
                                        synthetic::makeScan(m_template, sheet(2, 150)).grey};
    // Sheet 1 is new to the folder and sheet 2 is a rescan, so one file holds both cases.
    const QString tiff = m_dir.filePath(QStringLiteral("c.tif"));
    QVERIFY(cv::imwritemulti(QFile::encodeName(tiff).toStdString(), pages));
    {
        Slicer slicer(layout(), out, false);
        QVERIFY(slicer.open().ok());
        const Result<Slicer::PageCut> again = slicer.sliceScan(tiff);
        // One refused page is enough to make the result for the whole file an error, even though
        // sheet 1 had not been cut before.
        QVERIFY(!again.ok());
        QVERIFY2(again.error().startsWith(
                     QStringLiteral("c.tif 第 2 页：第 2 页已经切过（%1），c.tif 第 2 页 跳过")
                         .arg(QFileInfo(a).absoluteFilePath())),
                 qPrintable(again.error()));
    }
    {
        Slicer slicer(layout(), out, true);
        QVERIFY(slicer.open().ok());
        const Result<Slicer::PageCut> kept = slicer.sliceScan(tiff);
        QVERIFY2(kept.ok(), qPrintable(kept.error()));
        QVERIFY2(
            kept->message.endsWith(QStringLiteral("；第 2 页：保留 c.tif 第 2 页（替换 a.png）")),
            qPrintable(kept->message));
        // Replaces the page once more in the same run. The scan now named as replaced must be
        // c.tif, not the a.png of the first run.
        const Result<Slicer::PageCut> back = slicer.sliceScan(b);
        QVERIFY2(back.ok(), qPrintable(back.error()));
        QVERIFY2(
            back->message.endsWith(QStringLiteral("；第 2 页：保留 b.png（替换 c.tif 第 2 页）")),
            qPrintable(back->message));
    }
    const Result<manifest::Manifest> kept =
        manifest::readFile(out + QStringLiteral("/manifest.json"));
    QVERIFY(kept.ok());
    // Still two entries after two replacements: a forced cut takes the place of the page's old
    // entry and adds no second one.
    QCOMPARE(kept->pages.size(), 2);
    QCOMPARE(QFileInfo(kept->pages.at(1).scan).fileName(), QStringLiteral("b.png"));
    // scanPage is 0 for a plain image and counts from 1 for a file with several pages, so sheet 1
    // from the TIFF has 1.
    QCOMPARE(kept->pages.at(1).scanPage, 0);
    QCOMPARE(kept->pages.at(0).scanPage, 1);
}

void SliceScansTest::filesThatAreNoScansAreRefused_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    // The expected reasons contain the declared size, so these rows pass only if the refusal comes
    // from the dimensions and not from a failed decode.
    QTest::newRow("1-bit PNG declaring 32768² px") << "bomb.png"
                                                   << "图像太大：32768 × 32768 像素";
    QTest::newRow("JPEG declaring 60000² px") << "bomb.jpg"
                                              << "图像太大：60000 × 60000 像素";
    QTest::newRow("TIFF declaring 20000² px") << "bomb.tif"
                                              << "图像太大：20000 × 20000 像素";
    // Opening a pipe without a writer would normally block, and /dev/zero has no end. Both must be
    // turned away for what they are, not after an attempt to read them.
    QTest::newRow("FIFO") << "fifo"
                          << "不是普通文件";
    QTest::newRow("link to /dev/zero") << "zero"
                                       << "不是普通文件";
    QTest::newRow("a folder") << "folder"
                              << "不是普通文件";
    QTest::newRow("text") << "text.png"
                          << "无法读取图像";
    QTest::newRow("PDF cut short") << "short.pdf"
                                   << "无法读取 PDF";
}

void SliceScansTest::filesThatAreNoScansAreRefused() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString path = m_dir.filePath(QStringLiteral("bad-") + kind);
    // mkfifo and link fail if the path is already taken.
    QFile::remove(path);
    if (kind == QLatin1String("bomb.png")) {
        const QByteArray png = bombPng(32768);
        // The rows add up to 32768 × 4097 bytes, about 134 MB, yet the file stays below 400 KB.
        // Its size on disk gives no hint of what it declares.
        QVERIFY(png.size() < 400 * 1024);
        QVERIFY(writeBytes(path, png));
    } else if (kind == QLatin1String("bomb.jpg")) {
        // SOI, then a baseline frame header: 8 bits, 60000 × 60000, one component.
        QVERIFY(writeBytes(path,
                           QByteArray("\xFF\xD8\xFF\xC0\x00\x0B\x08\xEA\x60\xEA\x60\x01\x01\x11\x00"
                                      "\xFF\xD9",
                                      17)));
    } else if (kind == QLatin1String("bomb.tif")) {
        QVERIFY(writeBytes(path, tiffDeclaring(20000, 20000)));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("zero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("text.png")) {
        QVERIFY(writeBytes(path, "not an image"));
    } else {
        QVERIFY(writeBytes(path, "%PDF-1.4\n1 0 obj\n<< /Type /Catalog"));
    }
    // Each row gets an output folder of its own, so page 3 at the end is new there and is not
    // refused as already cut.
    Slicer slicer(layout(), m_dir.filePath(QStringLiteral("out-bad-") + kind), false);
    QVERIFY(slicer.open().ok());
    const Result<Slicer::PageCut> cut = slicer.sliceScan(path);
    QVERIFY(!cut.ok());
    QVERIFY2(cut.error().contains(reason), qPrintable(cut.error()));
    // The scan after it is still cut.
    const Result<Slicer::PageCut> next = slicer.sliceScan(page(3, 150, QStringLiteral("p3.png")));
    QVERIFY2(next.ok(), qPrintable(next.error()));
}

void SliceScansTest::hostileLayoutsAreRefused_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("reason");
    // The template has three pages of cells, so a fourth one is left with none.
    QTest::newRow("pageCount beyond the cells")
        << "pageCount" << QJsonValue(4) << "第 4 页有 0 个格子";
    QTest::newRow("pageCount of a billion")
        << "pageCount" << QJsonValue(1000000000) << "超过上限 5000 页";
    // At 72 units to the inch, 2.8 million units are about 988 metres.
    QTest::newRow("page a kilometre wide") << "pageWidth" << QJsonValue(2.8e6) << "页面尺寸";
    QTest::newRow("inner frame wider than the page")
        << "innerWidth" << QJsonValue(5000) << "内框比格子大";
    QTest::newRow("negative inner frame") << "innerHeight" << QJsonValue(-3) << "内框尺寸无效";
    QTest::newRow("writeCount 1000") << "writeCount" << QJsonValue(1000) << "书写遍数";
    QTest::newRow("no columns") << "columns" << QJsonValue(0) << "行列数";
    // Three columns by one row give 3 places, but a page lists 12 cells.
    QTest::newRow("one row for 12 cells a page")
        << "rows" << QJsonValue(1) << "与 3 × 1 的版式不符";
    // 72 px to the inch is about 2.83 px per millimetre, so a value of 1 contradicts the layout's
    // own unit.
    QTest::newRow("millimetres") << "pxPerMm" << QJsonValue(1) << "72 px";
    // Indexes in the key count from 0 and those in the message from 1: cells/0 is reported as cell
    // 1.
    QTest::newRow("cell off the page") << "cells/0/x" << QJsonValue(1e6) << "第 1 个格子超出页面";
    QTest::newRow("cell of no width") << "cells/0/width" << QJsonValue(-10) << "第 1 个格子无效";
    QTest::newRow("mark off the page") << "marks/centres/2/x" << QJsonValue(-400) << "定位标记";
    QTest::newRow("code of 2 modules") << "marks/code/modules" << QJsonValue(2) << "定位标记";
}

void SliceScansTest::hostileLayoutsAreRefused() {
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(QString, reason);
    // key is a path into the file: "cells/0/x".
    const std::function<QJsonValue(QJsonValue, QStringList)> set =
        [&](QJsonValue at, QStringList path) -> QJsonValue {
        // Takes one step off the path, changes the child and returns a rebuilt copy of this level,
        // because Qt's JSON getters hand out copies. For "cells/0/x" that is the object, its
        // array, cell 0 and then x, where the path is empty and value goes in.
        const QString step = path.takeFirst();
        if (at.isArray()) {
            QJsonArray a = at.toArray();
            // The index must exist in the array already. An object key, in contrast, would be
            // added if missing, so a misspelt key leaves the layout valid and the test fails at
            // the refusal check.
            a[step.toInt()] = path.isEmpty() ? value : set(a.at(step.toInt()), path);
            return a;
        }
        QJsonObject o = at.toObject();
        o[step] = path.isEmpty() ? value : set(o.value(step), path);
        return o;
    };
    const QJsonValue hostile =
        set(QJsonDocument::fromJson(m_template.layoutJson).object(), key.split(u'/'));
    const Result<SliceLayout> parsed = parseSliceLayout(QJsonDocument(hostile.toObject()).toJson());
    QVERIFY(!parsed.ok());
    QVERIFY2(parsed.error().contains(reason), qPrintable(parsed.error()));
    // The file as the service wrote it passes.
    QVERIFY(parseSliceLayout(m_template.layoutJson).ok());
}

void SliceScansTest::linksInTheFolderAreNeverWrittenThrough_data() {
    QTest::addColumn<QString>("at");  // in the output folder; empty: the folder itself
    QTest::addColumn<bool>("toFolder");
    QTest::addColumn<QString>("refusal");  // empty: the run goes on, replacing the link
    // Page 3 starts with the 13th character.
    const QString firstCell = codePointName(m_template.characters.at(12));
    // The two outcomes differ by place: a link at the summary or a cell image is replaced by a
    // real file, while one at the manifest, a cell folder or the output folder stops the cut.
    QTest::newRow("summary.txt") << "summary.txt" << false << QString();
    QTest::newRow("manifest.json") << "manifest.json" << false << "符号链接";
    QTest::newRow("a cell image") << QStringLiteral("%1/%1_1.png").arg(firstCell) << false
                                  << QString();
    QTest::newRow("a cell folder") << firstCell << true << "符号链接";
    QTest::newRow("the folder itself") << QString() << true << "符号链接";
}

void SliceScansTest::linksInTheFolderAreNeverWrittenThrough() {
    QFETCH(QString, at);
    QFETCH(bool, toFolder);
    QFETCH(QString, refusal);
    // A new folder for each row, so the links and victims of one row cannot affect another.
    QTemporaryDir dir;
    const QString victim =
        dir.filePath(toFolder ? QStringLiteral("elsewhere") : QStringLiteral("precious.txt"));
    if (toFolder)
        QVERIFY(QDir().mkpath(victim));
    else
        QVERIFY(writeBytes(victim, "precious"));
    const FileStamp before = stamp(victim);
    const QString out = dir.filePath(QStringLiteral("out"));
    const QString link = at.isEmpty() ? out : out + u'/' + at;
    // Creates what lies above the link and not the link's own place. For an empty "at" that is the
    // temporary folder, so "out" itself is still free to become the link.
    QVERIFY(QDir().mkpath(QFileInfo(link).path()));
    QVERIFY(QFile::link(victim, link));

    // Page 3 holds the first cell of the 13th character; force, so nothing stops at "exists".
    Slicer slicer(layout(), out, true);
    const Result<void> opened = slicer.open();
    // Starts out as the failure of open() and is overwritten if the folder opened. The checks
    // below then see one error, whichever of the two steps refused the link.
    Result<Slicer::PageCut> cut = Failure{opened.error()};
    if (opened.ok()) cut = slicer.sliceScan(page(3, 150, QStringLiteral("p3.png")));
    const Result<void> summary = opened.ok() ? slicer.saveSummary() : Result<void>(Failure{});
    if (refusal.isEmpty()) {
        QVERIFY2(cut.ok(), qPrintable(cut.error()));
        QVERIFY(summary.ok());
        // Both checks are needed, as isFile() follows links and would also be true for the link
        // left in place.
        QVERIFY(!QFileInfo(link).isSymLink());
        QVERIFY(QFileInfo(link).isFile());
    } else {
        QVERIFY(!cut.ok());
        QVERIFY2(cut.error().contains(refusal), qPrintable(cut.error()));
        QVERIFY(QFileInfo(link).isSymLink());
    }
    // The target must keep its inode, time and content in both outcomes, refused or replaced.
    QVERIFY(stamp(victim) == before);
    if (toFolder)
        QCOMPARE(QDir(victim).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
}

// A pipe or device where a result goes is refused, force or not: the rename into place would
// swap it for a plain file.
void SliceScansTest::pipesInTheFolderStayPipes_data() {
    QTest::addColumn<QString>("at");
    QTest::newRow("summary.txt") << "summary.txt";
    QTest::newRow("a cell image")
        << QStringLiteral("%1/%1_1.png").arg(codePointName(m_template.characters.at(12)));
}

void SliceScansTest::pipesInTheFolderStayPipes() {
    QFETCH(QString, at);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    const QString pipe = out + u'/' + at;
    QVERIFY(QDir().mkpath(QFileInfo(pipe).path()));
    // Nobody reads from this pipe, so a slicer that opened it for writing in the usual blocking
    // way would hang instead of failing.
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);

    Slicer slicer(layout(), out, true);
    QVERIFY(slicer.open().ok());
    const Result<Slicer::PageCut> cut = slicer.sliceScan(page(3, 150, QStringLiteral("p3.png")));
    const Result<void> summary = slicer.saveSummary();
    // The cell image is refused by sliceScan() and the summary by saveSummary(). Joining the two
    // errors lets one check serve both rows.
    const QString errors = cut.error() + summary.error();
    QVERIFY2(errors.contains(QStringLiteral("不是普通文件")), qPrintable(errors));
    struct stat st {};
    QVERIFY(::lstat(QFile::encodeName(pipe).constData(), &st) == 0);
    // An error message alone would not show that the pipe survived; its type is read without
    // opening it.
    QVERIFY(S_ISFIFO(st.st_mode));
}

void SliceScansTest::oneRunAtATimePerFolder() {
    const QString out = m_dir.filePath(QStringLiteral("out-locked"));
    {
        Slicer first(layout(), out, false);
        QVERIFY(first.open().ok());
        // Opened with force, which permits replacing pages but must not override another run's
        // lock.
        Slicer second(layout(), out, true);
        const Result<void> refused = second.open();
        QVERIFY(!refused.ok());
        QCOMPARE(refused.error(),
                 QStringLiteral("另一个切字程序正在使用输出文件夹 %1；请等它结束后再试").arg(out));
    }
    // The lock file goes with the slicers, and the run after them opens the folder without any
    // cleaning up.
    QVERIFY(!QFile::exists(out + u'/' + OutputFolder::kLockName));
    Slicer later(layout(), out, false);
    QVERIFY(later.open().ok());
}

// A run whose single scan is refused as already cut must leave summary and manifest as they were,
// although it goes through all the usual calls.
void SliceScansTest::aRefusedRunChangesNoFile() {
    const QString scan = page(1, 150, QStringLiteral("p1.png"));
    const QString out = m_dir.filePath(QStringLiteral("out-refused"));
    {
        Slicer slicer(layout(), out, false);
        QVERIFY(slicer.open().ok());
        QVERIFY(slicer.sliceScan(scan).ok());
        QVERIFY(slicer.saveSummary().ok());
    }
    const QString summary = out + QStringLiteral("/summary.txt");
    const FileStamp summaryBefore = stamp(summary);
    const FileStamp manifestBefore = stamp(out + QStringLiteral("/manifest.json"));
    // Without this, a summary that was never written would pass, because the stamps of a missing
    // file are equal.
    QVERIFY(!summaryBefore.bytes.isEmpty());
    {
        Slicer slicer(layout(), out, false);
        QVERIFY(slicer.open().ok());
        QVERIFY(!slicer.sliceScan(scan).ok());
        // Saving reports success even though there is nothing new to write.
        QVERIFY(slicer.saveSummary().ok());
    }
    // The stamps include inode and time, so rewriting the same text would fail here as well.
    QVERIFY(stamp(summary) == summaryBefore);
    QVERIFY(stamp(out + QStringLiteral("/manifest.json")) == manifestBefore);
}

QTEST_MAIN(SliceScansTest)
#include "tst_slice_scans.moc"
