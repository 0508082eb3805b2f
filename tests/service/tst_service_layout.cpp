// Page layout: how many blocks fit, how many pages follow, and where each block goes.
#include "layout/HintFontMetrics.h"
#include "layout/PageLayout.h"
#include "layout/TemplateRevision.h"
#include "protocol/TemplateParams.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QTest>

namespace {

// Leaves out margins, padding and hint size, so a test that needs them sets its own. Several tests
// rely on what this gives on an upright A4 page: 595.28 / 50 -> 11 columns, 841.89 / 50 -> 16
// rows, 176 cells. Change the 50 and the figures built on 176 below go wrong.
TemplateParams base() {
    TemplateParams p;
    p.WidthOut = 50;
    p.HeightOut = 50;
    p.WriteCount = 1;
    p.OutFrameColor = p.InFrameColor = QStringLiteral("#000000");
    return p;
}

// A Kai font with no glyph beyond GB 2312 (its family is "AR PL KaitiM GB"), and one that has
// the rare characters of every plane.
const QString kKaiFile = QStringLiteral("/usr/share/fonts/truetype/arphic-gkai00mp/gkai00mp.ttf");
// hintKeepsClearOfTheFrames skips its rows for a font file that is not installed, so a machine
// without this one still passes with less checked.
const QString kHanFile = QStringLiteral("/usr/share/fonts/truetype/babelstone/BabelStoneHan.ttf");

// Uneven margins on purpose: a grid that is centred on the page instead of in the content box
// would show. On upright A4 the content box is 595.28 - 42.5 - 85 = 467.78 wide and 841.89 - 36 -
// 60 = 745.89 high. Without a hint, (467.78 + 6) / 62 -> 7 columns and (745.89 + 9) / 65 -> 11
// rows. No hint box is set here; tests that use a hint fill in p.layout.hint themselves.
TemplateParams framed() {
    TemplateParams p = base();
    p.MarginL = 42.5f;
    p.MarginR = 85;
    p.MarginT = 36;
    p.MarginB = 60;
    p.PaddingX = 6;
    p.PaddingY = 9;
    p.WidthOut = p.HeightOut = 56;
    p.layout.version = LayoutVersion::Framed;
    return p;
}

// Every block of a full page, hint strips included.
QRectF blocksOf(const PageLayout& l) {
    // Starts as a null rectangle, which a union ignores, so the page's origin is not drawn into
    // the result.
    QRectF all;
    for (int i = 0; i < l.cellsPerPage(); ++i) all |= l.frameRect(i) | l.hintRect(i);
    return all;
}

}  // namespace

// Qt Test pairs the slots by name: grid_data() fills a table and grid() runs once for each of its
// rows. QFETCH reads a column by its name, and QTEST compares a value with the column named.
// Renaming a column, or only one slot of a pair, compiles but breaks at run time.
class LayoutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void grid_data();
    void grid();
    void blockPosition_data();
    void blockPosition();
    void lastPageIsNeverEmpty();
    void refusals_data();
    void refusals();
    void hintKeepsClearOfTheFrames_data();
    void hintKeepsClearOfTheFrames();
    void hintBoxReadsBackFromTheRecord();
    void gridIsCentred_data();
    void gridIsCentred();
    void repeatsShareOneRow_data();
    void repeatsShareOneRow();
    void revisionNamesTheLayoutVersion();
};

