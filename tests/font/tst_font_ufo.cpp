// The draft font as fontmake compiles it from the UFO we write: its tables read back (cmap,
// metrics, vertical tables, BASE, names), the sanitizer's verdict, and the build around it:
// results put in place whole, the report, refusals before any long work, cancel and failures
// leaving nothing behind.
#include "FakeGlyphs.h"
#include "FontBuild.h"
#include "LayoutFile.h"
#include "SfntReader.h"
#include "TestFiles.h"
#include "UfoWriter.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cmath>

namespace {

const QString kFamily = QStringLiteral("测试手写体");

// A rectangle from (x0, y0) to (x1, y1), anticlockwise.
font::Contour box(double x0, double y0, double x1, double y1) {
    // The last of the four lines leads back to the start, so the contour is closed. It runs
    // anticlockwise, as an outer contour must, only when x0 < x1 and y0 < y1, with y upwards.
    font::Contour c;
    c.start = {x0, y0};
    for (const font::Point& p :
         {font::Point{x1, y0}, font::Point{x1, y1}, font::Point{x0, y1}, font::Point{x0, y0}})
        c.segments.append({font::Segment::Line, {}, {}, p});
    return c;
}

// 高 reaches above and below the em box, which the ascent and descent must cover, though the
// character face leaves it out among twenty others; 三 has no drawing and must not be mapped.
QList<font::Glyph> handMadeGlyphs() {
    font::Glyph tall{U'高', {box(200, -160, 800, 930)}};
    QList<font::Glyph> glyphs{fakeglyphs::glyph(U'一', 1),
                              fakeglyphs::glyph(U'二', 2),
                              fakeglyphs::glyph(U'永', 3, 12),
                              fakeglyphs::glyph(U'\U00020000', 2),
                              tall,
                              font::Glyph{U'三', {}}};
    // Sixteen characters, U+4E10 to U+4E1F. With the four above they are the twenty ordinary
    // glyphs beside 高, which makes 21 drawn ones in all.
    for (char32_t c = 0x4E10; c < 0x4E20; ++c) glyphs.append(fakeglyphs::glyph(c, 3));
    return glyphs;
}

// Must name the characters of handMadeGlyphs() without the empty 三; a glyph added there has to be
// added here too.
QSet<char32_t> drawnCharacters() {
    QSet<char32_t> drawn{U'一', U'二', U'永', U'\U00020000', U'高'};
    for (char32_t c = 0x4E10; c < 0x4E20; ++c) drawn.insert(c);
    return drawn;
}

// A draft as draftGlyphs gives it: 一 二 永 drawn (永 picked by the designer), 三 blank,
// 四 missing, 五 rejected, 六 clipped.
font::DraftGlyphsResult handMadeDraft(const QString& folder) {
    font::DraftGlyphsResult d;
    d.writing.folders = {folder};
    // The order matters to the tests: 永 comes last, where one test finds it with last(), and is
    // the third of the drawn characters in the report.
    d.writing.characters = {U'一', U'二', U'三', U'四', U'五', U'六', U'永'};
    for (char32_t c : d.writing.characters) {
        font::Sample s;
        s.character = c;
        s.folder = folder;
        // Gives paths such as U+6C38/U+6C38_1.png below the folder. Nothing here writes such an
        // image; the samples exist by name only.
        s.file = wire::codePointName(c) + u'/' + wire::codePointName(c) + QStringLiteral("_1.png");
        s.blank = c == U'三';
        // A missing character has no samples at all, while a blank or clipped one has a sample but
        // no outline.
        if (c != U'四') d.writing.samples[c] = {s};
        font::CharacterResult r;
        r.character = c;
        if (c == U'一' || c == U'二' || c == U'永') {
            // Index 0 is the single sample put in above, and the ranking refers to it by the same
            // index. Its score of 0.25 is looked for in the report later on.
            r.chosen = 0;
            r.ranking = {{0, font::SampleState::Usable, 0.25}};
            r.glyph = fakeglyphs::glyph(c, 2);
            // Two marks on two different characters, so that the report cannot mix them up: 永 was
            // picked by the designer, 二 is out of size.
            r.overridden = c == U'永';
            r.outlier = c == U'二';
        }
        r.rejected = c == U'五';
        d.characters.append(r);
    }
    // These lists tell again what the loop set for each character; the two have to be kept in step
    // by hand.
    d.missing = {U'四'};
    d.blank = {U'三'};
    d.rejected = {U'五'};
    d.clipped = {U'六'};
    return d;
}

// What a folder holds besides what a test put there: temporary folders must be gone.
QStringList entries(const QString& dir) {
    // Hidden entries are listed too, or a temporary folder whose name begins with a dot would go
    // unnoticed. Sorting by name lets the tests compare against a fixed list.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Changes the PATH for as long as the object lives. A failing QVERIFY returns from the test at
// once, and the destructor puts the old value back on that way out as well.
class PathSetting {
public:
    // The old value is read in the initialiser, before the body overwrites it.
    explicit PathSetting(const QByteArray& path) : m_old(qgetenv("PATH")) { qputenv("PATH", path); }
    ~PathSetting() { qputenv("PATH", m_old); }

private:
    QByteArray m_old;
};

}  // namespace

// The tests of the tables share one font, compiled in initTestCase and only read afterwards. Those
// that build, refuse or cancel work in temporary folders of their own, so they can check a folder
// down to its last entry.
class FontUfoTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void sanitizerPasses();
    void cmapHoldsExactlyTheDrawnCharacters();
    void everyGlyphIsAnEmWideAndHigh();
    void lineMetricsAreTheEmAndCoverTheInk();
    void verticalTablesAndOrigin();
    void baselinesIdeographicAndMeasured();
    void namesInEnglishAndChinese();
    void inkFaceLeavesOutTheFewFurthest();
    void familyNames_data();
    void familyNames();
    void postScriptNames_data();
    void postScriptNames();
    void ufoFolderIsUfo3();
    void buildRefusals_data();
    void buildRefusals();
    void writeFontPutsResultsInPlace();
    void forceReplacesAnEarlierBuild();
    void cancelDuringFontmakeLeavesNothing();
    void fontmakeFailureIsReportedAndLeavesNothing();

private:
    QTemporaryDir m_dir;
    QString m_otf;
    font::FontTools m_tools;
};

