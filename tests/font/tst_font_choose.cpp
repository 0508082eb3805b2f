// Choosing among a writer's samples: cut folders read and merged, the designer's choices kept
// in their file, and a blot or a clipped repeat losing to a good one unless the designer
// picks otherwise.
#include "CellImage.h"
#include "Choices.h"
#include "CutFolders.h"
#include "DraftGlyphs.h"
#include "SyntheticCells.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// A calligrapher's hand: each character a little off the middle in its own way.
cells::Cell kai(char32_t c, QPointF offsetMm = {}, unsigned seed = 1) {
    // Even light and the default noise, so samples differ by offset and seed alone.
    return cells::Canvas().kai(c, 0.8, offsetMm).scan(0, 4, seed);
}

// Ten cells, two per character. The second repeat sits twice as far off the middle, 0.6 mm right
// and 0.4 mm up, and each cell gets its own seed from 1 to 10 so that no two share their noise.
QList<cells::WrittenCell> writer() {
    QList<cells::WrittenCell> out;
    int seed = 1;
    for (char32_t c : {U'口', U'國', U'人', U'大', U'中'})
        for (int repeat = 1; repeat <= 2; ++repeat)
            out.append({c, repeat, kai(c, QPointF(0.3 * repeat, -0.2 * repeat), seed++)});
    return out;
}

// 主 once, with a speck of ink beside its upright stroke that may be a dot.
cells::WrittenCell dotted() {
    // The character has this one sample, so a doubtful state cannot be avoided by choosing another
    // repeat.
    cells::Canvas c;
    c.kai(U'主').dot({22.3, 23.5}, 1.0);
    return {U'主', 1, c.scan()};
}

// 永 three times: run into the frame, blotted, and well written, in that order.
QList<cells::WrittenCell> yong() {
    // The good sample stands last, so a chooser that simply took the first would fail. The first
    // is moved 9.5 mm right: its 25.6 mm em is centred at 29.5 mm and reaches to 42.3 mm, past the
    // cell's 40 mm edge.
    cells::Canvas blotted;
    blotted.kai(U'永').dot({23, 23}, 7);
    return {{U'永', 1, kai(U'永', {9.5, 0})},
            {U'永', 2, blotted.scan()},
            {U'永', 3, kai(U'永', {0.4, 0.2}, 9)}};
}

// Returns a position in the character's sample list, because chosen and the ranking refer to
// samples by that index and not by repeat number. It is -1 if the character or the repeat is
// absent.
int sampleOfRepeat(const font::Writing& w, char32_t c, int repeat) {
    const QList<font::Sample> samples = w.samples.value(c);
    for (int i = 0; i < samples.size(); ++i)
        if (samples[i].repeat == repeat) return i;
    return -1;
}

// The pointer leads into the result's own list, so it is valid only while that result lives
// unchanged. Null means the character has no entry.
const font::CharacterResult* resultOf(const font::DraftGlyphsResult& r, char32_t c) {
    for (const font::CharacterResult& cr : r.characters)
        if (cr.character == c) return &cr;
    return nullptr;
}

// Replaces whatever the file held, and needs its folder to exist already. A short write counts as
// failure.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

// The tests share one temporary directory, removed with its contents when the object goes. Each
// works under its own names there, so none depends on files another made, apart from the writer's
// folder that initTestCase fills and that must be left as it was found.
class FontChooseTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this by its name once before the tests, and skips them if it fails.
    void initTestCase();
    void foldersThatAreNoCutFoldersAreRefused_data();
    void foldersThatAreNoCutFoldersAreRefused();
    void foldersMergeInFirstSeenOrder();
    void damagedCellImagesAreSkipped();
    void blotAndClippedLoseToAGoodOne();
    void theDesignersChoicesWin();
    void choicesRoundTripRelativeToTheirFile();
    void damagedChoicesAreRefused_data();
    void damagedChoicesAreRefused();

private:
    QTemporaryDir m_dir;
    QString m_writer;  // a folder of the writer's cells and three 永
};

void FontChooseTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_writer = m_dir.filePath(QStringLiteral("writer"));
    // Fourteen cells of seven characters: three of 永, two each of five others, and the single 主.
    // Later counts rest on these numbers.
    QVERIFY(cells::writeCutFolder(m_writer, yong() + writer() + QList{dotted()}));
}

// The name column does double duty: it is the folder to create and a text the error must contain,
// so the user can tell which of several folders is at fault.
void FontChooseTest::foldersThatAreNoCutFoldersAreRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("manifest");  // empty: none
    QTest::addColumn<QString>("message");
    QTest::newRow("no such folder") << "gone" << QByteArray() << "文件夹不存在";
    QTest::newRow("empty folder") << "empty" << QByteArray() << "文件夹是空的";
    QTest::newRow("no manifest") << "loose" << QByteArray() << "不是切字文件夹";
    QTest::newRow("damaged manifest") << "damaged" << QByteArray("{\"cells\": [") << "已损坏";
    QTest::newRow("a cell outside its folder")
        << "escaping"
        << QByteArray(
               "{\"uid\":\"u\",\"revision\":\"r\",\"pageCount\":1,\"pages\":[],\"cells\":["
               "{\"code\":\"4E00\",\"repeat\":1,\"page\":1,\"file\":\"../secret.png\"}]}")
        << "不在文件夹里";
}

void FontChooseTest::foldersThatAreNoCutFoldersAreRefused() {
    QFETCH(QString, name);
    QFETCH(QByteArray, manifest);
    QFETCH(QString, message);
    const QString folder = m_dir.filePath(name);
    // The row "gone" must stay without a folder, while "empty" gets one with nothing in it; these
    // two lead to different messages.
    if (name != QLatin1String("gone")) QVERIFY(QDir().mkpath(folder));
    // A stray image makes the folder non-empty, so that the lack of a manifest is what gets
    // reported.
    if (name == QLatin1String("loose"))
        QVERIFY(writeFile(QDir(folder).filePath(QStringLiteral("a.png")), "x"));
    if (!manifest.isEmpty())
        QVERIFY(writeFile(QDir(folder).filePath(QStringLiteral("manifest.json")), manifest));
    // The sound folder comes first to show that one bad folder fails the whole read and is not
    // quietly left out.
    const Result<font::Writing> read = font::readCutFolders({m_writer, folder});
    QVERIFY(!read.ok());
    QVERIFY2(read.error().contains(message), qPrintable(read.error()));
    QVERIFY2(read.error().contains(name), qPrintable(read.error()));
    // Drafting has to pass the refusal on rather than return an empty result.
    QVERIFY(!font::draftGlyphs({folder}, {}).ok());
}

void FontChooseTest::foldersMergeInFirstSeenOrder() {
    const QString first = m_dir.filePath(QStringLiteral("merge-a"));
    const QString second = m_dir.filePath(QStringLiteral("merge-b"));
    // 人 is in both folders with the same repeat number, so its two samples can be told apart only
    // by folder.
    QVERIFY(cells::writeCutFolder(first, {{U'大', 1, kai(U'大')}, {U'人', 1, kai(U'人')}}));
    QVERIFY(cells::writeCutFolder(
        second, {{U'中', 1, kai(U'中')}, {U'人', 1, kai(U'人')}, {U'口', 1, kai(U'口')}}));
    // A cell whose image went missing is no sample, but its character is still asked for.
    QVERIFY(QFile::remove(QDir(second).filePath(QStringLiteral("U+53E3/U+53E3_1.png"))));

    // The trailing slash must be gone from the stored folder, or the paths compared below would
    // hold a double slash.
    const Result<font::Writing> w = font::readCutFolders({first, second + u'/'});
    QVERIFY2(w.ok(), qPrintable(w.error()));
    QCOMPARE(w->folders, QStringList({first, second}));
    // 大 and 人 come from the first folder, 中 and 口 are new in the second; 人 keeps the place where
    // it was first seen.
    QCOMPARE(w->characters, QList<char32_t>({U'大', U'人', U'中', U'口'}));
    const QList<font::Sample> people = w->samples.value(U'人');
    QCOMPARE(people.size(), 2);
    QCOMPARE(people[0].folder, first);
    QCOMPARE(people[1].folder, second);
    QCOMPARE(people[1].path(), second + QStringLiteral("/U+4EBA/U+4EBA_1.png"));
    // The size has travelled from the page's guides through the manifest into the sample.
    QCOMPARE(people[1].guides.cellMm, QSizeF(40, 40));
    QVERIFY(!people[1].inner.isEmpty());
    QVERIFY(w->samples.value(U'口').isEmpty());

    const Result<font::DraftGlyphsResult> r = font::draftGlyphs({first, second}, {});
    QVERIFY2(r.ok(), qPrintable(r.error()));
    QCOMPARE(r->missing, QList<char32_t>{U'口'});
    QCOMPARE(r->characters.size(), 4);
    // Index 3 is 口, which has no sample: it keeps its entry, with -1 for the choice and an empty
    // glyph. Index 1 is 人, which is drawn from one of its two samples.
    QCOMPARE(r->characters[3].chosen, -1);
    QVERIFY(r->characters[3].glyph.contours.isEmpty());
    QVERIFY(!r->characters[1].glyph.contours.isEmpty());
}