// Values are streamed in the order of the addColumn calls, and their types must match the columns
// exactly, hence the LL and f suffixes: a plain 0 is an int and Qt Test does not accept it for a
// qint64 column. A new column must be added to every row at the same place.
void LayoutTest::grid_data() {
    QTest::addColumn<qint64>("sizeTag");
    QTest::addColumn<qint64>("directionTag");
    QTest::addColumn<float>("margin");
    QTest::addColumn<float>("padding");
    QTest::addColumn<float>("width");
    QTest::addColumn<float>("height");
    QTest::addColumn<qint64>("tipPos");
    QTest::addColumn<float>("tipSize");
    QTest::addColumn<qint64>("characters");
    QTest::addColumn<qint64>("writeCount");
    QTest::addColumn<double>("pageWidth");
    QTest::addColumn<double>("pageHeight");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pages");

    // A4 595.28 x 841.89, no margins: 595.28 / 50 = 11.9 -> 11; 841.89 / 50 -> 16.
    QTest::newRow("A4 plain") << 0LL << 0LL << 0.f << 0.f << 50.f << 50.f << 1LL << 0.f << 100LL
                              << 1LL << 595.28 << 841.89 << 11 << 16 << 1;
    // (content + padding) / (block + padding): (515.28 + 10) / 60 = 8.75 -> 8 columns.
    QTest::newRow("margins and padding") << 0LL << 0LL << 40.f << 10.f << 50.f << 50.f << 1LL << 0.f
                                         << 1000LL << 1LL << 595.28 << 841.89 << 8 << 12 << 11;
    // The page's sides change places and the grid with them: 841.89 / 50 -> 16 columns, 595.28 /
    // 50 -> 11 rows. The 100 cells still fit on one page of 176.
    QTest::newRow("landscape swaps") << 0LL << 1LL << 0.f << 0.f << 50.f << 50.f << 1LL << 0.f
                                     << 100LL << 1LL << 841.89 << 595.28 << 16 << 11 << 1;
    // 841.89 / 50 = 16.8 -> 16 columns and 1190.55 / 50 = 23.8 -> 23 rows.
    QTest::newRow("A3") << 1LL << 0LL << 0.f << 0.f << 50.f << 50.f << 1LL << 0.f << 1LL << 1LL
                        << 841.89 << 1190.55 << 16 << 23 << 1;
    QTest::newRow("A3 landscape") << 1LL << 1LL << 0.f << 0.f << 50.f << 50.f << 1LL << 0.f << 1LL
                                  << 1LL << 1190.55 << 841.89 << 23 << 16 << 1;
    // An exact multiple of the cells per page fills the pages and adds no blank one.
    QTest::newRow("exact multiple") << 0LL << 0LL << 0.f << 0.f << 50.f << 50.f << 1LL << 0.f
                                    << 11LL * 16 * 3 << 1LL << 595.28 << 841.89 << 11 << 16 << 3;
    // 11 x 16 x 3 = 528 cells fill three pages; cell 529 opens the fourth.
    QTest::newRow("one over a multiple")
        << 0LL << 0LL << 0.f << 0.f << 50.f << 50.f << 1LL << 0.f << 11LL * 16 * 3 + 1 << 1LL
        << 595.28 << 841.89 << 11 << 16 << 4;
    // Blocks that fill the content box exactly keep their last column and row.
    QTest::newRow("exact fit") << 0LL << 0LL << 0.f << 0.f << 595.28f / 4 << 841.89f / 2 << 1LL
                               << 0.f << 8LL << 1LL << 595.28 << 841.89 << 4 << 2 << 1;
    // The hint area adds TipSize on its side: top/bottom add height, left/right width.
    QTest::newRow("hint top") << 0LL << 0LL << 0.f << 0.f << 50.f << 50.f << 0LL << 20.f << 1LL
                              << 1LL << 595.28 << 841.89 << 11 << 12 << 1;
    // Same counts as the hint on top: a block is 50 + 20 = 70 high, and 841.89 / 70 = 12.03 -> 12
    // rows, while the 11 columns stay.
    QTest::newRow("hint bottom") << 0LL << 0LL << 0.f << 0.f << 50.f << 50.f << 1LL << 20.f << 1LL
                                 << 1LL << 595.28 << 841.89 << 11 << 12 << 1;
    // Here the block is 70 wide: 595.28 / 70 = 8.5 -> 8 columns, while the 16 rows stay.
    QTest::newRow("hint left") << 0LL << 0LL << 0.f << 0.f << 50.f << 50.f << 2LL << 20.f << 1LL
                               << 1LL << 595.28 << 841.89 << 8 << 16 << 1;
    QTest::newRow("hint right") << 0LL << 0LL << 0.f << 0.f << 50.f << 50.f << 3LL << 20.f << 1LL
                                << 1LL << 595.28 << 841.89 << 8 << 16 << 1;
    // 100 characters written 3 times need 300 cells: 176 per page -> 2 pages.
    QTest::newRow("write count 3") << 0LL << 0LL << 0.f << 0.f << 50.f << 50.f << 1LL << 0.f
                                   << 100LL << 3LL << 595.28 << 841.89 << 11 << 16 << 2;
    // The most blocks a page may hold.
    QTest::newRow("10000 cells a page")
        << 0LL << 0LL << 0.f << 0.f << 595.28f / 100 << 841.89f / 100 << 1LL << 0.f << 10001LL
        << 1LL << 595.28 << 841.89 << 100 << 100 << 2;
}