// Writes the UFO and compiles it without the build around it, so a fault in the tables shows apart
// from one in the reports or the moving of files. The UFO stays in m_dir for ufoFolderIsUfo3.
void FontUfoTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    const Result<font::FontTools> tools = font::findFontTools();
    QVERIFY2(tools.ok(), qPrintable(tools.error()));
    m_tools = *tools;
    const QString ufo = m_dir.filePath(QStringLiteral("hand.ufo"));
    const Result<void> written = font::writeUfo(ufo, handMadeGlyphs(), {kFamily});
    QVERIFY2(written.ok(), qPrintable(written.error()));
    m_otf = m_dir.filePath(QStringLiteral("hand.otf"));
    const Result<void> compiled = font::compileUfo(m_tools, ufo, m_otf, nullptr);
    QVERIFY2(compiled.ok(), qPrintable(compiled.error()));
}

void FontUfoTest::sanitizerPasses() {
    QProcess ots;
    ots.start(QStringLiteral("ots-sanitize"), {m_otf});
    // False when the program cannot be started or takes over a minute. The sanitizer is run
    // directly first and then through sanitizeFont, and both must accept the font.
    QVERIFY(ots.waitForFinished(60000));
    QVERIFY2(ots.exitCode() == 0, ots.readAllStandardError().constData());
    QVERIFY(font::sanitizeFont(m_tools, m_otf, nullptr).ok());
}

void FontUfoTest::cmapHoldsExactlyTheDrawnCharacters() {
    const sfnt::Font f(m_otf);
    QVERIFY(f.isValid());
    QCOMPARE(f.version(), quint32(0x4F54544F));  // 'OTTO': CFF outlines
    const sfnt::CharacterMap cmap = sfnt::readCmap(f);
    QVERIFY(cmap.formats.contains(4));
    QVERIFY(cmap.formats.contains(12));  // for U+20000
    // Equality, not inclusion: 三 was handed over without a drawing and must not turn up as an
    // empty glyph for a real character.
    QCOMPARE(cmap.characters, drawnCharacters());
}

void FontUfoTest::everyGlyphIsAnEmWideAndHigh() {
    const sfnt::Font f(m_otf);
    const QList<int> widths = sfnt::readAdvances(f, "hmtx", "hhea");
    const QList<int> heights = sfnt::readAdvances(f, "vmtx", "vhea");
    // 21 drawn characters and .notdef: 22 advances. An empty table fails here and cannot slip
    // through the comparisons below, which take their length from this list.
    QCOMPARE(widths.size(), drawnCharacters().size() + 1);  // and .notdef
    QCOMPARE(widths, QList<int>(widths.size(), 1000));
    QCOMPARE(heights, QList<int>(widths.size(), 1000));
    QCOMPARE(sfnt::Font::u16(f.table("head"), 18), 1000);  // unitsPerEm
}

