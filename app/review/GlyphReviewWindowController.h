#pragma once

#include "BackgroundRun.h"
#include "FontBuilder.h"
#include "ReviewBook.h"
#include "SampleDetailPanel.h"
#include "WindowController.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>

#include <memory>
#include <optional>

class GlyphFilterModel;
class GlyphGridModel;
class GlyphTileDelegate;
class ThumbnailCache;

// 字形审校: every character of one or more cut folders with the sample the font will use. The
// grid shows at once from the folders' manifests; the chooser ranks every sample behind it and
// the grid follows when it is done. A click on a character lists all its samples beside their
// outlines; the designer's pick, or 全部不用, goes into the choices file at once. 生成字体
// builds the font in the background; 补写底板 writes the characters still lacking a usable
// sample as a table and hands it on (retakeTableWritten) for a template to write them on.
class GlyphReviewWindowController : public WindowController {
    Q_OBJECT
public:
    explicit GlyphReviewWindowController(QStringList folders);
    ~GlyphReviewWindowController() override;

    // Opens the folders in a window of their own and shows it; nullptr, after an alert, when
    // they cannot be read.
    static GlyphReviewWindowController* openReview(const QStringList& folders);

    // Reads the folders and the choices file and fills the grid; the ranking starts behind
    // it. False, after an alert, when the folders cannot be read.
    bool openFolders();

    // What 生成字体 runs (the font library's builder unless replaced).
    void setFontBuilder(FontBuilder builder) { m_builder = std::move(builder); }

    const QStringList& folders() const { return m_folders; }
    QString choicesPath() const { return m_choicesPath; }
    // Whether decisions can be saved: false while the choices file on disk cannot be read, so
    // that it is never overwritten.
    bool canDecide() const { return m_choicesWritable; }
    const review::ReviewBook& book() const;
    GlyphGridModel* gridModel() const { return m_grid; }
    GlyphFilterModel* filterModel() const { return m_filter; }
    SampleDetailPanel* detailPanel() const { return m_detail; }
    ThumbnailCache* thumbnails() const { return m_thumbnails; }
    bool isRanking() const;
    bool isBuilding() const;

    // Controls of the window; the layout owns them.
    QPointer<QComboBox> cmbFilter;
    QPointer<QListView> gridView;
    QPointer<QLabel> lblDetailTitle;
    QPointer<QScrollArea> detailScroll;
    QPointer<QPushButton> btnRejectAll;
    QPointer<QPushButton> btnRestoreAuto;
    QPointer<QLineEdit> txtFamilyName;
    QPointer<QPushButton> btnBuildFont;
    QPointer<QPushButton> btnCancelBuild;
    QPointer<QProgressBar> buildProgress;
    QPointer<QPushButton> btnRetakeSheet;
    QPointer<QLabel> lblStatus;
    QPointer<QProgressBar> rankProgress;

    // The character shown in the detail panel (a row of the book), -1 when none.
    int shownRow() const { return m_shownRow; }
    void showRow(int row);
    void pickSample(int row, int sample);
    void btnRejectAllClick(QObject* sender);
    void btnRestoreAutoClick(QObject* sender);
    void btnBuildFontClick(QObject* sender);
    void btnCancelBuildClick(QObject* sender);
    void btnRetakeSheetClick(QObject* sender);

Q_SIGNALS:
    // The chooser's ranking arrived (ok), or failed.
    void rankingFinished(bool ok);
    // A decision was saved in the choices file.
    void choicesSaved();
    // 补写底板: the table of characters to write again, with the template the folders were cut
    // from (its uid and title, from the first folder's manifest; empty when unknown).
    void retakeTableWritten(const QString& tablePath, const QString& templateUid,
                            const QString& templateTitle);
    // 生成字体 ended: the font's path, or the reason (cancelled: the reason too).
    void fontBuildFinished(bool ok, const QString& fontPathOrReason);

protected:
    void windowDidLoad() override;

private:
    void bindControls();
    void wireButton(QPushButton* button, void (GlyphReviewWindowController::*action)(QObject*));
    void startRanking();
    void rankingEnded();
    void updateFilterCounts();
    // The counts, in the status line once nothing runs there.
    QString summary() const;
    void filterChosen();
    void currentTileChanged(const QModelIndex& current);
    void updateDecisionButtons();
    void updateDetailTitle();
    // Saves the choices after a decision on row; puts the old decision back when it fails.
    void saveDecision(int row, const std::optional<font::Override>& previous);
    std::optional<font::Override> decisionOf(int row) const;
    void buildEnded(const Result<FontBuildProducts>& outcome, bool cancelled);
    void setStatus(const QString& text);

    QStringList m_folders;
    QString m_choicesPath;
    bool m_choicesWritable = true;
    manifest::Head m_head;
    FontBuilder m_builder;
    ThumbnailCache* m_thumbnails = nullptr;
    GlyphGridModel* m_grid = nullptr;
    GlyphFilterModel* m_filter = nullptr;
    GlyphTileDelegate* m_tiles = nullptr;
    QPointer<SampleDetailPanel> m_detail;
    int m_shownRow = -1;
    std::shared_ptr<const font::DraftGlyphsResult> m_draft;
    QPointer<BackgroundRun> m_ranking;
    std::shared_ptr<Result<font::DraftGlyphsResult>> m_rankingOutcome;
    QPointer<BackgroundRun> m_building;
};