void LayoutTest::grid() {
    QFETCH(qint64, sizeTag);
    QFETCH(qint64, directionTag);
    QFETCH(float, margin);
    QFETCH(float, padding);
    QFETCH(float, width);
    QFETCH(float, height);
    QFETCH(qint64, tipPos);
    QFETCH(float, tipSize);
    QFETCH(qint64, characters);
    QFETCH(qint64, writeCount);
    TemplateParams p = base();
    p.PaperSizeTag = sizeTag;
    p.PaperDirectionTag = directionTag;
    p.MarginL = p.MarginT = p.MarginR = p.MarginB = margin;
    p.PaddingX = p.PaddingY = padding;
    p.WidthOut = width;
    p.HeightOut = height;
    p.TipPosTag = tipPos;
    p.TipSize = tipSize;
    p.WriteCount = writeCount;
    // planLayout takes cells, not characters, so the caller multiplies by WriteCount. WriteCount
    // is set in the parameters as well, and the two must agree.
    const auto layout = planLayout(p, characters * writeCount);
    QVERIFY2(layout.ok(), qPrintable(layout.error()));
    QTEST(layout->pageWidth, "pageWidth");
    QTEST(layout->pageHeight, "pageHeight");
    QTEST(layout->columns, "columns");
    QTEST(layout->rows, "rows");
    QTEST(layout->pageCount, "pages");
}

// An index of -1 stands for the second block of the second row. Its number depends on the column
// count, which differs with the hint's side, so blockPosition() works it out from the layout.
void LayoutTest::blockPosition_data() {
    QTest::addColumn<qint64>("tipPos");
    QTest::addColumn<int>("index");
    QTest::addColumn<QRectF>("frame");
    QTest::addColumn<QRectF>("hint");
    // Margins L 30 / T 20, padding 10, 50 x 50 frames, hint 20 deep.
    QTest::newRow("top first") << 0LL << 0 << QRectF(30, 40, 50, 50) << QRectF(30, 20, 50, 20);
    // A block begins at the margins, (30, 20). Below the frame, the hint starts at 20 + 50 = 70.
    QTest::newRow("bottom first") << 1LL << 0 << QRectF(30, 20, 50, 50) << QRectF(30, 70, 50, 20);
    // The hint takes the block's left edge and pushes the frame to 30 + 20 = 50.
    QTest::newRow("left first") << 2LL << 0 << QRectF(50, 20, 50, 50) << QRectF(30, 20, 20, 50);
    // The frame keeps the block's corner, and the hint starts at 30 + 50 = 80.
    QTest::newRow("right first") << 3LL << 0 << QRectF(30, 20, 50, 50) << QRectF(80, 20, 20, 50);
    // Second row, second column: blocks are 50 x 70 (top/bottom) or 70 x 50 (left/right).
    QTest::newRow("top r2c2") << 0LL << -1 << QRectF(90, 120, 50, 50) << QRectF(90, 100, 50, 20);
    // One block and one padding further on each axis: x = 30 + 50 + 10 = 90, y = 20 + 70 + 10 =
    // 100. The hint follows the frame at 100 + 50 = 150.
    QTest::newRow("bottom r2c2") << 1LL << -1 << QRectF(90, 100, 50, 50) << QRectF(90, 150, 50, 20);
    // Blocks are 70 wide here, so the second column starts at 30 + 70 + 10 = 110 with the hint,
    // and the frame follows at 130. The second row is at 20 + 50 + 10 = 80.
    QTest::newRow("left r2c2") << 2LL << -1 << QRectF(130, 80, 50, 50) << QRectF(110, 80, 20, 50);
    QTest::newRow("right r2c2") << 3LL << -1 << QRectF(110, 80, 50, 50) << QRectF(160, 80, 20, 50);
}