void FontUfoTest::lineMetricsAreTheEmAndCoverTheInk() {
    const sfnt::Font f(m_otf);
    // The tables are read as raw bytes, and the numbers below are offsets into them.
    const QByteArray os2 = f.table("OS/2"), hhea = f.table("hhea"), head = f.table("head");
    // 880 above the baseline and 120 below make 1000, exactly the em; with no gap, set lines stand
    // one em apart.
    QCOMPARE(sfnt::Font::s16(os2, 68), 880);         // sTypoAscender
    QCOMPARE(sfnt::Font::s16(os2, 70), -120);        // sTypoDescender
    QCOMPARE(sfnt::Font::s16(os2, 72), 0);           // sTypoLineGap
    QVERIFY(sfnt::Font::u16(os2, 62) & (1 << 7));    // USE_TYPO_METRICS
    QVERIFY(sfnt::Font::u32(os2, 78) & (1u << 18));  // code page 936
    QCOMPARE(sfnt::Font::u16(os2, 8), 0);            // installable
    // 高 sets both extremes with its box from −160 to 930, beyond the em box at either end.
    const int yMin = sfnt::Font::s16(head, 38), yMax = sfnt::Font::s16(head, 42);
    QCOMPARE(yMin, -160);
    QCOMPARE(yMax, 930);
    QVERIFY(sfnt::Font::u16(os2, 74) >= yMax);   // usWinAscent
    QVERIFY(sfnt::Font::u16(os2, 76) >= -yMin);  // usWinDescent
    QVERIFY(sfnt::Font::s16(hhea, 4) >= yMax);
    // This descent is signed and counts downwards as negative, so covering the ink means at most
    // −160. The Windows descent above is unsigned and must be at least 160.
    QVERIFY(sfnt::Font::s16(hhea, 6) <= yMin);
    QCOMPARE(sfnt::Font::s16(hhea, 8), 0);
}

void FontUfoTest::verticalTablesAndOrigin() {
    const sfnt::Font f(m_otf);
    QVERIFY(f.has("vhea") && f.has("vmtx") && f.has("VORG"));
    // In vertical setting the line runs through the middle of the em, 500 to either side.
    QCOMPARE(sfnt::Font::s16(f.table("vhea"), 4), 500);
    QCOMPARE(sfnt::Font::s16(f.table("vhea"), 6), -500);
    // A vertical origin at 880 is the top of the em box; an advance of 1000 leads from there down
    // to −120, its bottom.
    QCOMPARE(sfnt::Font::s16(f.table("VORG"), 4), 880);  // defaultVertOriginY
}

void FontUfoTest::baselinesIdeographicAndMeasured() {
    const sfnt::Font f(m_otf);
    const auto scripts = sfnt::readHorizontalBaselines(f);
    QVERIFY(scripts.contains("hani"));
    const QHash<QByteArray, int> hani = scripts.value("hani");
    // The 1 returned for an absent tag matches none of the expected values. With 0, a missing romn
    // baseline would look like a correct one two lines on.
    QCOMPARE(hani.value("ideo", 1), -120);
    QCOMPARE(hani.value("idtp", 1), 880);
    QCOMPARE(hani.value("romn", 1), 0);
    // Measures the same glyphs once more, so the values in the font are compared with what
    // measureInk gives and not with numbers copied here.
    const font::InkMetrics ink = font::measureInk(handMadeGlyphs());
    QCOMPARE(hani.value("icfb", 1), ink.faceBottom);
    QCOMPARE(hani.value("icft", 1), ink.faceTop);
    // The face has to lie strictly inside the em box, although 高 reaches beyond it: a single tall
    // glyph must not stretch the face of all.
    QVERIFY2(ink.faceBottom > -120 && ink.faceTop < 880 && ink.faceBottom < ink.faceTop,
             qPrintable(QStringLiteral("%1 %2").arg(ink.faceBottom).arg(ink.faceTop)));
}

void FontUfoTest::namesInEnglishAndChinese() {
    const QList<sfnt::NameRecord> names = sfnt::readNames(sfnt::Font(m_otf));
    // Looks among the Windows records, platform 3, by language and name id: 1 is the family, 2 the
    // style, 4 the full name, 5 the version, 6 the PostScript name. An absent record gives a text
    // that no comparison accepts.
    const auto name = [&](int language, int id) {
        for (const sfnt::NameRecord& n : names)
            if (n.platform == 3 && n.language == language && n.id == id) return n.text;
        return QStringLiteral("<none>");
    };
    QCOMPARE(name(0x0409, 1), kFamily);
    QCOMPARE(name(0x0409, 2), QStringLiteral("Regular"));
    QCOMPARE(name(0x0409, 4), kFamily + QStringLiteral(" Regular"));
    QCOMPARE(name(0x0804, 1), kFamily);
    QCOMPARE(name(0x0804, 2), QStringLiteral("常规"));
    QCOMPARE(name(0x0804, 4), kFamily + QStringLiteral(" 常规"));
    QCOMPARE(name(0x0409, 5), QStringLiteral("Version 1.000"));
    const QString ps = name(0x0409, 6);
    QCOMPARE(ps, font::postScriptName(kFamily));
    // The family is in Chinese, but the PostScript name may hold only ASCII; here letters, digits
    // and hyphens are all it may use.
    QVERIFY2(QRegularExpression(QStringLiteral("^[A-Za-z0-9-]+$")).match(ps).hasMatch(),
             qPrintable(ps));
}

