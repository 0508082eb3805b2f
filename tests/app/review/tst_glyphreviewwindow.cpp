// The glyph review window on small cut folders drawn here: the grid at once and after the
// ranking, the detail panel, decisions saved in the choices file (and a save that fails), a
// damaged choices file left alone, filters and their counts, the retake table, the font build
// through a stand-in builder, and thumbnails decoded only for tiles that show.
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "Choices.h"
#include "Dialogs.h"
#include "GlyphGridModel.h"
#include "GlyphOutlineView.h"
#include "GlyphReviewWindowController.h"
#include "GuiTestMain.h"
#include "Manifest.h"
#include "SampleDetailPanel.h"
#include "TestFiles.h"
#include "ThumbnailCache.h"

namespace {

// What one cell of the fixture holds.
enum class Ink { Stroke, Blank, Clipped, Gone };

// One cell to be written by writeCutFolder. The order of a list of these matters: the same
// character listed twice becomes its repeats 1 and 2, and the grid is expected to keep the order
// in which characters first appear.
struct CellPlan {
    char32_t character;
    Ink ink;
};

QString charText(char32_t c) {
    return QString::fromUcs4(&c, 1);
}

// A written cell: a few thick strokes, placed a little differently for each repeat, or
// nothing; a clipped one runs off its edge.
QImage drawCell(Ink ink, int repeat, int seed) {
    QImage image(96, 96, QImage::Format_Grayscale8);
    // A new QImage holds undefined pixels, so the white fill has to come before the early return
    // for a blank cell.
    image.fill(Qt::white);
    if (ink == Ink::Blank) return image;
    QPainter p(&image);
    p.setPen(QPen(Qt::black, 7, Qt::SolidLine, Qt::RoundCap));
    // Repeat 1 with seed 1 gives a shift of 5: one stroke from (27, 31) to (69, 35) and one from
    // (48, 25) to (46, 73). A second repeat moves both ends inward by 4 more, so two samples of
    // one character never have the same image.
    const int shift = repeat * 4 + seed % 5;
    p.drawLine(22 + shift, 30 + seed % 20, 74 - shift, 34 + seed % 20);
    p.drawLine(48, 20 + shift, 46, 78 - shift);
    // The end at x = 100 lies past the 96 pixel image, so the ink touches the right edge. Only the
    // picture is changed here; the manifest's clipped flag is set in writeCutFolder.
    if (ink == Ink::Clipped) p.drawLine(60, 50, 100, 50);
    return image;
}

// A cut folder as the slicer leaves it: one PNG per cell (but Gone) and its manifest.
void writeCutFolder(const QString& folder, const QString& title, const QList<CellPlan>& cells) {
    // An existing folder is accepted, so a test can write a second sheet over the one from init().
    // Images of the earlier sheet are not removed.
    QDir().mkpath(folder);
    QHash<char32_t, int> repeats;
    QList<QByteArray> texts;
    int seed = 0;
    for (const CellPlan& plan : cells) {
        manifest::Cell cell;
        cell.character = plan.character;
        // A character not yet in the hash starts at 0, so its first cell is repeat 1.
        cell.repeat = ++repeats[plan.character];
        cell.page = 1;
        cell.scan = folder + QStringLiteral("/scan.png");
        cell.file = manifest::cellFileName(plan.character, cell.repeat, QString(), QString());
        cell.blank = plan.ink == Ink::Blank;
        cell.clipped = plan.ink == Ink::Clipped;
        // A Gone cell also gets 20 here and is not flagged blank: by its manifest entry it was
        // written, and only the image is missing.
        cell.inkMm2 = cell.blank ? 0 : 20;
        cell.inner = QRectF(8, 8, 80, 80);
        // The entry is added before Gone cells are skipped, so the manifest still names an image
        // that is not on disk. That is the case the missing badge and filter are tested with.
        texts.append(manifest::cellText(cell));
        if (plan.ink == Ink::Gone) continue;
        const QString path = folder + u'/' + cell.file;
        QDir().mkpath(QFileInfo(path).absolutePath());
        // The seed advances only for cells that get an image, so neighbouring cells differ in
        // where their strokes lie. The image format follows from the file name's ending.
        if (!drawCell(plan.ink, cell.repeat, ++seed).save(path))
            qFatal("cannot write %s", qPrintable(path));
    }
    manifest::Page page;
    page.page = 1;
    page.scan = folder + QStringLiteral("/scan.png");
    // The id "t-7" and the title come back in the tests: the title as the suggested font name, and
    // both in the signal that hands over the retake table.
    const manifest::Head head{QStringLiteral("t-7"), title, QStringLiteral("r1"), 1};
    const Result<void> written =
        manifest::write(folder + QStringLiteral("/manifest.json"), head, {page}, texts);
    if (!written.ok()) qFatal("manifest: %s", qPrintable(written.error()));
}

const char32_t kOne = U'一', kTwo = U'二', kThree = U'三', kFour = U'四', kFive = U'五';

// Two repeats a character: 一 both written, 二 one blank, 三 both blank, 四 clipped and blank,
// 五 with its images gone.
QList<CellPlan> smallSheet() {
    // First appearance gives 一二三四五, while sorting by code point would give 一三二五四. The filter and
    // retake tests compare whole strings, so they also hold the order.
    return {{kOne, Ink::Stroke},  {kOne, Ink::Stroke},  {kTwo, Ink::Stroke},   {kTwo, Ink::Blank},
            {kThree, Ink::Blank}, {kThree, Ink::Blank}, {kFour, Ink::Clipped}, {kFour, Ink::Blank},
            {kFive, Ink::Gone},   {kFive, Ink::Gone}};
}

using Alert = ScriptedDialogs::Alert;

}  // namespace