void FontChooseTest::damagedCellImagesAreSkipped() {
    const QString folder = m_dir.filePath(QStringLiteral("damaged-cells"));
    QVERIFY(cells::writeCutFolder(
        folder,
        {{U'大', 1, kai(U'大')}, {U'大', 2, kai(U'大', {0.5, 0}, 3)}, {U'人', 1, kai(U'人')}}));
    // One image overwritten with rubbish, one that claims to be 100 000 pixels square.
    QVERIFY(writeFile(QDir(folder).filePath(QStringLiteral("U+5927/U+5927_1.png")), "not a png"));
    // The signature and IHDR (its last byte the literal's own terminator); the CRC follows as
    // zeros.
    QByteArray huge("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\x01\x86\xa0\0\x01\x86\xa0\x08\0\0\0", 29);
    // Width and height are each 00 01 86 A0, which is 100 000. Decoding that at one byte a pixel
    // would take 10 GB, so the size has to be judged from the header.
    const QString bomb = QDir(folder).filePath(QStringLiteral("U+4EBA/U+4EBA_1.png"));
    QVERIFY(writeFile(bomb, huge + QByteArray(64, '\0')));
    const Result<cv::Mat> read = font::readCellImage(bomb);
    // Checking the text shows that the size caused the refusal, and not the zeros that follow the
    // header.
    QVERIFY(!read.ok() && read.error().contains(QStringLiteral("尺寸太大")));

    const Result<font::DraftGlyphsResult> r = font::draftGlyphs({folder}, {});
    QVERIFY2(r.ok(), qPrintable(r.error()));
    const font::CharacterResult* big = resultOf(*r, U'大');
    // The choice is an index into the samples, so it is looked up there to get the repeat: 2, as
    // the image of repeat 1 is unreadable.
    QCOMPARE(r->writing.samples.value(U'大')[big->chosen].repeat, 2);
    QVERIFY(!big->glyph.contours.isEmpty());
    // A character whose only image exists but cannot be read counts as blank. In the merge test
    // the file itself was gone, and the character counted as missing.
    QCOMPARE(r->blank, QList<char32_t>{U'人'});
}