void FontUfoTest::inkFaceLeavesOutTheFewFurthest() {
    // Forty glyphs from −80 to 820 and one from −300 to 1000: the face is the forty's, the
    // extremes the one's.
    QList<font::Glyph> glyphs;
    for (int i = 0; i < 40; ++i) glyphs.append({char32_t(0x4E00 + i), {box(100, -80, 900, 820)}});
    glyphs.append({U'高', {box(100, -300, 900, 1000)}});
    // A glyph without contours has no extent and must not be counted as one of height zero, which
    // would draw the measures towards the baseline.
    glyphs.append(font::Glyph{U'三', {}});
    const font::InkMetrics ink = font::measureInk(glyphs);
    QCOMPARE(ink.faceBottom, -80);
    QCOMPARE(ink.faceTop, 820);
    QCOMPARE(ink.yMin, -300);
    QCOMPARE(ink.yMax, 1000);
    // Glyphs inside the em never lower the ascent or descent below it.
    const font::InkMetrics small = font::measureInk({{U'一', {box(100, 300, 900, 400)}}});
    // A single glyph from 300 to 400 leaves the extremes at the em's own −120 and 880.
    QCOMPARE(small.yMin, -120);
    QCOMPARE(small.yMax, 880);
}

void FontUfoTest::familyNames_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("accepted");  // empty: refused
    QTest::addColumn<QString>("reason");
    QTest::newRow("chinese") << kFamily << kFamily << QString();
    QTest::newRow("trimmed") << QStringLiteral("  My Hand ") << QStringLiteral("My Hand")
                             << QString();
    // The last length accepted; the row with 32 below is the first one refused.
    QTest::newRow("31 characters") << QString(31, u'字') << QString(31, u'字') << QString();
    QTest::newRow("empty") << QString() << QString() << QStringLiteral("不能为空");
    QTest::newRow("spaces only") << QStringLiteral("   ") << QString()
                                 << QStringLiteral("不能为空");
    QTest::newRow("32 characters")
        << QString(32, u'字') << QString() << QStringLiteral("最多 31 个");
    QTest::newRow("control") << QStringLiteral("手写\u0007体") << QString()
                             << QStringLiteral("控制字符");
    QTest::newRow("line separator")
        << QStringLiteral("手写\u2028体") << QString() << QStringLiteral("控制字符");
    QTest::newRow("beyond the BMP")
        << QStringLiteral("手写\U00020000") << QString() << QStringLiteral("基本多文种平面以外");
}

void FontUfoTest::familyNames() {
    QFETCH(QString, family);
    QFETCH(QString, accepted);
    QFETCH(QString, reason);
    const Result<QString> checked = font::checkFamilyName(family);
    // An empty expectation stands for a refusal, so one comparison covers both kinds of row. The
    // accepted rows end here, and the rest deals with refusals alone.
    QCOMPARE(checked.ok(), !accepted.isEmpty());
    if (checked.ok()) {
        QCOMPARE(*checked, accepted);
        return;
    }
    QVERIFY2(checked.error().contains(reason), qPrintable(checked.error()));
    // Nothing is written under a name the font cannot carry.
    const QString ufo = m_dir.filePath(QStringLiteral("refused.ufo"));
    // writeUfo has to check the name itself and do so before it creates the folder, because a
    // caller may come to it without checkFamilyName.
    const Result<void> written = font::writeUfo(ufo, handMadeGlyphs(), {family});
    QVERIFY(!written.ok());
    QVERIFY(!QFileInfo::exists(ufo));
}

void FontUfoTest::postScriptNames_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("pattern");
    // The space and the hyphen drop out, and the style is added after a hyphen of its own.
    QTest::newRow("ascii") << QStringLiteral("My Hand-2") << QStringLiteral("^MyHand2-Regular$");
    QTest::newRow("chinese") << kFamily << QStringLiteral("^ScriboraDraft[0-9A-F]{8}-Regular$");
    // One Chinese character is enough to give up the ASCII letters for a fixed prefix and eight
    // hexadecimal digits. A name made only of punctuation goes the same way, as nothing would be
    // left of it.
    QTest::newRow("mixed") << QStringLiteral("王体 A")
                           << QStringLiteral("^ScriboraDraft[0-9A-F]{8}-Regular$");
    QTest::newRow("punctuation") << QStringLiteral("---")
                                 << QStringLiteral("^ScriboraDraft[0-9A-F]{8}-Regular$");
}