void LayoutTest::blockPosition() {
    QFETCH(qint64, tipPos);
    QFETCH(int, index);
    TemplateParams p = base();
    p.MarginL = 30;
    p.MarginT = 20;
    p.PaddingX = p.PaddingY = 10;
    p.TipPosTag = tipPos;
    p.TipSize = 20;
    const auto layout = planLayout(p, 1000);
    QVERIFY2(layout.ok(), qPrintable(layout.error()));
    // Cells are numbered along the rows from 0, so 0 to columns - 1 are the first row, columns
    // starts the second, and columns + 1 is its second block.
    if (index < 0) index = layout->columns + 1;
    QTEST(layout->frameRect(index), "frame");
    QTEST(layout->hintRect(index), "hint");
}

// The counts lie on both sides of a page boundary: 176 fills one page, 177 needs a second with one
// cell on it, and 352 fills two. 6763 takes 38 full pages (6688 cells) and a last one of 75.
void LayoutTest::lastPageIsNeverEmpty() {
    TemplateParams p = base();  // 176 cells per A4 page
    for (qint64 cells : {1LL, 175LL, 176LL, 177LL, 352LL, 6763LL, 176LL * 85}) {
        const auto layout = planLayout(p, cells);
        QVERIFY(layout.ok());
        QVERIFY2(layout->cellsOnPage(layout->pageCount - 1) > 0,
                 qPrintable(QString::number(cells)));
        // The pages together must hold exactly the cells asked for, so none is dropped or laid out
        // twice.
        qint64 total = 0;
        for (int page = 0; page < layout->pageCount; ++page) total += layout->cellsOnPage(page);
        QCOMPARE(total, cells);
    }
}

