// From written sheets to a font, as a studio makes one: thirty characters written twice in a
// Kai hand on the service's own pages, one repeat spoiled by a blot and one written across the
// frame, one character left blank, one written across the frame both times, the last page
// never scanned; then cut, built and checked as a designer would check the font.
#include "BuildReport.h"
#include "DraftGlyphs.h"
#include "FontBuild.h"
#include "RetakeTable.h"
#include "SfntReader.h"
#include "SyntheticCutFolder.h"

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QRawFont>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kUid = QStringLiteral("7d1c9a40-5b1e-4c43-9a51-2f8e3c6b0d11");

// 𠀀 (U+20000), beyond the Basic Multilingual Plane, among them.
QList<char32_t> writtenCharacters() {
    QList<char32_t> out;
    // A range-for over a string literal also visits its closing zero, which the test drops. In a U
    // literal each character is one char32_t, also the one beyond the BMP, so the list has exactly
    // thirty entries.
    for (const char32_t c : U"永国口一二三人𠀀小中文字书法天地玄黄宇宙洪荒日月盈昃辰宿列张")
        if (c) out.append(c);
    return out;
}

// Indices into writtenCharacters(), so the order of that string matters: 2 is 口, 3 is 一, 4 is 二
// and 5 is 三.
enum : int { kBlotted = 2, kOneClipped = 3, kBlank = 4, kBothClipped = 5, kExtB = 7 };
// Four scanned pages of 6 characters are indices 0 to 23; 24 to 29 stand on the fifth page.
constexpr int kFirstUnscanned = 24;  // page 5 of 12 cells, 6 characters a page

// Filled white and black where the path is, the path fitted into the square.
QImage raster(const QPainterPath& path, int size) {
    // Centres the path and scales its longer side to size − 8 pixels, 248 of 256, which leaves 4
    // at each end. Where a glyph sat and how large it was are lost, so two rasters compare shape
    // alone.
    QImage image(size, size, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    const QRectF box = path.boundingRect();
    // A path without width or height would make the scale meaningless, so the image stays white.
    if (box.isEmpty()) return image;
    const double scale = (size - 8) / std::max(box.width(), box.height());
    QPainter p(&image);
    // Without smoothing each pixel is plainly ink or paper, and the threshold of 128 has no greys
    // to decide on.
    p.setRenderHint(QPainter::Antialiasing, false);
    // The painter applies these from the last to the first: the box's centre goes to the origin,
    // is scaled there, then moves to the middle of the image.
    p.translate(size / 2.0, size / 2.0);
    p.scale(scale, scale);
    p.translate(-box.center());
    p.fillPath(path, Qt::black);
    return image;
}

// Both images must be the same size, since the loops go by the first one's width and height.
double intersectionOverUnion(const QImage& a, const QImage& b) {
    qint64 both = 0, either = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* pa = a.constScanLine(y);
        const uchar* pb = b.constScanLine(y);
        for (int x = 0; x < a.width(); ++x) {
            const bool ia = pa[x] < 128, ib = pb[x] < 128;
            both += ia && ib;
            either += ia || ib;
        }
    }
    // Two empty images count as no overlap, so a glyph that came out without an outline cannot
    // pass as a match.
    return either ? double(both) / double(either) : 0;
}

}  // namespace

// The font is made once, in initTestCase; the tests then only read m_draft and m_built.
class FontFromSheetsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void chooserKeepsTheGoodRepeat_data();
    void chooserKeepsTheGoodRepeat();
    void fontPassesTheSanitizer();
    void cmapHoldsExactlyTheWrittenCharacters();
    void glyphsOverlapTheWrittenShapes();
    void retakeTableListsWhatIsNotWritten();

private:
    QTemporaryDir m_dir;
    synthetic::Template m_template;
    QString m_folder;
    font::DraftGlyphsResult m_draft;
    font::BuildSummary m_built;
};

// Cuts the sheets, drafts from the cut folder and builds from the same folder. Each step reads
// what the one before left on disk, so the first failure ends the whole test.
void FontFromSheetsTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_template = synthetic::smallTemplateOf(kUid, writtenCharacters());
    // 30 characters twice each are 60 cells, at 12 a page 5 pages.
    QCOMPARE(m_template.layout.pageCount, 5);
    QCOMPARE(m_template.layout.cellsPerPage(), 12);
    m_folder = m_dir.filePath(QStringLiteral("切字"));
    const auto sheetOf = [this](int page) {
        synthetic::SheetScan sheet = synthetic::kaiSheet(m_template, page);
        for (int i = 0; i < 12; ++i) {
            // Pages count from 1, cells and characters from 0. Cell 3 of page 2 is (2 − 1) * 12 +
            // 3 = 15 of the whole: character 7, repeat 2.
            const int cell = (page - 1) * 12 + i, character = cell / 2, repeat = cell % 2 + 1;
            // kaiSheet has already filled the page, so the inserts replace a cell's writing and
            // the removal below leaves the cell blank.
            if (character == kBlotted && repeat == 1)
                sheet.written.insert(i, synthetic::Writing::KaiBlotted);
            if ((character == kOneClipped && repeat == 2) || character == kBothClipped)
                sheet.written.insert(i, synthetic::Writing::KaiClipped);
            if (character == kBlank) sheet.written.remove(i);
        }
        return sheet;
    };
    // The last page is never scanned.
    const Result<void> cut = synthetic::cutFolder(m_template, m_folder, sheetOf, 4);
    QVERIFY2(cut.ok(), qPrintable(cut.error()));

    const Result<font::DraftGlyphsResult> draft = font::draftGlyphs({m_folder}, {});
    QVERIFY2(draft.ok(), qPrintable(draft.error()));
    m_draft = *draft;

    font::BuildOptions options;
    // The build gets the folder, not m_draft, which is kept for the tests that ask what was
    // chosen.
    options.glyphFolders = {m_folder};
    options.family = QStringLiteral("Sheet Hand");
    options.fontPath = m_dir.filePath(QStringLiteral("SheetHand.otf"));
    const Result<font::BuildSummary> built = font::buildFont(options);
    QVERIFY2(built.ok(), qPrintable(built.error()));
    m_built = *built;
}