void FontUfoTest::postScriptNames() {
    QFETCH(QString, family);
    QFETCH(QString, pattern);
    const QString ps = font::postScriptName(family);
    // Every pattern is anchored at both ends, so nothing may stand before or after the name.
    QVERIFY2(QRegularExpression(pattern).match(ps).hasMatch(), qPrintable(ps));
    // Two Chinese families that share their ASCII letters still differ.
    QVERIFY(font::postScriptName(QStringLiteral("王体 A")) !=
            font::postScriptName(QStringLiteral("李体 A")));
}

void FontUfoTest::ufoFolderIsUfo3() {
    const QString ufo = m_dir.filePath(QStringLiteral("hand.ufo"));
    // Characters up to U+FFFF are named uni and four digits, those beyond it u and the full
    // number, as in uni4E00 and u20000.
    for (const char* file : {"metainfo.plist", "fontinfo.plist", "lib.plist", "layercontents.plist",
                             "glyphs/contents.plist", "features.fea", "glyphs/uni4E00.glif",
                             "glyphs/u20000.glif", "glyphs/_notdef.glif"})
        QVERIFY2(QFileInfo::exists(ufo + u'/' + QLatin1String(file)), file);
    QVERIFY(!QFileInfo::exists(ufo + QStringLiteral("/glyphs/uni4E09.glif")));  // 三
    const QByteArray order = readFile(ufo + QStringLiteral("/lib.plist"));
    // An OpenType font has .notdef as its first glyph, so it must lead the order given to the
    // compiler.
    QVERIFY(order.indexOf(".notdef") < order.indexOf("uni4E00"));
    QVERIFY(readFile(ufo + QStringLiteral("/metainfo.plist"))
                .contains("<key>formatVersion</key>\n<integer>3</integer>"));
    // Coordinates to the hundredth, whole numbers without a fraction.
    const QByteArray glif = readFile(ufo + QStringLiteral("/glyphs/uni9AD8.glif"));
    // These are the first corner of 高's box, (200, −160), which must not appear as 200.0.
    QVERIFY2(glif.contains("<point x=\"200\" y=\"-160\" type=\"line\"/>"), glif.constData());
    // A writer's existing UFO is never written into.
    QVERIFY(!font::writeUfo(ufo, handMadeGlyphs(), {kFamily}).ok());
    // Nor is a UFO begun for an outline fontmake could not read.
    font::Glyph broken = fakeglyphs::glyph(U'永', 2, 4);
    // One control point deep inside the second contour is made not a number. The check has to go
    // through every contour and segment, and the error has to name the character, U+6C38, so that
    // the designer can find it.
    broken.contours[1].segments[2].c1.y = std::nan("");
    const QString other = m_dir.filePath(QStringLiteral("broken.ufo"));
    const Result<void> refused = font::writeUfo(other, {broken}, {kFamily});
    QVERIFY(!refused.ok());
    QVERIFY2(refused.error().contains(QStringLiteral("U+6C38")), qPrintable(refused.error()));
    QVERIFY(!QFileInfo::exists(other));
}

// Each row spoils one thing in an otherwise acceptable build and gives a piece of the message
// expected. The rows without force show that each of the four results is looked for before
// anything is replaced.
void FontUfoTest::buildRefusals_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("font");         // relative to a fresh folder
    QTest::addColumn<QString>("ufo");          // relative; empty: not kept
    QTest::addColumn<QStringList>("present");  // made before the build: files, or "dir/"
    QTest::addColumn<bool>("force");
    QTest::addColumn<QByteArray>("path");  // PATH while checking; empty: as it is
    QTest::addColumn<QString>("reason");
    const QString f = QStringLiteral("Hand.otf");
    const QStringList none;
    QTest::newRow("bad family") << QStringLiteral("手写\u0007") << f << QString() << none << false
                                << QByteArray() << QStringLiteral("控制字符");
    QTest::newRow("font exists") << kFamily << f << QString() << QStringList{f} << false
                                 << QByteArray() << QStringLiteral("Hand.otf 已经存在");
    QTest::newRow("report exists")
        << kFamily << f << QString() << QStringList{QStringLiteral("report.json")} << false
        << QByteArray() << QStringLiteral("report.json 已经存在");
    QTest::newRow("specimen exists")
        << kFamily << f << QString() << QStringList{QStringLiteral("Hand.specimen.pdf")} << false
        << QByteArray() << QStringLiteral("Hand.specimen.pdf 已经存在");
    QTest::newRow("ufo exists") << kFamily << f << QStringLiteral("Hand.ufo")
                                << QStringList{QStringLiteral("Hand.ufo/")} << false << QByteArray()
                                << QStringLiteral("Hand.ufo 已经存在");
    // Force permits replacing an earlier UFO, not any folder that happens to have the name: a
    // mistyped path must not cost the user a folder of documents.
    QTest::newRow("forced over a folder that is no UFO")
        << kFamily << f << QStringLiteral("Documents") << QStringList{QStringLiteral("Documents/")}
        << true << QByteArray() << QStringLiteral("不是 UFO 文件夹");
    // Force does not turn a folder into something the font file may replace, either.
    QTest::newRow("forced over a folder where the font goes")
        << kFamily << f << QString() << QStringList{QStringLiteral("Hand.otf/")} << true
        << QByteArray() << QStringLiteral("是一个文件夹");
    QTest::newRow("not otf") << kFamily << QStringLiteral("Hand.ttf") << QString() << none << false
                             << QByteArray() << QStringLiteral(".otf 结尾");
    QTest::newRow("no such folder") << kFamily << QStringLiteral("missing/Hand.otf") << QString()
                                    << none << false << QByteArray() << QStringLiteral("不存在");
    // With a PATH that leads nowhere the tools cannot be found, and the message must tell the user
    // which package to install.
    QTest::newRow("fontmake missing")
        << kFamily << f << QString() << none << false << QByteArray("/nonexistent")
        << QStringLiteral("Debian 软件包 fontmake");
}