// The last column is how the message must begin after its prefix. It names the parameters the user
// has to change, so a refusal that blames the wrong one fails the test too.
void LayoutTest::refusals_data() {
    QTest::addColumn<float>("width");
    QTest::addColumn<float>("height");
    QTest::addColumn<float>("margin");
    QTest::addColumn<qint64>("tipPos");
    QTest::addColumn<float>("tipSize");
    QTest::addColumn<qint64>("cells");
    QTest::addColumn<QString>("field");
    QTest::newRow("frame wider than the page")
        << 600.f << 50.f << 0.f << 1LL << 0.f << 1LL << "WidthOut 过大";
    // 900 is more than the page's 841.89, while the width of 50 fits, so only the height can be
    // blamed.
    QTest::newRow("frame taller than the page")
        << 50.f << 900.f << 0.f << 1LL << 0.f << 1LL << "HeightOut 过大";
    // 300 + 300 is more than the width of 595.28, but leaves 241.89 of the height. Only the left
    // and right margins are at fault.
    QTest::newRow("margins leave no room")
        << 50.f << 50.f << 300.f << 1LL << 0.f << 1LL << "MarginL、MarginR 过大";
    // The frame fits; with its hint strip beside or above it, it does not.
    QTest::newRow("hint beside pushes out")
        << 580.f << 50.f << 0.f << 2LL << 20.f << 1LL << "WidthOut 加 TipSize 过大";
    // 830 alone fits in 841.89; 830 + 20 = 850 does not, so the message must name TipSize as well.
    QTest::newRow("hint above pushes out")
        << 50.f << 830.f << 0.f << 0LL << 20.f << 1LL << "HeightOut 加 TipSize 过大";
    // A hint strip on the other axis does not count against this one.
    QTest::newRow("hint below, frame too wide")
        << 600.f << 50.f << 0.f << 1LL << 20.f << 1LL << "WidthOut 过大";
    // 880001 cells at 176 a page make 5001 pages, while staying under the separate limit of
    // 1000000 cells.
    QTest::newRow("more than 5000 pages")
        << 50.f << 50.f << 0.f << 1LL << 0.f << 176LL * 5000 + 1 << "FontTableTitle";
    // Tiny blocks: 101 x 100 is over the cap; 65536 x 65536 overflowed int to 0 cells a page;
    // 39685 x 56126 overflowed to a negative count.
    QTest::newRow("over 10000 cells a page") << 595.28f / 101 << 841.89f / 100 << 0.f << 1LL << 0.f
                                             << 1LL << "WidthOut 与 HeightOut 过小";
    // Dividing by 65536.5 puts the quotient half way between two whole numbers, so float rounding
    // cannot tip it off 65536. 65536 x 65536 is 2^32, whose low 32 bits are all zero.
    QTest::newRow("65536 x 65536 cells") << 595.28f / 65536.5f << 841.89f / 65536.5f << 0.f << 1LL
                                         << 0.f << 1LL << "WidthOut 与 HeightOut 过小";
    // 39685 x 56126 = 2227360310, just past the largest 32-bit int, 2147483647.
    QTest::newRow("0.015 px cells")
        << 0.015f << 0.015f << 0.f << 1LL << 0.f << 1LL << "WidthOut 与 HeightOut 过小";
    // 595.28 / 1e-38 is about 6e40, beyond any built-in integer type. C++ leaves converting such a
    // value undefined, so the limit has to be judged on the floating-point quotient.
    QTest::newRow("smallest float cells")
        << 1e-38f << 1e-38f << 0.f << 1LL << 0.f << 1LL << "WidthOut 与 HeightOut 过小";
    // No characters is an error of the table, not a template of zero pages.
    QTest::newRow("no cells") << 50.f << 50.f << 0.f << 1LL << 0.f << 0LL << "FontTableTitle";
    QTest::newRow("over 1000000 cells") << 50.f << 50.f << 0.f << 1LL << 0.f << 1000001LL
                                        << "FontTableTitle 的字符数乘以 WriteCount";
}

// Only the start of the message is compared, so the wording after the field's name may change
// freely. The closing check, repeated for each row, is the counterpart of the 5001-page refusal:
// 176 x 5000 cells is exactly 5000 pages and must pass.
void LayoutTest::refusals() {
    QFETCH(float, width);
    QFETCH(float, height);
    QFETCH(float, margin);
    QFETCH(qint64, tipPos);
    QFETCH(float, tipSize);
    QFETCH(qint64, cells);
    QFETCH(QString, field);
    TemplateParams p = base();
    p.WidthOut = width;
    p.HeightOut = height;
    p.TipPosTag = tipPos;
    p.TipSize = tipSize;
    p.MarginL = p.MarginR = p.MarginT = p.MarginB = margin;
    const auto refused = planLayout(p, cells);
    QVERIFY(!refused.ok());
    QVERIFY2(refused.error().startsWith(QStringLiteral("参数错误：") + field),
             qPrintable(refused.error()));

    // The largest template allowed still lays out.
    QVERIFY(planLayout(base(), 176LL * 5000).ok());
}