void FontFromSheetsTest::chooserKeepsTheGoodRepeat_data() {
    QTest::addColumn<int>("character");
    QTest::addColumn<int>("repeat");
    QTest::newRow("blot on the first") << int(kBlotted) << 2;
    QTest::newRow("second across the frame") << int(kOneClipped) << 1;
}

void FontFromSheetsTest::chooserKeepsTheGoodRepeat() {
    QFETCH(int, character);
    QFETCH(int, repeat);
    const char32_t c = m_template.characters.at(character);
    const auto found =
        std::find_if(m_draft.characters.cbegin(), m_draft.characters.cend(),
                     [c](const font::CharacterResult& r) { return r.character == c; });
    QVERIFY(found != m_draft.characters.cend());
    // A negative index means no repeat was usable; it has to be ruled out before it serves as an
    // index below.
    QVERIFY(found->chosen >= 0);
    QCOMPARE(m_draft.writing.samples.value(c).at(found->chosen).repeat, repeat);
    QVERIFY(!found->glyph.contours.isEmpty());
}

void FontFromSheetsTest::fontPassesTheSanitizer() {
    QProcess ots;
    ots.start(QStringLiteral("ots-sanitize"), {m_built.fontPath});
    // False also when ots-sanitize cannot be started, so the test needs the program on the PATH.
    QVERIFY(ots.waitForFinished(60000));
    QVERIFY2(ots.exitCode() == 0, ots.readAllStandardOutput() + ots.readAllStandardError());
}

void FontFromSheetsTest::cmapHoldsExactlyTheWrittenCharacters() {
    QSet<char32_t> expected;
    // The 24 scanned characters less the blank one and the one clipped both times: 22 are
    // expected. The comparison is of whole sets, so one mapped too many fails as well.
    for (int i = 0; i < kFirstUnscanned; ++i)
        if (i != kBlank && i != kBothClipped) expected.insert(m_template.characters.at(i));
    QVERIFY(expected.contains(U'\U00020000'));
    const sfnt::Font font(m_built.fontPath);
    QVERIFY(font.isValid());
    const sfnt::CharacterMap cmap = sfnt::readCmap(font);
    QCOMPARE(cmap.characters, expected);
    // Format 4 reaches only as far as U+FFFF; U+20000 needs format 12.
    QVERIFY(cmap.formats.contains(4) && cmap.formats.contains(12));
    // Every glyph an em wide, and the names in Chinese as well as in English.
    for (const int advance : sfnt::readAdvances(font, "hmtx", "hhea")) QCOMPARE(advance, 1000);
    QSet<int> languages;
    for (const sfnt::NameRecord& name : sfnt::readNames(font)) languages.insert(name.language);
    QVERIFY(languages.contains(0x0409) && languages.contains(0x0804));
}

void FontFromSheetsTest::glyphsOverlapTheWrittenShapes() {
    QFile file(m_built.fontPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QRawFont drawn(file.readAll(), 200);
    QVERIFY(drawn.isValid());
    // The Kai face must be installed. Qt would quietly put another in its place, and the overlap
    // would be measured against the wrong shapes.
    QFont kai(QStringLiteral("AR PL KaitiM GB"));
    kai.setPixelSize(200);
    double lowest = 1;
    for (int i = 0; i < kFirstUnscanned; ++i) {
        if (i == kBlank || i == kBothClipped) continue;
        const char32_t c = m_template.characters.at(i);
        // U+20000 becomes a surrogate pair, two QChars in the text, yet it is one character to
        // look up.
        const QString text = QString::fromUcs4(&c, 1);
        const QList<quint32> glyphs = drawn.glyphIndexesForString(text);
        QVERIFY(!glyphs.isEmpty());
        const QPainterPath outline = drawn.pathForGlyph(glyphs.first());
        QPainterPath written;
        written.addText(0, 0, kai, text);
        const double iou = intersectionOverUnion(raster(outline, 256), raster(written, 256));
        QVERIFY2(iou >= 0.85, qPrintable(QStringLiteral("%1: IoU %2").arg(text).arg(iou)));
        lowest = std::min(lowest, iou);
    }
    qInfo("lowest IoU %.3f", lowest);
}

void FontFromSheetsTest::retakeTableListsWhatIsNotWritten() {
    QList<char32_t> expected{m_template.characters.at(kBlank),
                             m_template.characters.at(kBothClipped)};
    // Eight in all, in template order: the blank one, the one clipped twice, then the six of the
    // unscanned page.
    expected += m_template.characters.mid(kFirstUnscanned);
    QCOMPARE(font::retakeCharacters(m_template.characters, m_draft), expected);
}

int main(int argc, char** argv) {
    // The platform has to be set before QGuiApplication is constructed, which reads it. This is
    // why the test has its own main; a platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    FontFromSheetsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_font_sheets.moc"
