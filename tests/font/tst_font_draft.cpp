// From a sheet written in Kai, scanned and cut by the slicer, to draft glyphs: what is chosen,
// what is blank or clipped, the designer's choices, progress and cancelling.
#include "Choices.h"
#include "DraftGlyphs.h"
#include "SampleTrace.h"
#include "SliceLayout.h"
#include "Slicer.h"
#include "SyntheticCells.h"
#include "SyntheticScans.h"

#include <QTemporaryDir>
#include <QTest>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

using synthetic::Writing;

namespace {

const QString kUid = QStringLiteral("7f0c1a9e-3b52-4d8e-9a61-2c4f5e8d7b10");

// 6 characters twice each, one page of 12 cells: the first three written twice, the fourth
// once, the fifth not at all, the sixth run across the outer frame both times.
synthetic::SheetScan sheet() {
    // Cell n holds character n / 2, repeat n % 2 + 1. Cells 0 to 5 are characters 0 to 2 twice
    // over, and cell 6 is the first repeat of character 3. Cells 7, 8 and 9 get no entry: they are
    // character 3's second repeat and both of character 4's. Cells 10 and 11 are character 5.
    synthetic::SheetScan s;
    for (int cell : {0, 1, 2, 3, 4, 5, 6}) s.written.insert(cell, Writing::Kai);
    s.written.insert(10, Writing::PastOuterFrame);
    s.written.insert(11, Writing::PastOuterFrame);
    s.angleDegrees = 1.5;
    s.lightGradient = 0.15;
    return s;
}

// The pointer leads into r.characters, so r must outlive it. Null means c has no result at all; a
// blank or clipped character still has one, with an empty glyph.
const font::CharacterResult* resultOf(const font::DraftGlyphsResult& r, char32_t c) {
    for (const font::CharacterResult& cr : r.characters)
        if (cr.character == c) return &cr;
    return nullptr;
}

// Counts the characters that ended up with an outline, by adding the bool as 0 or 1.
int traced(const font::DraftGlyphsResult& r) {
    int n = 0;
    for (const font::CharacterResult& c : r.characters) n += !c.glyph.contours.isEmpty();
    return n;
}

}  // namespace

// initTestCase cuts one sheet, and the tests after it read the same m_folder, in the order they
// are declared. A test that puts something into the folder has to take it out again.
class FontDraftTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void draftsTheWrittenCharacters();
    void choicesInTheFolderDecide();
    void aSampleTracedAloneMatchesTheDraft();
    void progressIsToldAndCancelHeard();

private:
    QTemporaryDir m_dir;
    synthetic::Template m_template;
    QString m_folder;
};

// Qt Test runs this before the other slots and skips them if it fails. The layout goes the same
// way as in real use: written as JSON by the template, parsed again, then handed to the slicer
// with the scan.
void FontDraftTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_template = synthetic::smallTemplate(kUid, 6);
    QCOMPARE(m_template.layout.pageCount, 1);
    const QString scan = m_dir.filePath(QStringLiteral("sheet.png"));
    QVERIFY(cv::imwrite(QFile::encodeName(scan).toStdString(),
                        synthetic::makeScan(m_template, sheet()).grey));
    Result<SliceLayout> layout = parseSliceLayout(m_template.layoutJson);
    QVERIFY2(layout.ok(), qPrintable(layout.error()));
    m_folder = m_dir.filePath(QStringLiteral("切字"));
    // The layout is moved out of its Result here, so the check for an error has to come first and
    // layout must not be read afterwards.
    Slicer slicer(std::move(layout).value(), m_folder, false);
    QVERIFY(slicer.open().ok());
    const Result<Slicer::PageCut> cut = slicer.sliceScan(scan);
    QVERIFY2(cut.ok(), qPrintable(cut.error()));
}

void FontDraftTest::draftsTheWrittenCharacters() {
    const Result<font::DraftGlyphsResult> r = font::draftGlyphs({m_folder}, {});
    QVERIFY2(r.ok(), qPrintable(r.error()));
    const QList<char32_t>& chars = m_template.characters;
    QCOMPARE(r->writing.characters, chars);
    QCOMPARE(r->characters.size(), 6);
    QVERIFY(r->missing.isEmpty());
    QCOMPARE(r->blank, QList<char32_t>{chars[4]});
    QCOMPARE(r->clipped, QList<char32_t>{chars[5]});
    QVERIFY(r->rejected.isEmpty());
    // All six characters have a result, but the blank and the clipped one have no outline: 6 − 1 −
    // 1 = 4.
    QCOMPARE(traced(*r), 4);
    // The fourth was written once only: that one.
    const font::CharacterResult* fourth = resultOf(*r, chars[3]);
    // chosen is an index into the character's list of samples, not a repeat number; repeats count
    // from 1.
    QCOMPARE(r->writing.samples.value(chars[3])[fourth->chosen].repeat, 1);
    QCOMPARE(fourth->ranking.last().state, font::SampleState::Blank);
    // The cells' inner frame (120 px of 150 at 72 to the inch, 42.3 mm) is the face.
    QVERIFY2(std::abs(r->unitsPerMm - 900 / (120 * 25.4 / 72)) < 0.5,
             qPrintable(QString::number(r->unitsPerMm)));
    // The results stand in the template's order, so the first four are the ones with usable ink.
    for (int i = 0; i < 4; ++i) {
        const font::Glyph& g = r->characters[i].glyph;
        QCOMPARE(g.character, chars[i]);
        QVERIFY(r->characters[i].chosen >= 0);
        // One pixel per font unit, with the image's top left at font point (−300, 1200): the image
        // covers −300 to 1200 both ways, and y runs downwards in it.
        const cv::Mat ink = cells::rasterised(g.contours, cv::Size(1500, 1500), 1, {-300, 1200});
        const cv::Rect box = cv::boundingRect(ink);
        // Ink that touched an edge of the image could reach beyond it unseen, so the box must stay
        // clear of all four sides.
        QVERIFY(box.x > 0 && box.y > 0 && box.br().x < 1500 && box.br().y < 1500);
        const QPointF c = cells::visualCentre(ink);
        // From pixels back to font units: x − 300 and 1200 − y. A centre at pixel (800, 820) is
        // font point (500, 380), the place wanted.
        QVERIFY2(std::abs(c.x() - 300 - 500) < 10 && std::abs(1200 - c.y() - 380) < 10,
                 qPrintable(QStringLiteral("(%1, %2)").arg(c.x() - 300).arg(1200 - c.y())));
    }
}