// Every combination of side, character, font and size is a row of its own: 4 x 4 x 2 x 4 = 128. A
// failure then names the case that broke.
void LayoutTest::hintKeepsClearOfTheFrames_data() {
    QTest::addColumn<qint64>("tipPos");
    QTest::addColumn<QString>("character");
    QTest::addColumn<QString>("fontFile");
    QTest::addColumn<float>("tipSize");
    QTest::addColumn<float>("offsetX");
    QTest::addColumn<float>("offsetY");
    QTest::addColumn<float>("stroke");
    QTest::addColumn<bool>("confirmBox");
    struct Size {
        const char* name;
        float tipSize, offsetX, offsetY, stroke;
        bool confirm;
    };
    // Offsets that push towards the frame on one side and away from it on the other.
    const Size sizes[] = {{"11pt", 11, 0, 0, 1, false},
                          {"16pt up 2", 16, 0, -2, 2, false},
                          {"16pt down 3 right 3", 16, 3, 3, 0.5f, true},
                          {"9pt left 4", 9, -4, 0, 1.5f, false}};
    // The order is that of TipPosTag: 0 above, 1 below, 2 left, 3 right. The loop index serves as
    // both the tag and the index here.
    const char* positions[] = {"上", "下", "左", "右"};
    // 𠮷 and 𡈽 lie beyond the BMP, and the Kai font has neither: they come from the fallback.
    const QString characters[] = {QStringLiteral("永"), QStringLiteral("𠮷"), QStringLiteral("𡈽"),
                                  QStringLiteral("g")};
    for (qint64 pos = 0; pos < 4; ++pos)
        for (const QString& c : characters)
            for (const QString& file : {kKaiFile, kHanFile})
                for (const Size& z : sizes)
                    QTest::addRow("%s %s %s %s", positions[pos], qPrintable(c),
                                  qPrintable(QFileInfo(file).baseName()), z.name)
                        << pos << c << file << z.tipSize << z.offsetX << z.offsetY << z.stroke
                        << z.confirm;
}

// Lays the page out with the box measured over a whole table, then checks one character's own,
// usually smaller, box against the frames. This is how a template is used: one hint box for the
// table, with different glyphs drawn in it.
void LayoutTest::hintKeepsClearOfTheFrames() {
    QFETCH(qint64, tipPos);
    QFETCH(QString, character);
    QFETCH(QString, fontFile);
    QFETCH(float, tipSize);
    QFETCH(float, offsetX);
    QFETCH(float, offsetY);
    QFETCH(float, stroke);
    QFETCH(bool, confirmBox);
    if (!QFileInfo::exists(fontFile)) QSKIP("the font is not installed");
    // The table's box covers its widest glyph; each hint must clear its frame by its own.
    const QList<char32_t> table{U'一', U'永', U'𠮷', U'𡈽', U'g', U'乙'};
    // Goes through UCS-4 because a character beyond the BMP is two QChars; taken one by one they
    // would be measured as two halves.
    QList<char32_t> one;
    for (uint u : character.toUcs4()) one.append(char32_t(u));
    TemplateParams p = framed();
    p.TipPosTag = tipPos;
    p.TipSize = tipSize;
    p.TipOffsetX = offsetX;
    p.TipOffsetY = offsetY;
    p.OutFrameWidth = stroke;
    p.GlyphConfirmBoxVisible = confirmBox;
    p.GlyphConfirmBoxOffset = 2;
    p.layout.hint = measureHintBox(fontFile, QString(), table);
    const auto layout = planLayout(p, 60);
    QVERIFY2(layout.ok(), qPrintable(layout.error()));
    const HintBox glyph = measureHintBox(fontFile, QString(), one);
    // Guards against a test that passes for nothing: if the font gave an empty box, the ink would
    // have no area and QRectF would report no intersection. A lowercase g need not rise half the
    // type size above the baseline, so it is let off.
    QVERIFY(glyph.above > 0.5 || one.first() == U'g');
    // The first cell, its neighbour in the row, the first cell of the second row and the last of
    // the page: together they touch the page's edges as well as frames on other sides.
    for (int i : {0, 1, layout->columns, layout->cellsPerPage() - 1}) {
        const QPointF at = layout->hintAnchor(i);
        // The box is measured for a type size of 1, so it is scaled by tipSize, and it extends
        // from the anchor in four directions. With 0.88 above and 0.12 below at 12 pt, the ink
        // reaches 10.56 up and 1.44 down.
        QRectF ink(at.x() - glyph.left * tipSize, at.y() - glyph.above * tipSize,
                   (glyph.left + glyph.right) * tipSize, (glyph.above + glyph.below) * tipSize);
        // The confirm box has to keep the same distance, so it counts as ink.
        if (confirmBox) ink |= layout->confirmBox(i);
        // Not even the outermost edge of any frame's stroke comes within 1 pt of it.
        const double keep = stroke / 2.0 + 1.0;
        // Checks against all frames of the page, not only the hint's own: a hint below one frame
        // is also above the frame of the next row.
        for (int j = 0; j < layout->cellsPerPage(); ++j) {
            const QRectF frame = layout->frameRect(j).adjusted(-keep, -keep, keep, keep);
            QVERIFY2(!frame.intersects(ink),
                     qPrintable(QStringLiteral("hint %1 meets frame %2").arg(i).arg(j)));
        }
    }
}