// Each test starts with fresh dialogs and a freshly written folder, opens a window on it, drives
// the real widgets with mouse clicks, and then checks the book, the models, the files on disk and
// the recorded dialogs against each other.
class TestGlyphReviewWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedDialogs> m_dialogs;
    // Resetting this deletes the folder from disk, so it has to live longer than a window that
    // reads from it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
    // The tests delete the window, not the controller. The controller goes with it, and this
    // pointer then turns null by itself, which cleanup() and the closing tests check.
    QPointer<GlyphReviewWindowController> c;

    // The review of the fixture's folder, shown and ranked.
    void open() {
        c = GlyphReviewWindowController::openReview({m_folder});
        QVERIFY(c);
        // Clicks are aimed at tile positions, which need a window that is shown and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(c->window()));
        // Ranking goes on after openReview returns. The tests that use this helper need its
        // results, such as the chosen sample and the badges, so they start only once it is done.
        QTRY_VERIFY(c->book().isRanked());
    }
    // A row in the book is also the row in the grid model; tileOf and badgeOf rely on the two
    // being the same number.
    int rowOf(char32_t ch) const { return c->book().rowOf(ch); }
    // Goes from the grid model's row to its place in the filtered view. The index is invalid when
    // the current filter hides the character, which is why clickTile checks it.
    QModelIndex tileOf(char32_t ch) const {
        return c->filterModel()->mapFromSource(c->gridModel()->index(rowOf(ch)));
    }
    QString badgeOf(char32_t ch) const {
        return c->gridModel()->index(rowOf(ch)).data(GlyphGridModel::BadgeRole).toString();
    }
    void clickTile(char32_t ch) {
        const QModelIndex tile = tileOf(ch);
        QVERIFY(tile.isValid());
        // A tile outside the visible part has its rectangle outside the viewport, and a click
        // there would miss it, so scrolling comes first.
        c->gridView->scrollTo(tile);
        QTest::mouseClick(c->gridView->viewport(), Qt::LeftButton, {},
                          c->gridView->visualRect(tile).center());
        QTRY_COMPARE(c->shownRow(), rowOf(ch));
    }
    // The sample of ch that is not in use (the fixture's 一 has two usable ones).
    int otherSample(char32_t ch) const {
        // Fits only characters with two samples: 0 gives 1 and anything else gives 0. The answer
        // flips once the other sample is picked, so tests that need it afterwards keep it in a
        // variable.
        const int chosen = c->book().entry(rowOf(ch)).chosen;
        return chosen == 0 ? 1 : 0;
    }
    // Reads the file again rather than asking the book, so a decision that was never written
    // cannot pass. A QVERIFY cannot be used here, as it returns without a value; an unreadable
    // file ends the run instead.
    font::Choices savedChoices() const {
        const Result<font::Choices> read = font::readChoices(c->choicesPath());
        if (!read.ok()) qFatal("choices: %s", qPrintable(read.error()));
        return *read;
    }
    QStringList alertTexts() const {
        QStringList out;
        // Both texts are joined into one string such as "提示|请先填写字体名称。", so a data row can hold a
        // whole alert.
        for (const Alert& a : m_dialogs->alerts) out << a.message + u'|' + a.information;
        return out;
    }
    QStringList shownCharacters() const {
        QStringList out;
        for (int i = 0; i < c->filterModel()->rowCount(); ++i)
            out << c->filterModel()->index(i, 0).data().toString();
        return out;
    }
    void chooseFilter(review::Filter filter) {
        // The entry is looked up by the filter's number, since the labels carry counts that change
        // with the decisions.
        c->cmbFilter->setCurrentIndex(c->cmbFilter->findData(int(filter)));
    }