// Takes the designer's choices through the file: written beside the cut folder, read back, then
// passed to draftGlyphs in its options. An override with true rejects the character; one with a
// path and false names the sample to use.
void FontDraftTest::choicesInTheFolderDecide() {
    const QList<char32_t>& chars = m_template.characters;
    const Result<font::Writing> w = font::readCutFolders({m_folder});
    QVERIFY(w.ok());
    font::Choices choices;
    choices.overrides.insert(chars[0], {QString(), true});
    const QList<font::Sample> second = w->samples.value(chars[1]);
    // The samples may be listed in either order, so this finds the index at which repeat 2 stands.
    const int repeat2 = second[0].repeat == 2 ? 0 : 1;
    choices.overrides.insert(chars[1], {second[repeat2].path(), false});
    const QString path = font::defaultChoicesPath(m_folder);
    QVERIFY(font::writeChoices(path, choices).ok());

    font::DraftOptions options;
    const Result<font::Choices> read = font::readChoices(path);
    QVERIFY(read.ok());
    options.choices = *read;
    const Result<font::DraftGlyphsResult> r = font::draftGlyphs({m_folder}, options);
    // Removed before the results are checked, because a failing check returns at once and would
    // leave the file for the tests that follow.
    QVERIFY(QFile::remove(path));
    QVERIFY2(r.ok(), qPrintable(r.error()));
    QCOMPARE(r->rejected, QList<char32_t>{chars[0]});
    QCOMPARE(resultOf(*r, chars[1])->chosen, repeat2);
    QVERIFY(resultOf(*r, chars[1])->overridden);
    // One fewer than the four of the plain draft: the rejected character gets no outline, while
    // the overridden one still has its own.
    QCOMPARE(traced(*r), 3);
}

void FontDraftTest::aSampleTracedAloneMatchesTheDraft() {
    const Result<font::DraftGlyphsResult> r = font::draftGlyphs({m_folder}, {});
    QVERIFY(r.ok());
    const font::CharacterResult& first = r->characters[0];
    const font::Sample chosen = r->writing.samples.value(first.character)[first.chosen];
    // traceSample is given the whole draft along with the sample. The contours are then compared
    // for equality, not nearness, so both ways of tracing must arrive at the same numbers.
    const font::Glyph alone = font::traceSample(chosen, *r);
    QCOMPARE(alone.character, first.character);
    QCOMPARE(alone.contours, first.glyph.contours);
    const cv::Mat ink = font::cleanedInk(chosen);
    QVERIFY(!ink.empty() && cv::countNonZero(ink) > 0);

    // A blank cell has nothing to trace; a file gone, nothing to show.
    const font::Sample blank = r->writing.samples.value(m_template.characters[4])[0];
    QVERIFY(font::traceSample(blank, *r).contours.isEmpty());
    font::Sample gone = chosen;
    gone.file = QStringLiteral("U+0000/none.png");
    QVERIFY(font::cleanedInk(gone).empty());
    QVERIFY(font::traceSample(gone, *r).contours.isEmpty());
}

void FontDraftTest::progressIsToldAndCancelHeard() {
    font::DraftOptions options;
    QList<font::Progress> told;
    options.progress = [&told](const font::Progress& p) { told.append(p); };
    QVERIFY(font::draftGlyphs({m_folder}, options).ok());
    // Each stage is kept once, in the order it was first told, however many steps it reports.
    QStringList stages;
    for (const font::Progress& p : told) {
        QVERIFY(p.done >= 0 && p.done <= p.total);
        if (!stages.contains(p.stage)) stages.append(p.stage);
    }
    QCOMPARE(stages, QStringList({QStringLiteral("读取"), QStringLiteral("清理"),
                                  QStringLiteral("挑选"), QStringLiteral("描摹")}));
    QCOMPARE(told.last().stage, QStringLiteral("描摹"));
    // The last call must report the work as complete, or a progress bar would stop short of its
    // end.
    QCOMPARE(told.last().done, told.last().total);

    // The options hold only a pointer to the flag, so the flag must outlive the call. It is raised
    // from inside the progress callback at the second stage, and the run has to notice it and end
    // with an error rather than a partial draft.
    std::atomic_bool cancel = false;
    options.cancel = &cancel;
    options.progress = [&cancel](const font::Progress& p) {
        if (p.stage == QStringLiteral("清理")) cancel = true;
    };
    const Result<font::DraftGlyphsResult> stopped = font::draftGlyphs({m_folder}, options);
    QVERIFY(!stopped.ok());
    QCOMPARE(stopped.error(), QStringLiteral("已取消"));
}

QTEST_MAIN(FontDraftTest)
#include "tst_font_draft.moc"