// Covers the round trip of the layout rules through the stored JSON, and the forms that must be
// told apart on reading: a current record, one without the rules, and damaged ones.
void LayoutTest::hintBoxReadsBackFromTheRecord() {
    TemplateParams p = framed();
    p.TipSize = 12;
    p.layout.hint = measureHintBox(kKaiFile, QString(), {U'永', U'𠮷'});
    QVERIFY(p.layout.hint.above > 0.5 && p.layout.hint.left >= 0.5);
    const QJsonObject record = storedRecord(p);
    QCOMPARE(record.value(kLayoutVersionKey).toInt(), 2);
    const Result<TemplateParams> back = storedParams(record);
    QVERIFY(back.ok());
    // An exact comparison: the measured numbers must survive JSON unchanged, or a stored template
    // would be laid out slightly differently when read again.
    QVERIFY(back->layout == p.layout);
    // The client's record is the wire's, and an old record reads as Original.
    QCOMPARE(withoutLayoutRules(record), p.toJson());
    const Result<TemplateParams> old = storedParams(p.toJson());
    QVERIFY(old.ok());
    QVERIFY(old->layout.version == LayoutVersion::Original);
    // A record that names a layout version but has a hint box of the wrong length is refused;
    // falling back to Original would silently move every block.
    QJsonObject broken = record;
    broken.insert(kHintBoxKey, QJsonArray{1, 2});
    QVERIFY(!storedParams(broken).ok());
    broken.insert(kLayoutVersionKey, 7);
    QVERIFY(!storedParams(broken).ok());
}

void LayoutTest::gridIsCentred_data() {
    QTest::addColumn<qint64>("tipPos");
    QTest::addColumn<qint64>("direction");
    QTest::addColumn<qint64>("writeCount");
    // The designer's sheet: 1.5 cm on the left, 3 cm on the right.
    QTest::newRow("上 portrait") << 0LL << 0LL << 1LL;
    QTest::newRow("下 portrait") << 1LL << 0LL << 1LL;
    QTest::newRow("左 portrait") << 2LL << 0LL << 1LL;
    QTest::newRow("右 landscape") << 3LL << 1LL << 1LL;
    QTest::newRow("下 repeats of 4") << 1LL << 0LL << 4LL;
}

// The spare space must be split evenly on both axes. Seven 56 pt blocks with 6 pt gaps take 7 x 56
// + 6 x 6 = 428 of the 467.78 across, which leaves 19.89 on each side. The 0.01 allows for
// rounding, as the sizes are floats and the rectangles doubles.
void LayoutTest::gridIsCentred() {
    QFETCH(qint64, tipPos);
    QFETCH(qint64, direction);
    QFETCH(qint64, writeCount);
    TemplateParams p = framed();
    p.PaperDirectionTag = direction;
    p.TipPosTag = tipPos;
    p.TipSize = 12;
    p.OutFrameWidth = 1;
    p.WriteCount = writeCount;
    p.layout.hint = {0.88, 0.12, 0.5, 0.5};
    const auto layout = planLayout(p, 500);
    QVERIFY(layout.ok());
    const QRectF blocks = blocksOf(*layout);
    const QRectF c = layout->content;
    QVERIFY(c.contains(blocks));
    QVERIFY(qAbs((blocks.left() - c.left()) - (c.right() - blocks.right())) < 0.01);
    QVERIFY(qAbs((blocks.top() - c.top()) - (c.bottom() - blocks.bottom())) < 0.01);
    // Still as many blocks as fit.
    if (writeCount == 1) QVERIFY(blocks.width() + layout->blockWidth + p.PaddingX > c.width());
    // If one more block and its padding fitted, the grid would be too small. Rows are checked for
    // each case, but columns only without repeats: with 4 repeats a row gives up columns to keep a
    // character together.
    QVERIFY(blocks.height() + layout->blockHeight + p.PaddingY > c.height());

    // Original layouts keep their blocks at the content box's top-left corner.
    p.layout = {};
    // The margins are unchanged, so the content box taken from the first layout still applies to
    // this one.
    const auto original = planLayout(p, 500);
    QVERIFY(original.ok());
    QCOMPARE(blocksOf(*original).topLeft(), c.topLeft());
}