private Q_SLOTS:
    void init() {
        // Made before any window opens, so that alerts raised while opening are recorded too, and
        // each test counts them from zero.
        m_dialogs = std::make_unique<ScriptedDialogs>();
        m_dir = std::make_unique<QTemporaryDir>();
        m_folder = m_dir->filePath(QStringLiteral("楷书 切字"));
        writeCutFolder(m_folder, QStringLiteral("楷书练习"), smallSheet());
    }

    void cleanup() {
        // A test that has already deleted its window leaves c null, so nothing is deleted twice.
        if (c) delete c->window();
        QVERIFY(!c);
        // The dialogs and the folder go only after the window, which may use both until it is
        // destroyed.
        m_dialogs.reset();
        m_dir.reset();
    }

    void opensWithEveryCharacterAndItsTemplateTitle() {
        // The open() helper would wait for the ranking, and the state before it could not be seen,
        // so the window is opened directly here.
        c = GlyphReviewWindowController::openReview({m_folder});
        QVERIFY(c);
        // The grid is there before the ranking is.
        QCOMPARE(c->gridModel()->rowCount(), 5);
        QCOMPARE(c->txtFamilyName->text(), QStringLiteral("楷书练习"));
        QVERIFY(c->window()->windowTitle().contains(QStringLiteral("楷书练习")));
        QCOMPARE(c->choicesPath(), m_folder + QStringLiteral("/choices.json"));
        QTRY_VERIFY(c->book().isRanked());
        QVERIFY(!c->rankProgress->isVisible());
        QVERIFY(c->lblStatus->text().contains(QStringLiteral("共 5 字")));
        QVERIFY(m_dialogs->alerts.isEmpty());
    }

    void unreadableFoldersOpenNothing_data() {
        QTest::addColumn<QString>("what");
        QTest::newRow("no folder") << "missing";
        QTest::newRow("no manifest") << "empty";
    }
    // The word in the data row is both the folder's name and the text looked for in the alert, so
    // the message has to say which folder failed. The "missing" folder is never created.
    void unreadableFoldersOpenNothing() {
        QFETCH(QString, what);
        const QString folder = m_dir->filePath(what);
        // A folder with something in it, but not what the slicer leaves.
        if (what == u"empty"_qs)
            QVERIFY(QDir().mkpath(folder) && writeFile(folder + u"/note.txt"_qs, "x"));
        QVERIFY(!GlyphReviewWindowController::openReview({folder}));
        QCOMPARE(m_dialogs->alerts.size(), 1);
        QCOMPARE(m_dialogs->alerts.first().message, QStringLiteral("无法打开切字文件夹"));
        QVERIFY(m_dialogs->alerts.first().information.contains(what));
    }

    void tilesSayWhatIsWrong_data() {
        QTest::addColumn<uint>("character");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<bool>("hasSample");
        QTest::newRow("written") << uint(kOne) << QString() << true;
        QTest::newRow("one blank") << uint(kTwo) << QString() << true;
        QTest::newRow("all blank") << uint(kThree) << QStringLiteral("空白") << false;
        // One repeat is clipped and the other blank: the clipped badge wins over the blank one,
        // and a clipped sample does not count as usable.
        QTest::newRow("clipped") << uint(kFour) << QStringLiteral("出框") << false;
        QTest::newRow("images gone") << uint(kFive) << QStringLiteral("缺字") << false;
    }
    void tilesSayWhatIsWrong() {
        QFETCH(uint, character);
        QFETCH(QString, badge);
        QFETCH(bool, hasSample);
        open();
        QCOMPARE(badgeOf(character), badge);
        const QString path =
            c->gridModel()->index(rowOf(character)).data(GlyphGridModel::SamplePathRole).toString();
        QCOMPARE(!path.isEmpty(), hasSample);
        // The role must point to an image that exists, not merely to a name taken from the
        // manifest.
        if (hasSample) QVERIFY(QFileInfo(path).isFile());
    }

    void clickShowsEverySampleBestFirst() {
        open();
        clickTile(kTwo);
        SampleDetailPanel* panel = c->detailPanel();
        QVERIFY(c->lblDetailTitle->text().contains(charText(kTwo)));
        // The written one first and usable; the blank one cannot be picked.
        const review::Entry& e = c->book().entry(rowOf(kTwo));
        QCOMPARE(e.ranking.size(), 2);
        // The ranking holds sample numbers, best first. The panel's buttons and outlines are
        // looked up by sample number, not by place in the ranking.
        const int written = e.ranking.at(0).sample, blank = e.ranking.at(1).sample;
        QCOMPARE(c->book().samples(rowOf(kTwo)).at(blank).blank, true);
        QVERIFY(panel->pickButton(written));
        QVERIFY(!panel->pickButton(written)->isEnabled());  // in use already
        QCOMPARE(panel->pickButton(written)->text(), QStringLiteral("在用"));
        QVERIFY(!panel->pickButton(blank)->isEnabled());
        // Outlines arrive after the click. Without this wait the blank sample's empty path below
        // would prove nothing, since before tracing no outline is there to compare.
        QTRY_VERIFY(!panel->isTracing());
        // Traced with the writer's scale: inside the em box, not the cell's pixels.
        const QPainterPath outline = panel->outlineView(written)->path();
        QVERIFY(!outline.isEmpty());
        QVERIFY(QRectF(0, 0, 1000, 1000).contains(outline.boundingRect()));
        QVERIFY(panel->outlineView(blank)->path().isEmpty());
        QVERIFY(c->btnRejectAll->isEnabled());
        // There is no decision to undo yet, so going back to the automatic choice is not offered.
        QVERIFY(!c->btnRestoreAuto->isEnabled());
    }

    void pickingAnotherSampleIsSavedAtOnce() {
        open();
        clickTile(kOne);
        const int other = otherSample(kOne);
        const QString otherPath = c->book().samples(rowOf(kOne)).at(other).path();
        // Set up after the tile is clicked, so that only the pick itself can be counted.
        QSignalSpy saved(c.data(), &GlyphReviewWindowController::choicesSaved);
        QPushButton* pick = c->detailPanel()->pickButton(other);
        QVERIFY(pick && pick->isEnabled());
        QTest::mouseClick(pick, Qt::LeftButton);
        // Checked without waiting: the save has to be finished by the time the click returns.
        QCOMPARE(saved.size(), 1);

        const font::Choices choices = savedChoices();
        QCOMPARE(choices.overrides.size(), 1);
        // A pick is stored as the sample's path with the flag off; rejecting all samples is stored
        // as an empty path with the flag on.
        QCOMPARE(choices.overrides.value(kOne), (font::Override{otherPath, false}));
        QCOMPARE(badgeOf(kOne), QStringLiteral("已改选"));
        QCOMPARE(c->gridModel()->index(rowOf(kOne)).data(GlyphGridModel::SamplePathRole),
                 QVariant(otherPath));
        QVERIFY(c->cmbFilter->itemText(c->cmbFilter->findData(int(review::Filter::Overridden)))
                    .contains(QStringLiteral("（1）")));
        QVERIFY(c->lblStatus->text().endsWith(QStringLiteral("已改选 1")));
        QCOMPARE(c->detailPanel()->pickButton(other)->text(), QStringLiteral("在用"));
        QVERIFY(c->btnRestoreAuto->isEnabled());
    }

    void rejectingAllThenRestoring() {
        open();
        clickTile(kOne);
        // Kept so that the end of the test can show that restoring returns to this very sample and
        // not just to some usable one.
        const int automatic = c->book().entry(rowOf(kOne)).automatic;
        QTest::mouseClick(c->btnRejectAll, Qt::LeftButton);
        QCOMPARE(savedChoices().overrides.value(kOne), (font::Override{QString(), true}));
        QCOMPARE(badgeOf(kOne), QStringLiteral("不用"));
        QVERIFY(c->book().retakeCharacters().contains(kOne));
        QVERIFY(!c->btnRejectAll->isEnabled());

        QTest::mouseClick(c->btnRestoreAuto, Qt::LeftButton);
        // Restoring removes the character's entry from the file; it does not store the automatic
        // sample as a new pick.
        QVERIFY(savedChoices().overrides.isEmpty());
        QCOMPARE(badgeOf(kOne), QString());
        QCOMPARE(c->book().entry(rowOf(kOne)).chosen, automatic);
        QVERIFY(!c->book().retakeCharacters().contains(kOne));
        QVERIFY(!c->btnRestoreAuto->isEnabled());
    }

    void decisionsComeBackWithTheFolder() {
        open();
        clickTile(kOne);
        const int other = otherSample(kOne);
        QTest::mouseClick(c->detailPanel()->pickButton(other), Qt::LeftButton);
        clickTile(kTwo);
        QTest::mouseClick(c->btnRejectAll, Qt::LeftButton);
        // Closing the window also clears c. The next open() builds a new controller, so what it
        // shows can only have come from the file.
        delete c->window();

        open();
        QCOMPARE(c->book().entry(rowOf(kOne)).chosen, other);
        QCOMPARE(badgeOf(kOne), QStringLiteral("已改选"));
        QCOMPARE(badgeOf(kTwo), QStringLiteral("不用"));
    }

    void aFailedSaveChangesNothing() {
        open();
        clickTile(kOne);
        const int chosen = c->book().entry(rowOf(kOne)).chosen;
        // A folder where the file would go: no file can replace it.
        QVERIFY(QDir().mkpath(c->choicesPath()));
        QTest::mouseClick(c->detailPanel()->pickButton(otherSample(kOne)), Qt::LeftButton);
        QCOMPARE(m_dialogs->alerts.size(), 1);
        QCOMPARE(m_dialogs->alerts.first().message, QStringLiteral("改选没有保存"));
        // The sample in use, the badge, the book's overrides and the restore button must all stay
        // as they were, so that the window never shows a decision the file does not hold.
        QCOMPARE(c->book().entry(rowOf(kOne)).chosen, chosen);
        QCOMPARE(badgeOf(kOne), QString());
        QVERIFY(c->book().choices().overrides.isEmpty());
        QVERIFY(!c->btnRestoreAuto->isEnabled());
    }

    void aDamagedChoicesFileIsLeftAlone() {
        // JSON that breaks off inside its list, so it cannot be parsed.
        const QByteArray damaged = "{\"version\": 1, \"overrides\": [";
        QVERIFY(writeFile(m_folder + QStringLiteral("/choices.json"), damaged));
        open();
        QCOMPARE(m_dialogs->alerts.size(), 1);
        QCOMPARE(m_dialogs->alerts.first().message, QStringLiteral("改选记录无法读取"));
        QVERIFY(!c->canDecide());
        clickTile(kOne);
        QVERIFY(!c->detailPanel()->pickButton(otherSample(kOne))->isEnabled());
        QVERIFY(!c->btnRejectAll->isEnabled());
        // A click on a disabled button does nothing, so the two handlers are called directly. The
        // controller has to refuse by itself, not rely on the buttons.
        c->pickSample(rowOf(kOne), otherSample(kOne));
        c->btnRejectAllClick(nullptr);
        // The bytes are compared, so even rewriting the file with an empty set of choices would
        // fail here.
        QCOMPARE(readFile(m_folder + QStringLiteral("/choices.json")), damaged);
        QCOMPARE(badgeOf(kOne), QString());
    }

    void filtersShowTheirCharacters_data() {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("afterDecisions");
        const auto row = [](const char* name, review::Filter f, const QString& shown, bool after) {
            QTest::newRow(name) << int(f) << shown << after;
        };
        row("all", review::Filter::All, QStringLiteral("一二三四五"), false);
        row("missing", review::Filter::Missing, QStringLiteral("五"), false);
        row("blank", review::Filter::Blank, QStringLiteral("三"), false);
        row("clipped", review::Filter::Clipped, QStringLiteral("四"), false);
        row("doubtful", review::Filter::Doubtful, QString(), false);
        row("overridden", review::Filter::Overridden, QString(), false);
        // The decisions are one pick for 一 and one rejection for 二. Both count as overridden, so
        // the filter shows both.
        row("overridden after two decisions", review::Filter::Overridden, QStringLiteral("一二"),
            true);
        row("all after decisions", review::Filter::All, QStringLiteral("一二三四五"), true);
    }
    void filtersShowTheirCharacters() {
        QFETCH(int, filter);
        QFETCH(QString, shown);
        QFETCH(bool, afterDecisions);
        open();
        if (afterDecisions) {
            clickTile(kOne);
            QTest::mouseClick(c->detailPanel()->pickButton(otherSample(kOne)), Qt::LeftButton);
            clickTile(kTwo);
            QTest::mouseClick(c->btnRejectAll, Qt::LeftButton);
        }
        chooseFilter(review::Filter(filter));
        QCOMPARE(shownCharacters().join(QString()), shown);
        const QString label = c->cmbFilter->currentText();
        // The count comes from the string's length, for example "一二" gives （2） and an empty string
        // （0）. This works because each of these characters takes one QChar; one outside the basic
        // plane would count as two.
        QCOMPARE(label, QStringLiteral("%1（%2）")
                            .arg(review::filterName(review::Filter(filter)))
                            .arg(shown.size()));
    }

    void aTileLeavesItsFilterWhenRestored() {
        open();
        clickTile(kOne);
        QTest::mouseClick(c->btnRejectAll, Qt::LeftButton);
        chooseFilter(review::Filter::Overridden);
        QCOMPARE(shownCharacters(), QStringList{charText(kOne)});
        QTest::mouseClick(c->btnRestoreAuto, Qt::LeftButton);
        // The filter is not chosen again: the decision alone has to take the tile out of the view.
        QCOMPARE(shownCharacters(), QStringList());
        // The panel stays on its character.
        QCOMPARE(c->shownRow(), rowOf(kOne));
    }

    void retakeTableHoldsWhatLacksAUsableSample() {
        open();
        clickTile(kOne);
        QTest::mouseClick(c->btnRejectAll, Qt::LeftButton);
        QSignalSpy handed(c.data(), &GlyphReviewWindowController::retakeTableWritten);
        QTest::mouseClick(c->btnRetakeSheet, Qt::LeftButton);
        QCOMPARE(handed.size(), 1);
        const QString table = m_folder + QStringLiteral("/补写.txt");
        QCOMPARE(handed.first().at(0).toString(), table);
        QCOMPARE(handed.first().at(1).toString(), QStringLiteral("t-7"));
        QCOMPARE(handed.first().at(2).toString(), QStringLiteral("楷书练习"));
        // 一 is there because it was rejected, 三 is blank twice, 四 has only a clipped and a blank
        // sample, and 五 has no images. 二 is left out, as one written sample is enough. The file is
        // plain UTF-8 with no separators.
        QCOMPARE(QString::fromUtf8(readFile(table)), QStringLiteral("一三四五"));
        QVERIFY(m_dialogs->alerts.isEmpty());
    }

    void noRetakeWhenEverythingIsUsable() {
        // Replaces the manifest from init() before the window opens. The blank repeat of 二 must
        // not ask for a retake, because its other repeat is written.
        writeCutFolder(m_folder, QStringLiteral("齐"),
                       {{kOne, Ink::Stroke}, {kTwo, Ink::Stroke}, {kTwo, Ink::Blank}});
        open();
        QSignalSpy handed(c.data(), &GlyphReviewWindowController::retakeTableWritten);
        QTest::mouseClick(c->btnRetakeSheet, Qt::LeftButton);
        QCOMPARE(handed.size(), 0);
        QCOMPARE(m_dialogs->alerts.size(), 1);
        QVERIFY(!QFileInfo::exists(m_folder + QStringLiteral("/补写.txt")));
    }

    void buildingRunsInTheBackgroundAndOpensTheSpecimen() {
        open();
        const QString fontPath = m_dir->filePath(QStringLiteral("楷书.otf"));
        // Starts at zero, so the builder stops in acquire() until the test lets it go. That holds
        // the build in the running state for as long as the checks need.
        QSemaphore release;
        // A failing check must not leave the builder waiting.
        const auto unblock = qScopeGuard([&release] { release.release(); });
        FontBuildRequest asked;
        // The builder runs on another thread, or its acquire() would freeze the window. What it
        // stores in asked is compared only after the finished signal has arrived.
        c->setFontBuilder([&](const FontBuildRequest& request, const FontBuildProgress& progress,
                              const std::atomic_bool*) -> Result<FontBuildProducts> {
            asked = request;
            progress({QStringLiteral("描摹"), 1, 4});
            release.acquire();
            return FontBuildProducts{request.fontPath, request.fontPath + u".pdf"_qs, {}};
        });
        // The spaces around the name must be gone both from the suggested file name and from the
        // request that reaches the builder.
        c->txtFamilyName->setText(QStringLiteral("  我的楷书 "));
        // The answer has to be ready before the click, since the save dialog is asked for and
        // answered within it.
        m_dialogs->setNextSaveFile(fontPath);
        QSignalSpy ended(c.data(), &GlyphReviewWindowController::fontBuildFinished);
        QTest::mouseClick(c->btnBuildFont, Qt::LeftButton);
        QCOMPARE(m_dialogs->saveRequests.size(), 1);
        QCOMPARE(m_dialogs->saveRequests.first().allowedFileTypes, QStringList{"otf"});
        QCOMPARE(m_dialogs->saveRequests.first().nameFieldStringValue,
                 QStringLiteral("我的楷书.otf"));
        // The window answers while the font is being built.
        QVERIFY(c->isBuilding());
        QVERIFY(!c->btnBuildFont->isEnabled());
        QVERIFY(c->btnCancelBuild->isVisible());
        // The builder reports step 1 of 4 from its own thread, so the value reaches the bar a
        // little later and has to be waited for.
        QTRY_COMPARE(c->buildProgress->value(), 1);
        clickTile(kTwo);
        release.release();
        QTRY_COMPARE(ended.size(), 1);
        QCOMPARE(ended.first().at(0).toBool(), true);
        QCOMPARE(asked.familyName, QStringLiteral("我的楷书"));
        QCOMPARE(asked.folders, QStringList{m_folder});
        QCOMPARE(asked.choicesPath, c->choicesPath());
        QCOMPARE(m_dialogs->openedUrls, QList<QUrl>{QUrl::fromLocalFile(fontPath + u".pdf"_qs)});
        QVERIFY(c->btnBuildFont->isEnabled());
        QVERIFY(!c->btnCancelBuild->isVisible());
        QVERIFY(m_dialogs->alerts.isEmpty());
    }

    // The font library's own builder, as the window runs it: the font and its specimen.
    void theFontIsBuiltAndItsSpecimenOpened() {
        open();
        const QString fontPath = m_dir->filePath(QStringLiteral("楷书.otf"));
        c->txtFamilyName->setText(QStringLiteral("Kaishu Review"));
        m_dialogs->setNextSaveFile(fontPath);
        QSignalSpy ended(c.data(), &GlyphReviewWindowController::fontBuildFinished);
        QTest::mouseClick(c->btnBuildFont, Qt::LeftButton);
        // A real build takes far longer than the five seconds QTRY_COMPARE waits by default, so it
        // gets two minutes.
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 120000);
        // The signal's second argument is the error text, printed when the build fails.
        QVERIFY2(ended.first().at(0).toBool(), qPrintable(ended.first().at(1).toString()));
        QVERIFY(QFileInfo(fontPath).size() > 0);
        QCOMPARE(m_dialogs->openedUrls.size(), 1);
        const QString specimen = m_dialogs->openedUrls.first().toLocalFile();
        QVERIFY(specimen.endsWith(u".pdf"_qs));
        QVERIFY(QFileInfo(specimen).size() > 0);
        QVERIFY(m_dialogs->alerts.isEmpty());
    }

    void buildingCanBeCancelled() {
        open();
        // This builder looks at the flag every 5 ms and has no other way to end, so a finished
        // signal proves that the cancel button set the flag.
        c->setFontBuilder([](const FontBuildRequest&, const FontBuildProgress&,
                             const std::atomic_bool* cancel) -> Result<FontBuildProducts> {
            while (!*cancel) QThread::msleep(5);
            return Failure{QStringLiteral("已取消")};
        });
        m_dialogs->setNextSaveFile(m_dir->filePath(QStringLiteral("a.otf")));
        QSignalSpy ended(c.data(), &GlyphReviewWindowController::fontBuildFinished);
        QTest::mouseClick(c->btnBuildFont, Qt::LeftButton);
        QVERIFY(c->isBuilding());
        QTest::mouseClick(c->btnCancelBuild, Qt::LeftButton);
        QTRY_COMPARE(ended.size(), 1);
        QCOMPARE(ended.first().at(0).toBool(), false);
        // The builder returns a Failure here as well, but after a cancel it must not be shown as
        // an error.
        QVERIFY(m_dialogs->alerts.isEmpty());
        QVERIFY(m_dialogs->openedUrls.isEmpty());
        QVERIFY(c->btnBuildFont->isEnabled());
    }

    void buildFailuresAreShown_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("asksForAFile");
        QTest::addColumn<QString>("alert");
        QTest::newRow("builder fails") << "楷" << true << "生成字体失败|fontmake 没有生成字体";
        // The two spaces count as no name, so the user is told before a file is asked for. The
        // answer queued below then stays unused.
        QTest::newRow("no family name") << "  " << false << "提示|请先填写字体名称。";
    }
    void buildFailuresAreShown() {
        QFETCH(QString, family);
        QFETCH(bool, asksForAFile);
        QFETCH(QString, alert);
        open();
        c->setFontBuilder([](const FontBuildRequest&, const FontBuildProgress&,
                             const std::atomic_bool*) -> Result<FontBuildProducts> {
            return Failure{QStringLiteral("fontmake 没有生成字体")};
        });
        c->txtFamilyName->setText(family);
        m_dialogs->setNextSaveFile(m_dir->filePath(QStringLiteral("a.otf")));
        QTest::mouseClick(c->btnBuildFont, Qt::LeftButton);
        QCOMPARE(m_dialogs->saveRequests.size(), asksForAFile ? 1 : 0);
        // A builder's failure reaches the window only after the click has returned, so the alert
        // is waited for.
        QTRY_COMPARE(alertTexts(), QStringList{alert});
        QTRY_VERIFY(!c->isBuilding());
        QVERIFY(m_dialogs->openedUrls.isEmpty());
    }

    void closingWhileBuildingStopsTheBuild() {
        open();
        std::atomic_bool stopped{false};
        c->setFontBuilder([&stopped](const FontBuildRequest&, const FontBuildProgress&,
                                     const std::atomic_bool* cancel) -> Result<FontBuildProducts> {
            while (!*cancel) QThread::msleep(5);
            stopped = true;
            return Failure{QStringLiteral("已取消")};
        });
        m_dialogs->setNextSaveFile(m_dir->filePath(QStringLiteral("a.otf")));
        QTest::mouseClick(c->btnBuildFont, Qt::LeftButton);
        QVERIFY(c->isBuilding());
        delete c->window();
        // Checked right after the delete, with no waiting: destroying the window has to set the
        // flag and also wait for the builder to return. Otherwise the builder could still write to
        // this local variable after the test has ended.
        QVERIFY(stopped);
        QVERIFY(m_dialogs->alerts.isEmpty());
    }

    void onlyTilesThatShowAreDecoded() {
        QList<CellPlan> many;
        // 600 different characters in a row, each with a single repeat, so the grid has 600 tiles
        // and far more than fit in the window.
        for (char32_t ch = 0x4E00; ch < 0x4E00 + 600; ++ch) many.append({ch, Ink::Stroke});
        writeCutFolder(m_folder, QStringLiteral("多"), many);
        c = GlyphReviewWindowController::openReview({m_folder});
        QVERIFY(c);
        // A fixed size before the window shows limits how many tiles are visible, which the bound
        // below depends on.
        c->window()->resize(700, 500);
        QVERIFY(QTest::qWaitForWindowExposed(c->window()));
        QCOMPARE(c->gridModel()->rowCount(), 600);
        QTRY_VERIFY(c->thumbnails()->decodedCount() > 0);
        QTRY_VERIFY(!c->gridModel()->index(0).data(Qt::DecorationRole).value<QPixmap>().isNull());
        // The bound is a fifth of the 600 tiles. It leaves room for different tile sizes and
        // styles but fails if the whole grid is decoded.
        QVERIFY2(c->thumbnails()->decodedCount() < 120,
                 qPrintable(QString::number(c->thumbnails()->decodedCount())));
    }

    void closingWhileRankingStopsIt() {
        // A sheet this large keeps the ranking busy, so it is still running when the window is
        // deleted.
        QList<CellPlan> many;
        for (char32_t ch = 0x4E00; ch < 0x4E00 + 600; ++ch) many.append({ch, Ink::Stroke});
        writeCutFolder(m_folder, QStringLiteral("多"), many);
        c = GlyphReviewWindowController::openReview({m_folder});
        QVERIFY(c);
        QVERIFY(c->isRanking());
        QSignalSpy ranked(c.data(), &GlyphReviewWindowController::rankingFinished);
        delete c->window();
        QVERIFY(!c);
        // A ranking that is stopped must not report itself as finished.
        QCOMPARE(ranked.size(), 0);
        QVERIFY(m_dialogs->alerts.isEmpty());
    }

    void outlinesAreDrawnWithYDown() {
        // The em box's corners, bottom left to top right in font units.
        font::Glyph square;
        font::Contour box;
        box.start = {0, font::kEmBottom};
        for (const font::Point p : {font::Point{1000, font::kEmBottom},
                                    font::Point{1000, font::kEmTop}, font::Point{0, font::kEmTop}})
            box.segments.append({font::Segment::Line, {}, {}, p});
        square.contours.append(box);
        font::Contour curve;
        curve.start = {100, 780};
        curve.segments.append({font::Segment::Curve, {200, 880}, {300, 880}, {400, 780}});
        square.contours.append(curve);
        const QPainterPath path = glyphPath(square);
        // Font units count upwards from the baseline and the painter counts downwards, so a height
        // y becomes kEmTop - y. The values below put kEmTop at 880: 780 becomes 100 and 880
        // becomes 0, while the bottom of the em box, at -120, becomes 1000.
        QCOMPARE(path.boundingRect(), QRectF(0, 0, 1000, 1000));
        QCOMPARE(QPointF(path.elementAt(0)), QPointF(0, 1000));
        QVERIFY(path.contains(QPointF(500, 999)));
        // The square's four sides and its close, then the curve a hundred units below the top.
        const int curveStart = 5;
        QVERIFY(path.elementAt(curveStart).isMoveTo());
        QCOMPARE(QPointF(path.elementAt(curveStart)), QPointF(100, 100));
        QVERIFY(path.elementAt(curveStart + 1).isCurveTo());
        QCOMPARE(QPointF(path.elementAt(curveStart + 1)), QPointF(200, 0));
        // A cubic curve takes three elements, two control points and then its end, so the end
        // point is at curveStart + 3.
        QCOMPARE(QPointF(path.elementAt(curveStart + 3)), QPointF(400, 100));
    }
};

SCRIBORA_GUI_TEST_MAIN(TestGlyphReviewWindow)
#include "tst_glyphreviewwindow.moc"
