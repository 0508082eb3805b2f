/*
 * Drives a review window: it reads cut folders and their saved choices, shows the characters in a
 * filtered grid, ranks the samples in the background and builds a font on request. The models are
 * made when the window loads, so the window has to exist before the folders are opened. A selected
 * tile is mapped back to a book row, which the detail panel and the decision buttons then share. A
 * decision changes the book first, then goes to the choices file, and is undone if writing fails.
 * The background runs hand back their results through shared outcomes that are read when they
 * finish.
 */
#include "GlyphReviewWindowController.h"

#include "BackgroundRun.h"
#include "Dialogs.h"
#include "GlyphGridModel.h"
#include "GlyphTileDelegate.h"
#include "MyAlert.h"
#include "RetakeTable.h"
#include "SampleDetailPanel.h"
#include "ThumbnailCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QUrl>

namespace {

constexpr QSize kTilePicture(72, 72);
// 4 MiB, or 64 full reads of 64 KiB: how far folderHead() looks into a manifest before it gives
// up.
constexpr qint64 kMaxHeadBytes = 4 << 20;

const QString kErrorTitle = QStringLiteral("错误");
const QString kNoticeTitle = QStringLiteral("提示");

// The template a cut folder holds, from the start of its manifest; empty when unknown.
manifest::Head folderHead(const QString& folder) {
    QFile file(folder + QStringLiteral("/manifest.json"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray start;
    // The head may be cut off at the end of a chunk, so each round tries again on everything read
    // so far. The end of the file, a read error or the size limit ends the search with an empty
    // head.
    while (start.size() < kMaxHeadBytes) {
        const QByteArray more = file.read(64 * 1024);
        if (more.isEmpty()) break;
        start.append(more);
        if (const std::optional<manifest::Head> head = manifest::readHead(start)) return *head;
    }
    return {};
}

// Puts underscores in place of control characters and those Windows forbids in file names: "A/B:C"
// becomes "A_B_C". The fallback serves a name that is empty after trimming; one made up of
// forbidden characters turns into underscores instead.
QString fileStem(const QString& name, const QString& fallback) {
    QString stem = name.trimmed();
    for (QChar& c : stem)
        if (QStringView(u"/\\:*?\"<>|").contains(c) || c.unicode() < 0x20) c = u'_';
    return stem.isEmpty() ? fallback : stem;
}

// The code point is padded to four hexadecimal digits, so A reads A（U+0041）; one above U+FFFF
// shows five or six.
QString characterLabel(char32_t c) {
    return QStringLiteral("%1（U+%2）")
        .arg(GlyphGridModel::characterText(c),
             QStringLiteral("%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper());
}

}  // namespace

GlyphReviewWindowController::GlyphReviewWindowController(QStringList folders)
    : WindowController(QStringLiteral("GlyphReviewWindowController")),
      m_folders(std::move(folders)),
      m_builder(&buildDraftFont) {
    // Made absolute so that the paths derived from them later do not depend on the working
    // directory.
    for (QString& folder : m_folders) folder = QFileInfo(folder).absoluteFilePath();
}

// The runs go first: they end before the models they report to.
GlyphReviewWindowController::~GlyphReviewWindowController() {
    // Left to Qt's own child deletion, the runs would go only after this object's members are
    // gone. A run that has already been deleted leaves its QPointer null, and deleting null does
    // nothing.
    delete m_building;
    delete m_ranking;
}

GlyphReviewWindowController* GlyphReviewWindowController::openReview(const QStringList& folders) {
    auto* controller = new GlyphReviewWindowController(folders);
    QWidget* window = controller->window();
    // Without a window nothing else would delete the controller, so it is deleted by hand here;
    // further down, deleting the window is enough.
    if (!window) {
        delete controller;
        return nullptr;
    }
    if (!controller->openFolders()) {
        delete window;  // takes its controller along
        return nullptr;
    }
    controller->showWindow(nullptr);
    return controller;
}

const review::ReviewBook& GlyphReviewWindowController::book() const {
    // Needs the grid model, which is null until windowDidLoad() has made it.
    return m_grid->book();
}

void GlyphReviewWindowController::windowDidLoad() {
    WindowController::windowDidLoad();
    bindControls();
    // Everything below uses the controls without checking them for null, so a faulty layout stops
    // here.
    if (hasControlFaults()) return;

    m_thumbnails = new ThumbnailCache(kTilePicture, this);
    m_grid = new GlyphGridModel(m_thumbnails, this);
    m_filter = new GlyphFilterModel(m_grid, this);
    m_tiles = new GlyphTileDelegate(kTilePicture, this);

    // Thousands of tiles of one size: the view lays them out without asking each, and paints
    // (and so decodes) only what shows.
    gridView->setViewMode(QListView::IconMode);
    gridView->setMovement(QListView::Static);
    gridView->setResizeMode(QListView::Adjust);
    gridView->setUniformItemSizes(true);
    gridView->setSelectionMode(QAbstractItemView::SingleSelection);
    gridView->setSpacing(2);
    gridView->setItemDelegate(m_tiles);
    gridView->setModel(m_filter);
    // setModel() gives the view a new selection model, so this connection has to follow it.
    // Setting another model later would lose the connection.
    connect(gridView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { currentTileChanged(current); });

    m_detail = new SampleDetailPanel();
    detailScroll->setWidget(m_detail);
    connect(m_detail, &SampleDetailPanel::pickRequested, this,
            &GlyphReviewWindowController::pickSample);

    // Filled before the signal is connected: the first item added becomes current, which would
    // otherwise call filterChosen() already. The filter's number travels as item data, because the
    // text changes with the counts.
    for (review::Filter f : review::kFilters) cmbFilter->addItem(review::filterName(f), int(f));
    connect(cmbFilter, &QComboBox::currentIndexChanged, this, [this] { filterChosen(); });
    connect(m_grid, &GlyphGridModel::marksChanged, this,
            &GlyphReviewWindowController::updateFilterCounts);

    wireButton(btnRejectAll, &GlyphReviewWindowController::btnRejectAllClick);
    wireButton(btnRestoreAuto, &GlyphReviewWindowController::btnRestoreAutoClick);
    wireButton(btnBuildFont, &GlyphReviewWindowController::btnBuildFontClick);
    wireButton(btnCancelBuild, &GlyphReviewWindowController::btnCancelBuildClick);
    wireButton(btnRetakeSheet, &GlyphReviewWindowController::btnRetakeSheetClick);
    // No character is shown yet, so this disables both decision buttons.
    updateDecisionButtons();
}

// Has to run before the controls are wired, as the connections take these pointers as they stand.
void GlyphReviewWindowController::bindControls() {
    cmbFilter = checkedControl<QComboBox>("cmbFilter");
    gridView = checkedControl<QListView>("gridView");
    lblDetailTitle = checkedControl<QLabel>("lblDetailTitle");
    detailScroll = checkedControl<QScrollArea>("detailScroll");
    btnRejectAll = checkedControl<QPushButton>("btnRejectAll");
    btnRestoreAuto = checkedControl<QPushButton>("btnRestoreAuto");
    txtFamilyName = checkedControl<QLineEdit>("txtFamilyName");
    btnBuildFont = checkedControl<QPushButton>("btnBuildFont");
    btnCancelBuild = checkedControl<QPushButton>("btnCancelBuild");
    buildProgress = checkedControl<QProgressBar>("buildProgress");
    btnRetakeSheet = checkedControl<QPushButton>("btnRetakeSheet");
    lblStatus = checkedControl<QLabel>("lblStatus");
    rankProgress = checkedControl<QProgressBar>("rankProgress");
}

// clicked() does not say which button sent it, so the lambda passes the button on as the action's
// sender.
void GlyphReviewWindowController::wireButton(
    QPushButton* button, void (GlyphReviewWindowController::*action)(QObject*)) {
    connect(button, &QPushButton::clicked, this,
            [this, button, action] { (this->*action)(button); });
}

void GlyphReviewWindowController::setStatus(const QString& text) {
    lblStatus->setText(text);
    lblStatus->setToolTip(text);
}

// ---- opening and ranking

bool GlyphReviewWindowController::openFolders() {
    // The code below takes the first folder without asking again, so an empty list has to end
    // here.
    if (!window() || m_folders.isEmpty()) return false;
    Result<font::Writing> writing = font::readCutFolders(m_folders);
    if (!writing.ok()) {
        MyAlert::alert(QStringLiteral("无法打开切字文件夹"), writing.error());
        return false;
    }
    // The first folder alone decides where the choices are kept, which template is named and where
    // the retake table goes, so the order of the folders matters.
    m_choicesPath = font::defaultChoicesPath(m_folders.constFirst());
    Result<font::Choices> choices = font::readChoices(m_choicesPath);
    // When this is false the book starts from empty choices, and saving those would wipe out the
    // file on disk. The decision handlers and buttons therefore check the flag.
    m_choicesWritable = choices.ok();
    if (!choices.ok())
        MyAlert::alert(QStringLiteral("改选记录无法读取"),
                       QStringLiteral("%1\n\n这次的改选不会保存，以免覆盖它；请先修复或移走 %2。")
                           .arg(choices.error(), QDir::toNativeSeparators(m_choicesPath)));
    m_head = folderHead(m_folders.constFirst());
    // A name already in the field is kept.
    if (txtFamilyName->text().isEmpty()) txtFamilyName->setText(m_head.title);
    window()->setWindowTitle(m_head.title.isEmpty()
                                 ? QStringLiteral("字形审校")
                                 : QStringLiteral("字形审校 — %1").arg(m_head.title));

    // Setting the book emits marksChanged(), which puts the first counts into the filter box. It
    // has to come before the ranking starts, whose status text gives the book's size.
    m_grid->setBook(
        review::ReviewBook(std::move(writing).value(), choices.ok() ? *choices : font::Choices{}));
    startRanking();
    return true;
}

bool GlyphReviewWindowController::isRanking() const {
    return m_ranking && m_ranking->isRunning();
}

void GlyphReviewWindowController::startRanking() {
    // The chooser ranks without the designer's choices: its own pick is what 恢复自动 returns
    // to, and the decisions stay the book's.
    auto outcome =
        std::make_shared<Result<font::DraftGlyphsResult>>(Failure{QStringLiteral("排序没有完成")});
    // The outcome begins as a failure, so a run that ends without writing a result is not taken
    // for a success. The worker's lambda and this object share it, so neither has to outlive the
    // other.
    m_rankingOutcome = outcome;
    // The worker gets its own copy of the list and does not reach into this object for it.
    const QStringList folders = m_folders;
    auto* run = new BackgroundRun(
        [folders, outcome](BackgroundRun& self) {
            font::DraftOptions options;
            options.trace = false;
            options.cancel = self.cancelFlag();
            options.progress = [&self](const font::Progress& p) {
                self.report(p.stage, p.done, p.total);
            };
            *outcome = font::draftGlyphs(folders, options);
        },
        this);
    m_ranking = run;
    connect(run, &BackgroundRun::progress, this, [this](const QString& stage, int done, int total) {
        // A range of 0 to 0 would turn the bar into a busy indicator, so a total of 0 gives 0 to
        // 1.
        rankProgress->setRange(0, qMax(total, 1));
        rankProgress->setValue(done);
        setStatus(QStringLiteral("共 %1 字，正在排序：%2 %3/%4")
                      .arg(book().size())
                      .arg(stage)
                      .arg(done)
                      .arg(total));
    });
    connect(run, &BackgroundRun::finished, this, &GlyphReviewWindowController::rankingEnded);
    // Here the busy indicator is wanted: no total is known until the first progress report.
    rankProgress->setRange(0, 0);
    rankProgress->show();
    setStatus(QStringLiteral("共 %1 字，正在排序…").arg(book().size()));
    run->start();
}

void GlyphReviewWindowController::rankingEnded() {
    rankProgress->hide();
    // This copy keeps the result alive when the member is reset below.
    const std::shared_ptr<Result<font::DraftGlyphsResult>> outcome = m_rankingOutcome;
    // The run is still emitting finished(), so it must not be deleted on the spot.
    if (m_ranking) m_ranking->deleteLater();
    // Cleared before the draft is applied: marksChanged() then reaches updateFilterCounts(), which
    // leaves the status line alone while isRanking() holds. Listeners to rankingFinished() also
    // find the ranking over.
    m_ranking.clear();
    m_rankingOutcome.reset();
    if (!outcome || !outcome->ok()) {
        const QString reason = outcome ? outcome->error() : QString();
        setStatus(QStringLiteral("排序失败：%1").arg(reason));
        Q_EMIT rankingFinished(false);
        MyAlert::alert(QStringLiteral("排序失败"), reason);
        return;
    }
    // The result is moved out of the outcome and kept const, because the detail panel is handed
    // the same pointer.
    m_draft = std::make_shared<const font::DraftGlyphsResult>(std::move(**outcome));
    m_grid->applyDraft(*m_draft);
    const review::ReviewBook& b = book();
    setStatus(summary());
    // The panel shows the ranking now, and the outlines it can trace.
    if (m_shownRow >= 0) m_detail->showRow(b, m_shownRow, m_draft, m_choicesWritable);
    // The title carries a suffix while the book is unranked, so it is written again here.
    updateDetailTitle();
    Q_EMIT rankingFinished(true);
}

// ---- the grid and its filters

QString GlyphReviewWindowController::summary() const {
    // The numbers come from the book and not from the filter model, so the filter in force does
    // not change them.
    const review::ReviewBook& b = book();
    return QStringLiteral("共 %1 字：缺字 %2，空白 %3，出框 %4，存疑 %5，已改选 %6")
        .arg(b.size())
        .arg(b.count(review::Filter::Missing))
        .arg(b.count(review::Filter::Blank))
        .arg(b.count(review::Filter::Clipped))
        .arg(b.count(review::Filter::Doubtful))
        .arg(b.count(review::Filter::Overridden));
}

void GlyphReviewWindowController::updateFilterCounts() {
    const review::ReviewBook& b = book();
    for (int i = 0; i < cmbFilter->count(); ++i) {
        const auto f = review::Filter(cmbFilter->itemData(i).toInt());
        cmbFilter->setItemText(
            i, QStringLiteral("%1（%2）").arg(review::filterName(f)).arg(b.count(f)));
    }
    // A running ranking or build reports in the status line itself. A decision made during a build
    // thus updates the numbers in the filter box but leaves the build's message standing.
    if (b.isRanked() && !isRanking() && !isBuilding()) setStatus(summary());
}

void GlyphReviewWindowController::filterChosen() {
    const QVariant data = cmbFilter->currentData();
    // With no current item the data is invalid, which counts as All.
    m_filter->setFilter(data.isValid() ? review::Filter(data.toInt()) : review::Filter::All);
}

void GlyphReviewWindowController::currentTileChanged(const QModelIndex& current) {
    // The view's rows are the filter's: the third tile shown may be row 40 of the book.
    const QModelIndex source = m_filter->mapToSource(current);
    // A tile that leaves the filter keeps its character in the panel.
    if (source.isValid()) showRow(source.row());
}

void GlyphReviewWindowController::showRow(int row) {
    if (row < 0 || row >= book().size()) return;
    // This is a row of the book, so it stays right when the filter changes. It is set before the
    // two updates below, which read it.
    m_shownRow = row;
    m_detail->showRow(book(), row, m_draft, m_choicesWritable);
    updateDetailTitle();
    updateDecisionButtons();
}

void GlyphReviewWindowController::updateDetailTitle() {
    if (m_shownRow < 0) return;
    const review::Entry& e = book().entry(m_shownRow);
    // A character with three samples reads 永（U+6C38）：3 遍, followed by its badge if it has one.
    QString title = QStringLiteral("%1：%2 遍")
                        .arg(characterLabel(e.character))
                        .arg(book().samples(m_shownRow).size());
    const QString badge = review::badgeText(e.marks);
    if (!badge.isEmpty()) title += QStringLiteral("，") + badge;
    if (!book().isRanked()) title += QStringLiteral("（排序中）");
    lblDetailTitle->setText(title);
}

void GlyphReviewWindowController::updateDecisionButtons() {
    // The marks are read only for a row inside the book; with none shown they count as 0.
    const bool shown = m_shownRow >= 0 && m_shownRow < book().size();
    const int marks = shown ? book().entry(m_shownRow).marks : 0;
    // Rejecting needs at least one sample and a character not yet rejected; restoring needs one
    // that is overridden. As shown comes first, samples() is not called for a row outside the
    // book.
    btnRejectAll->setEnabled(shown && m_choicesWritable && !(marks & review::Rejected) &&
                             !book().samples(m_shownRow).isEmpty());
    btnRestoreAuto->setEnabled(shown && m_choicesWritable && (marks & review::Overridden));
}

// ---- decisions

std::optional<font::Override> GlyphReviewWindowController::decisionOf(int row) const {
    // Decisions are stored by character, not by row. An empty result means that there was none,
    // and putBack() receives it as such.
    const auto& overrides = book().choices().overrides;
    const auto it = overrides.constFind(book().entry(row).character);
    if (it == overrides.constEnd()) return std::nullopt;
    return *it;
}

void GlyphReviewWindowController::pickSample(int row, int sample) {
    if (!m_choicesWritable || row < 0 || row >= book().size()) return;
    // Read before the model changes the book, since the old decision cannot be looked up
    // afterwards.
    const std::optional<font::Override> previous = decisionOf(row);
    if (m_grid->pick(row, sample)) saveDecision(row, previous);
}

void GlyphReviewWindowController::btnRejectAllClick(QObject*) {
    if (!m_choicesWritable || m_shownRow < 0) return;
    const std::optional<font::Override> previous = decisionOf(m_shownRow);
    // Only a change the book accepted is written to disk.
    if (m_grid->rejectAll(m_shownRow)) saveDecision(m_shownRow, previous);
}

void GlyphReviewWindowController::btnRestoreAutoClick(QObject*) {
    if (!m_choicesWritable || m_shownRow < 0) return;
    const std::optional<font::Override> previous = decisionOf(m_shownRow);
    if (m_grid->restoreAutomatic(m_shownRow)) saveDecision(m_shownRow, previous);
}

void GlyphReviewWindowController::saveDecision(int row,
                                               const std::optional<font::Override>& previous) {
    // The whole set of choices is written after each decision, not just this character's.
    const Result<void> saved = font::writeChoices(m_choicesPath, book().choices());
    // Undone before the panel is refreshed, so that panel, title and buttons show what the book
    // holds again and not the decision that was lost.
    if (!saved.ok()) m_grid->putBack(row, previous);
    // pickSample() may name a row other than the one shown, and the panel then has nothing to
    // update.
    if (row == m_shownRow) {
        m_detail->refresh(book(), m_choicesWritable);
        updateDetailTitle();
        updateDecisionButtons();
    }
    if (!saved.ok()) {
        MyAlert::alert(QStringLiteral("改选没有保存"), saved.error());
        return;
    }
    Q_EMIT choicesSaved();
}

// ---- the font

bool GlyphReviewWindowController::isBuilding() const {
    return m_building && m_building->isRunning();
}

void GlyphReviewWindowController::btnBuildFontClick(QObject*) {
    // m_building keeps track of one run, so a second build cannot start beside it.
    if (isBuilding()) return;
    const QString family = txtFamilyName->text().trimmed();
    if (family.isEmpty()) {
        MyAlert::alert(kNoticeTitle, QStringLiteral("请先填写字体名称。"));
        return;
    }
    SavePanelOptions options;
    options.allowedFileTypes = {QStringLiteral("otf")};
    options.allowsOtherFileTypes = false;
    // Only the suggested file name is cleaned: the family "A/B" suggests A_B.otf, while the
    // request below keeps the name as typed, without outer spaces.
    options.nameFieldStringValue = fileStem(family, QStringLiteral("字体")) + u".otf"_qs;
    const PanelResult target = Dialogs::runSavePanel(options);
    if (target.response != ModalResponseOK || target.path.isEmpty()) return;

    // The request holds copies, so editing the name during a build does not reach it. The choices
    // go along as a file path and not as the book, which is why decisions are saved at once.
    const FontBuildRequest request{m_folders, family, target.path, m_choicesPath};
    auto outcome =
        std::make_shared<Result<FontBuildProducts>>(Failure{QStringLiteral("生成没有完成")});
    // The builder is captured by value, so setFontBuilder() during a run affects the next build
    // only.
    auto* run = new BackgroundRun(
        [builder = m_builder, request, outcome](BackgroundRun& self) {
            *outcome = builder(
                request,
                [&self](const font::Progress& p) { self.report(p.stage, p.done, p.total); },
                self.cancelFlag());
        },
        this);
    m_building = run;
    connect(run, &BackgroundRun::progress, this, [this](const QString& stage, int done, int total) {
        buildProgress->setRange(0, qMax(total, 1));
        buildProgress->setValue(done);
        buildProgress->setFormat(QStringLiteral("%1 %p%").arg(stage));
    });
    connect(run, &BackgroundRun::finished, this, [this, run, outcome] {
        // Read while the run still exists for certain; after this it is handed to deleteLater().
        const bool cancelled = run->isCancelled();
        run->deleteLater();
        // Cleared before buildEnded(), so that listeners to fontBuildFinished() find isBuilding()
        // false and may start another build.
        m_building.clear();
        buildEnded(*outcome, cancelled);
    });
    btnBuildFont->setEnabled(false);
    btnCancelBuild->show();
    buildProgress->setRange(0, 0);
    buildProgress->setFormat(QStringLiteral("生成字体 %p%"));
    buildProgress->show();
    setStatus(QStringLiteral("正在生成字体 %1…").arg(QDir::toNativeSeparators(target.path)));
    // Started last, with the signals connected and the controls set, so that even a very short run
    // is reported and cleaned up in full.
    run->start();
}

void GlyphReviewWindowController::btnCancelBuildClick(QObject*) {
    if (!isBuilding()) return;
    // This only asks the run to stop. The build button and the progress bar come back in
    // buildEnded(), once the run has really ended.
    m_building->cancel();
    btnCancelBuild->setEnabled(false);
    setStatus(QStringLiteral("正在取消生成…"));
}

void GlyphReviewWindowController::buildEnded(const Result<FontBuildProducts>& outcome,
                                             bool cancelled) {
    // The controls are reset for every outcome before any signal or alert. The cancel button is
    // enabled again because btnCancelBuildClick() may have disabled it.
    btnBuildFont->setEnabled(true);
    btnCancelBuild->hide();
    btnCancelBuild->setEnabled(true);
    buildProgress->hide();
    // Asked before the outcome is looked at: a cancelled run may also carry a failure, which would
    // raise an alert for something the user wanted.
    if (cancelled) {
        setStatus(QStringLiteral("已取消生成字体。"));
        Q_EMIT fontBuildFinished(false, QStringLiteral("已取消"));
        return;
    }
    if (!outcome.ok()) {
        setStatus(QStringLiteral("生成字体失败。"));
        Q_EMIT fontBuildFinished(false, outcome.error());
        MyAlert::alert(QStringLiteral("生成字体失败"), outcome.error());
        return;
    }
    const FontBuildProducts& made = *outcome;
    setStatus(QStringLiteral("字体已生成：%1").arg(QDir::toNativeSeparators(made.fontPath)));
    Q_EMIT fontBuildFinished(true, made.fontPath);
    // The build already counts as a success here, and its signal has gone out. A specimen that is
    // absent or does not open leads to a notice only, and an empty path skips openUrl().
    if (made.specimenPath.isEmpty() || !Dialogs::openUrl(QUrl::fromLocalFile(made.specimenPath)))
        MyAlert::alert(kNoticeTitle, QStringLiteral("字体已生成：%1\n样张没能打开：%2")
                                         .arg(QDir::toNativeSeparators(made.fontPath),
                                              QDir::toNativeSeparators(made.specimenPath)));
}

// ---- the retake sheet

void GlyphReviewWindowController::btnRetakeSheetClick(QObject*) {
    // Only a ranking still under way stops this. After a failed one the table is made from the
    // book as it stands.
    if (isRanking()) {
        MyAlert::alert(kNoticeTitle, QStringLiteral("排序还没有完成，请稍后再生成补写底板。"));
        return;
    }
    const QList<char32_t> characters = book().retakeCharacters();
    if (characters.isEmpty()) {
        MyAlert::alert(kNoticeTitle, QStringLiteral("每个字都有可用的一遍，不需要补写。"));
        return;
    }
    // The name is fixed, so a later table for the same folders goes to the same path.
    const QString path = m_folders.constFirst() + QStringLiteral("/补写.txt");
    const Result<void> written = font::saveRetakeTable(path, characters);
    if (!written.ok()) {
        MyAlert::alert(kErrorTitle, written.error());
        return;
    }
    setStatus(QStringLiteral("补写字表已写入 %1（%2 字），正在交给底板生成器…")
                  .arg(QDir::toNativeSeparators(path))
                  .arg(characters.size()));
    // Emitted after the table is written, so a receiver can read the file at once.
    Q_EMIT retakeTableWritten(path, m_head.uid, m_head.title);
}