void FontChooseTest::blotAndClippedLoseToAGoodOne() {
    font::DraftOptions options;
    // Without tracing the run stops after choosing, which the list of stages and the empty
    // contours below both confirm.
    options.trace = false;
    QStringList stages;
    options.progress = [&stages](const font::Progress& p) {
        // Progress may be reported many times per stage; keeping the first of each leaves just
        // their order.
        if (!stages.contains(p.stage)) stages.append(p.stage);
    };
    const Result<font::DraftGlyphsResult> r = font::draftGlyphs({m_writer}, options);
    QVERIFY2(r.ok(), qPrintable(r.error()));
    QCOMPARE(stages,
             QStringList({QStringLiteral("读取"), QStringLiteral("清理"), QStringLiteral("挑选")}));
    const font::CharacterResult* yong = resultOf(*r, U'永');
    QVERIFY(yong);
    const int clipped = sampleOfRepeat(r->writing, U'永', 1);
    const int blotted = sampleOfRepeat(r->writing, U'永', 2);
    const int good = sampleOfRepeat(r->writing, U'永', 3);
    QCOMPARE(yong->chosen, good);
    QVERIFY(!yong->overridden);
    QCOMPARE(yong->ranking.size(), 3);
    QCOMPARE(yong->ranking[0].sample, good);
    QCOMPARE(yong->ranking[1].sample, blotted);
    // Lower scores are better. The margin of 1 asks for a clear loss by the blot, not a win by a
    // hair that noise could turn round.
    QVERIFY2(yong->ranking[1].score > yong->ranking[0].score + 1,
             qPrintable(QStringLiteral("%1 against %2")
                            .arg(yong->ranking[1].score)
                            .arg(yong->ranking[0].score)));
    QCOMPARE(yong->ranking[2].sample, clipped);
    // A clipped sample stays in the ranking, behind even the blotted one, and its state says why.
    QCOMPARE(yong->ranking[2].state, font::SampleState::Clipped);
    // Every other character is chosen, none is missing, and nothing was traced; the one with
    // a dot that may be dust is chosen all the same, for a look.
    QCOMPARE(r->characters.size(), 7);
    // Doubtful is a note beside the choice and not a refusal, so 主 is listed here and still passes
    // the check that every character has a chosen sample.
    QCOMPARE(r->doubtful, QList<char32_t>{U'主'});
    QCOMPARE(resultOf(*r, U'主')->ranking[0].state, font::SampleState::Doubtful);
    for (const font::CharacterResult& c : r->characters) {
        QVERIFY(c.chosen >= 0);
        QVERIFY(c.glyph.contours.isEmpty());
    }
    QVERIFY(r->missing.isEmpty() && r->blank.isEmpty() && r->clipped.isEmpty());
    // The scale must be set even when no outline is traced.
    QVERIFY(r->unitsPerMm > 0);
}

void FontChooseTest::theDesignersChoicesWin() {
    const Result<font::Writing> w = font::readCutFolders({m_writer});
    QVERIFY(w.ok());
    // The blotted sample is picked because the chooser would not take it, as the test before
    // shows; a result with it can come only from the override.
    const font::Sample blotted = w->samples.value(U'永')[sampleOfRepeat(*w, U'永', 2)];
    font::Choices choices;
    choices.overrides.insert(U'永', {blotted.path(), false});
    // A rejection carries no path: the character is to have no glyph at all, although both its
    // samples are good.
    choices.overrides.insert(U'口', {QString(), true});
    const QString path = font::defaultChoicesPath(m_writer);
    QCOMPARE(path, m_writer + QStringLiteral("/choices.json"));
    QVERIFY(font::writeChoices(path, choices).ok());

    font::DraftOptions options;
    const Result<font::Choices> read = font::readChoices(path);
    QVERIFY2(read.ok(), qPrintable(read.error()));
    // The choices go through the file and back before use, so this covers writing, reading and
    // applying them together.
    options.choices = *read;
    const Result<font::DraftGlyphsResult> r = font::draftGlyphs({m_writer}, options);
    QVERIFY2(r.ok(), qPrintable(r.error()));
    const font::CharacterResult* yong = resultOf(*r, U'永');
    QCOMPARE(yong->chosen, sampleOfRepeat(r->writing, U'永', 2));
    QVERIFY(yong->overridden);
    QVERIFY(!yong->glyph.contours.isEmpty());
    // The ranking stays the chooser's own.
    QCOMPARE(yong->ranking[0].sample, sampleOfRepeat(r->writing, U'永', 3));
    const font::CharacterResult* mouth = resultOf(*r, U'口');
    // A rejection also counts as an override. It leaves -1 and an empty glyph, like a character
    // without samples, but is listed under rejected.
    QVERIFY(mouth->rejected && mouth->overridden);
    QCOMPARE(mouth->chosen, -1);
    QVERIFY(mouth->glyph.contours.isEmpty());
    QCOMPARE(r->rejected, QList<char32_t>{U'口'});
    // Puts the shared folder back to cells and manifest alone.
    QVERIFY(QFile::remove(path));
}