// Columns are cut to a multiple of the write count, so that a character's repeats are not split
// between rows.
void LayoutTest::repeatsShareOneRow_data() {
    QTest::addColumn<qint64>("writeCount");
    QTest::addColumn<int>("columns");
    // 56 pt frames, 6 pt apart, in 467.78 pt: 7 a row, 11 rows a page.
    QTest::newRow("once") << 1LL << 7;
    // 7 / 2 -> 3 characters, so 6 columns are used and one is given up.
    QTest::newRow("twice: 3 a row") << 2LL << 6;
    QTest::newRow("3 times: 2 a row") << 3LL << 6;
    // 7 / 4 -> 1 character, so the row is 4 cells wide and the other three columns stay empty.
    QTest::newRow("4 times: 1 a row") << 4LL << 4;
    QTest::newRow("a full row") << 7LL << 7;
}

// 61 divides evenly into none of the page sizes here, so the last page is partly filled in each
// case. Written 3 times, a page has 6 x 11 = 66 cells, or 22 characters, and (61 + 21) / 22 -> 3
// pages.
void LayoutTest::repeatsShareOneRow() {
    QFETCH(qint64, writeCount);
    TemplateParams p = framed();
    p.WriteCount = writeCount;
    const qint64 characters = 61;
    const auto layout = planLayout(p, characters * writeCount);
    QVERIFY(layout.ok());
    QTEST(layout->columns, "columns");
    QCOMPARE(layout->rows, 11);
    const int perPage = layout->cellsPerPage();
    for (qint64 c = 0; c < characters; ++c) {
        // The first and last repeat are enough to compare, since cells are numbered in order.
        // Written 3 times, character 21 has cells 63 to 65, the end of page 0, and character 22
        // starts page 1 at cell 66.
        const qint64 first = c * writeCount, last = first + writeCount - 1;
        QCOMPARE(first / perPage, last / perPage);  // one page
        QCOMPARE(layout->frameRect(int(first % perPage)).top(),
                 layout->frameRect(int(last % perPage)).top());  // one row
    }
    // Pages hold whole characters, and the last one is never empty.
    QCOMPARE(layout->pageCount,
             int((characters + perPage / writeCount - 1) / (perPage / writeCount)));
}

// The revision must change whenever the layout rules do, even with the same table and the same
// parameters on the wire; otherwise two different sheets would share one id.
void LayoutTest::revisionNamesTheLayoutVersion() {
    const QList<char32_t> table{U'永', U'以'};
    TemplateParams p = framed();
    p.TipSize = 12;
    p.layout.hint = {0.88, 0.12, 0.5, 0.5};
    const QString framedRevision = templateRevision(p, table);
    // Only the hint box differs here, by 0.1 on one side, so the box itself must enter the
    // revision and not just the version.
    TemplateParams wider = p;
    wider.layout.hint.left = 0.6;
    QVERIFY(templateRevision(wider, table) != framedRevision);
    p.layout = {};
    QVERIFY(templateRevision(p, table) != framedRevision);
    // Original revisions keep the ids of the time before layout versions.
    QCOMPARE(templateRevision(p, table), *templateRevision(p.toJson(), QStringLiteral("永以")));
}

// Creates no application object, so the layout and font measuring tested here have to work without
// one. The moc file is included below because the Q_OBJECT class is defined in this source file,
// not in a header.
QTEST_APPLESS_MAIN(LayoutTest)
#include "tst_service_layout.moc"