void FontUfoTest::buildRefusals() {
    QFETCH(QString, family);
    QFETCH(QString, font);
    QFETCH(QString, ufo);
    QFETCH(QStringList, present);
    QFETCH(bool, force);
    QFETCH(QByteArray, path);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    // A name with a slash at its end becomes a folder with a subfolder in it, so that it is not
    // empty; any other becomes a file with known contents, checked again at the end.
    for (const QString& p : present) {
        if (p.endsWith(u'/'))
            QVERIFY(QDir(dir.path()).mkpath(p + QStringLiteral("keep")));
        else
            QVERIFY(writeFile(dir.filePath(p), "earlier"));
    }
    const QStringList before = entries(dir.path());
    font::BuildOptions options;
    // Refused before the folders are read: this one does not exist.
    options.glyphFolders = {dir.filePath(QStringLiteral("no-cut-folder"))};
    options.family = family;
    options.fontPath = dir.filePath(font);
    options.ufoPath = ufo.isEmpty() ? QString() : dir.filePath(ufo);
    options.force = force;
    // Raised by the first report of progress. It has to stay down, which shows that the refusal
    // came before any work was begun.
    bool progressed = false;
    options.progress = [&](const font::Progress&) { progressed = true; };
    // Starts out as a failure so that it can be assigned inside the block and read after it, when
    // the PATH is back as it was.
    Result<font::BuildSummary> built = Failure{};
    {
        // A row without a path sets the PATH to what it already is.
        const PathSetting setting(path.isEmpty() ? qgetenv("PATH") : path);
        built = font::buildFont(options);
    }
    QVERIFY(!built.ok());
    QVERIFY2(built.error().contains(reason), qPrintable(built.error()));
    QVERIFY(!progressed);
    // The same entries as before: nothing was added, not even a temporary folder, and nothing was
    // taken away.
    QCOMPARE(entries(dir.path()), before);
    for (const QString& p : present)
        if (!p.endsWith(u'/')) QCOMPARE(readFile(dir.filePath(p)), QByteArray("earlier"));
}