void FontChooseTest::choicesRoundTripRelativeToTheirFile() {
    // The choices file in one folder, a pick in a folder beside it.
    const QString root = m_dir.filePath(QStringLiteral("studio"));
    const QString a = root + QStringLiteral("/a"), b = root + QStringLiteral("/b");
    QVERIFY(QDir().mkpath(a) && QDir().mkpath(b));
    font::Choices choices;
    // No such images are created: writing and reading choices deals in paths and must not need the
    // files.
    choices.overrides.insert(U'永', {b + QStringLiteral("/U+6C38/U+6C38_2.png"), false});
    // This character lies beyond U+FFFF, so it takes two UTF-16 units and five hex digits. It
    // would break code that assumed one unit or four digits.
    choices.overrides.insert(U'𠀀', {QString(), true});
    choices.overrides.insert(U'一', {a + QStringLiteral("/U+4E00/U+4E00_1.png"), false});
    const QString path = font::defaultChoicesPath(a);
    QVERIFY(font::writeChoices(path, choices).ok());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY2(text.contains("\"../b/U+6C38/U+6C38_2.png\""), text.constData());
    QVERIFY2(text.contains("\"U+20000\""), text.constData());
    // With the root absent from the text, no absolute path can have slipped in.
    QVERIFY(!text.contains(root.toUtf8()));

    const Result<font::Choices> read = font::readChoices(path);
    QVERIFY2(read.ok(), qPrintable(read.error()));
    // Reading turns the relative paths back into absolute ones, so the result equals what was
    // written.
    QCOMPARE(read->overrides, choices.overrides);

    // The folders moved together: the picks follow them.
    const QString moved = m_dir.filePath(QStringLiteral("moved"));
    QVERIFY(QDir().rename(root, moved));
    const Result<font::Choices> after =
        font::readChoices(moved + QStringLiteral("/a/choices.json"));
    QVERIFY(after.ok());
    // The stored "../b/…" is resolved against where the file lies now, so the pick points into the
    // moved folder.
    QCOMPARE(after->overrides.value(U'永').pick, moved + QStringLiteral("/b/U+6C38/U+6C38_2.png"));

    // No file yet: no overrides.
    const Result<font::Choices> none = font::readChoices(m_dir.filePath(QStringLiteral("no.json")));
    // A file that is absent is a normal start and gives an empty set, whereas one that is present
    // but damaged is an error.
    QVERIFY(none.ok() && none->overrides.isEmpty());
}

// Each row breaks one rule: complete JSON, an object at the top, version 1, keys written with U+,
// and an object for each entry.
void FontChooseTest::damagedChoicesAreRefused_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("not JSON") << QByteArray("{\"version\":1,");
    QTest::newRow("not an object") << QByteArray("[1]");
    QTest::newRow("another version") << QByteArray("{\"version\":2,\"overrides\":{}}");
    QTest::newRow("a key that names no character")
        << QByteArray("{\"version\":1,\"overrides\":{\"4E00\":{\"rejected\":true}}}");
    QTest::newRow("an entry that is no object")
        << QByteArray("{\"version\":1,\"overrides\":{\"U+4E00\":\"U+4E00_1.png\"}}");
}

void FontChooseTest::damagedChoicesAreRefused() {
    QFETCH(QByteArray, text);
    const QString path = m_dir.filePath(QStringLiteral("damaged-choices.json"));
    // The rows reuse one file; opening it for writing empties it first, so nothing of a longer
    // earlier row remains.
    QVERIFY(writeFile(path, text));
    const Result<font::Choices> read = font::readChoices(path);
    QVERIFY(!read.ok());
    // The message must say that the choices file is meant and give its path.
    QVERIFY2(read.error().contains(QStringLiteral("选字文件")) && read.error().contains(path),
             qPrintable(read.error()));
}

QTEST_MAIN(FontChooseTest)
#include "tst_font_choose.moc"