// Hands a finished draft to writeFont, so no cells have to be cut or read. checkBuild comes first,
// since it finds the tools that writeFont needs.
void FontUfoTest::writeFontPutsResultsInPlace() {
    QTemporaryDir out;
    const QString cut = out.filePath(QStringLiteral("cut"));
    QVERIFY(QDir().mkpath(cut));
    font::BuildOptions options;
    options.family = kFamily;
    options.fontPath = out.filePath(QStringLiteral("fonts/Hand.otf"));
    options.ufoPath = out.filePath(QStringLiteral("Hand.ufo"));
    // The font's folder has to exist before checkBuild, which refuses a path into a missing one.
    QVERIFY(QDir().mkpath(out.filePath(QStringLiteral("fonts"))));
    QStringList stages;
    options.progress = [&](const font::Progress& p) { stages.append(p.stage); };
    const Result<font::FontTools> tools = font::checkBuild(options);
    QVERIFY2(tools.ok(), qPrintable(tools.error()));
    const Result<font::BuildSummary> built = font::writeFont(handMadeDraft(cut), *tools, options);
    QVERIFY2(built.ok(), qPrintable(built.error()));
    QVERIFY(stages.size() >= 5);

    // Whole lists are compared, so a temporary file left beside the results fails the test just as
    // a missing result does.
    QCOMPARE(entries(out.filePath(QStringLiteral("fonts"))),
             (QStringList{"Hand.otf", "Hand.specimen.pdf", "report.json"}));
    QCOMPARE(entries(out.path()), (QStringList{"Hand.ufo", "cut", "fonts"}));
    QCOMPARE(built->fontPath, options.fontPath);
    QCOMPARE(built->reportPath, out.filePath(QStringLiteral("fonts/report.json")));
    QCOMPARE(built->specimenPath, out.filePath(QStringLiteral("fonts/Hand.specimen.pdf")));
    QCOMPARE(built->ufoPath, options.ufoPath);
    QVERIFY(QFileInfo::exists(options.ufoPath + QStringLiteral("/glyphs/uni6C38.glif")));
    QCOMPARE(sfnt::readCmap(sfnt::Font(options.fontPath)).characters,
             (QSet<char32_t>{U'一', U'二', U'永'}));
    QVERIFY(readFile(built->specimenPath).startsWith("%PDF"));

    const font::BuildCounts& n = built->counts;
    QCOMPARE(n.glyphs, 3);
    // All seven characters of the draft count as asked for, also the missing and the rejected
    // ones; only 一, 二 and 永 have a glyph.
    QCOMPARE(n.templates.asked, 7);
    QCOMPARE(n.templates.covered, 3);
    // The two levels of GB 2312 hold 3755 and 3008 characters, whatever the draft contains.
    QCOMPARE(n.gb2312Level1.asked, 3755);
    QCOMPARE(n.gb2312Level1.covered, 3);  // 一 二 永
    QCOMPARE(n.gb2312Level2.asked, 3008);
    QCOMPARE(n.gb2312Level2.covered, 0);

    const QJsonObject report = QJsonDocument::fromJson(readFile(built->reportPath)).object();
    QCOMPARE(report.value("font").toString(), QStringLiteral("Hand.otf"));
    QCOMPARE(report.value("family").toString(), kFamily);
    const QJsonObject templates = report.value("coverage").toObject().value("templates").toObject();
    QCOMPARE(templates.value("asked").toInt(), 7);
    QCOMPARE(templates.value("covered").toInt(), 3);
    // 3 of 7 is 0.42857…, rounded to four places in the report.
    QCOMPARE(templates.value("share").toDouble(), 0.4286);
    // Joins a list's characters and its codes with a space, 四 U+56DB for instance, so that one
    // comparison checks both forms. An empty list leaves the space alone.
    const auto listed = [&](const char* key) {
        const QJsonObject o = report.value(QLatin1String(key)).toObject();
        QStringList codes;
        for (const QJsonValue& v : o.value("codes").toArray()) codes.append(v.toString());
        return o.value("characters").toString() + u' ' + codes.join(u',');
    };
    QCOMPARE(listed("missing"), QStringLiteral("四 U+56DB"));
    QCOMPARE(listed("blank"), QStringLiteral("三 U+4E09"));
    QCOMPARE(listed("rejected"), QStringLiteral("五 U+4E94"));
    QCOMPARE(listed("clipped"), QStringLiteral("六 U+516D"));
    // The draft has no list of outliers; the report has to gather them from the mark on each
    // character's result.
    QCOMPARE(listed("outliers"), QStringLiteral("二 U+4E8C"));
    QCOMPARE(listed("doubtful"), QStringLiteral(" "));
    const QJsonArray chosen = report.value("chosen").toArray();
    QCOMPARE(chosen.size(), 3);
    // The third entry, as the report keeps the draft's order and leaves out the characters without
    // a choice.
    const QJsonObject yong = chosen.at(2).toObject();
    QCOMPARE(yong.value("character").toString(), QStringLiteral("永"));
    QCOMPARE(yong.value("code").toString(), QStringLiteral("U+6C38"));
    // Relative to the report, so the folders can move together.
    QCOMPARE(yong.value("sample").toString(), QStringLiteral("../cut/U+6C38/U+6C38_1.png"));
    // The score that handMadeDraft gave the sample in its ranking.
    QCOMPARE(yong.value("score").toDouble(), 0.25);
    QCOMPARE(yong.value("overridden").toBool(), true);
    QCOMPARE(chosen.at(0).toObject().value("overridden").toBool(), false);
}

// Builds twice into the same folder. In between, checkBuild must refuse the same options it
// accepted before, now that the results exist, and accept them again with force.
void FontUfoTest::forceReplacesAnEarlierBuild() {
    QTemporaryDir out;
    font::BuildOptions options;
    options.family = kFamily;
    options.fontPath = out.filePath(QStringLiteral("Hand.otf"));
    options.ufoPath = out.filePath(QStringLiteral("Hand.ufo"));
    const Result<font::FontTools> tools = font::checkBuild(options);
    QVERIFY2(tools.ok(), qPrintable(tools.error()));
    QVERIFY(font::writeFont(handMadeDraft(out.path()), *tools, options).ok());
    QVERIFY(!font::checkBuild(options).ok());

    // The second build without 永; the UFO and font hold only what it drew.
    font::DraftGlyphsResult second = handMadeDraft(out.path());
    // The last character is 永. Its contours stay in the draft and only the choice is withdrawn, so
    // the build has to go by chosen and not by whether there is an outline.
    second.characters.last().chosen = -1;
    options.force = true;
    QVERIFY(font::checkBuild(options).ok());
    const Result<font::BuildSummary> built = font::writeFont(second, *tools, options);
    QVERIFY2(built.ok(), qPrintable(built.error()));
    QCOMPARE(entries(out.path()),
             (QStringList{"Hand.otf", "Hand.specimen.pdf", "Hand.ufo", "report.json"}));
    // The earlier UFO held this glyph. It must be gone, so the folder is replaced as a whole and
    // not written over file by file.
    QVERIFY(!QFileInfo::exists(options.ufoPath + QStringLiteral("/glyphs/uni6C38.glif")));
    QCOMPARE(sfnt::readCmap(sfnt::Font(options.fontPath)).characters,
             (QSet<char32_t>{U'一', U'二'}));
}

void FontUfoTest::cancelDuringFontmakeLeavesNothing() {
    QTemporaryDir out;
    std::atomic_bool cancel = false;
    font::BuildOptions options;
    options.family = kFamily;
    options.fontPath = out.filePath(QStringLiteral("Hand.otf"));
    options.ufoPath = out.filePath(QStringLiteral("Hand.ufo"));
    // The build reads the flag through this pointer, and the callback below raises it on the same
    // object.
    options.cancel = &cancel;
    options.progress = [&](const font::Progress& p) {
        // Raised when the stage that names fontmake is told, by which time the build is well under
        // way and has something to clear up.
        if (p.stage.contains(QStringLiteral("fontmake"))) cancel = true;
    };
    const Result<font::FontTools> tools = font::checkBuild(options);
    QVERIFY(tools.ok());
    const Result<font::BuildSummary> built =
        font::writeFont(handMadeDraft(out.path()), *tools, options);
    QVERIFY(!built.ok());
    QCOMPARE(built.error(), font::cancelledText());
    // Neither results nor temporary entries may be left, hidden ones included; the folder is as
    // empty as it was at the start.
    QVERIFY(entries(out.path()).isEmpty());
}

void FontUfoTest::fontmakeFailureIsReportedAndLeavesNothing() {
    // A fontmake that fails as a broken installation would, beside the real sanitizer.
    QTemporaryDir bin;
    // The script writes one line to its error output and ends with code 3; both must come back in
    // the message below.
    QVERIFY(
        writeFile(bin.filePath(QStringLiteral("fontmake")),
                  "#!/bin/sh\necho 'ModuleNotFoundError: No module named ufo2ft' >&2\nexit 3\n"));
    // It has to be executable to be found and run, and readable because the shell opens it as a
    // script.
    QVERIFY(QFile::setPermissions(bin.filePath(QStringLiteral("fontmake")),
                                  QFile::ReadOwner | QFile::ExeOwner));
    // The PATH below holds this folder alone, so the real sanitizer needs a link here or
    // checkBuild would refuse before fontmake is ever run.
    QVERIFY(QFile::link(m_tools.sanitizer, bin.filePath(QStringLiteral("ots-sanitize"))));
    QTemporaryDir out;
    font::BuildOptions options;
    options.family = kFamily;
    options.fontPath = out.filePath(QStringLiteral("Hand.otf"));
    options.ufoPath = out.filePath(QStringLiteral("Hand.ufo"));
    Result<font::FontTools> tools = Failure{};
    {
        // checkBuild only looks for the tools, so it accepts the false fontmake. The PATH is
        // restored when the block ends, yet writeFont still runs the false one, because it uses
        // what checkBuild found and does not search again.
        const PathSetting setting(bin.path().toLocal8Bit());
        tools = font::checkBuild(options);
    }
    QVERIFY2(tools.ok(), qPrintable(tools.error()));
    const Result<font::BuildSummary> built =
        font::writeFont(handMadeDraft(out.path()), *tools, options);
    QVERIFY(!built.ok());
    // The user gets the exit code and fontmake's own words, without which a broken installation
    // could not be told from a bad glyph.
    QVERIFY2(built.error().contains(QStringLiteral("退出码 3")) &&
                 built.error().contains(QStringLiteral("No module named ufo2ft")),
             qPrintable(built.error()));
    QVERIFY(entries(out.path()).isEmpty());
}

QTEST_MAIN(FontUfoTest)
#include "tst_font_ufo.moc"
