/*
 * Drives a window that converts single text files and compares two character tables. The three
 * tool buttons share one path that reads, converts, announces and saves, and they leave the
 * comparison results untouched. A comparison reads both files first, then fills six optional
 * lists, with the tab labels and views that show them, and last records the two paths; saving
 * takes its data from those lists and paths, not from the file fields. windowDidLoad must have
 * found the controls and recorded the laid-out tab labels before the handlers run, because
 * clearing the results puts those labels back.
 */
#include "TextManagerWindowController.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QTabWidget>
#include <functional>

#include "CharTableComparison.h"
#include "Dialogs.h"
#include "Messages.h"
#include "MyAlert.h"
#include "ResultFiles.h"
#include "SingleFileTools.h"
#include "TxtFileReaderWriter.h"
#include "UnicodeCharacterConverter.h"

namespace Messages = CharTable::Messages;

namespace {

// Name of the dynamic property that ties an open button to its file field: windowDidLoad writes it
// and btnOpenFileClick reads it back, so both must use this one key.
const char kTagProperty[] = "tag";

// Climbs the parent chain instead of taking the direct parent, because QTabWidget keeps its pages
// inside an inner stacked widget. A null page, or one with no tab widget above it, gives null,
// which the callers test for.
QTabWidget* tabWidgetOf(const QWidget* page) {
    for (QWidget* w = page ? page->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) return tabs;
    }
    return nullptr;
}

// A tab's text treats "&" as the mark of a shortcut key, so the label's "&" is doubled to show.
void setTabLabel(QWidget* page, const QString& label) {
    if (QTabWidget* tabs = tabWidgetOf(page)) {
        QString shown = label;
        // replace() works in place, hence the copy: the label "A&B" is stored as "A&&B" and drawn
        // as "A&B". tabLabel() undoes the doubling when it reads the text back.
        tabs->setTabText(tabs->indexOf(page), shown.replace(u'&', QStringLiteral("&&")));
    }
}

// A wait cursor while the window works; it goes before any alert shows.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { release(); }
    // May be called more than once. Qt keeps override cursors on a stack, so the flag makes sure
    // this object pops only the one it pushed, even when the destructor runs after an early
    // release.
    void release() {
        if (m_active) QGuiApplication::restoreOverrideCursor();
        m_active = false;
    }

private:
    bool m_active = true;
};

// What a single-file tool made, and a line the notice adds about it (may be empty).
struct ToolOutput {
    QString text;
    // Goes under the notice on a line of its own; when empty, the notice is shown alone, without a
    // trailing line break.
    QString remark;
};

// Runs one single-file tool: pick the input, read it, convert it, announce, pick the output
// (offered beside the input under a name of its own, so the input is not replaced by a slip)
// and save.
void runSingleFileTool(CharTable::Tool tool,
                       const std::function<ToolOutput(const QString&)>& conversion,
                       const QString& notice) {
    OpenPanelOptions openOptions;
    openOptions.allowsMultipleSelection = false;
    openOptions.allowedFileTypes = {QStringLiteral("txt")};
    const PanelResult input = Dialogs::runOpenPanel(openOptions);
    // A confirmed panel with an empty path is treated like a cancelled one: the tool ends
    // silently, before any cursor change or reading.
    if (input.response != ModalResponseOK || input.path.isEmpty()) return;

    BusyCursor busy;
    const Result<QString> read = TxtFileReaderWriter::readFile(input.path);
    if (!read.ok()) {
        busy.release();
        MyAlert::alert(Messages::readFailedTitle(), Messages::readFailed(read.error()));
        return;
    }
    // The result may be dereferenced only because the failed read has returned above. The
    // conversion runs while the wait cursor is still up.
    const ToolOutput output = conversion(*read);
    busy.release();
    MyAlert::alert(Messages::noticeTitle(),
                   output.remark.isEmpty() ? notice : notice + u'\n' + output.remark);

    SavePanelOptions saveOptions;
    saveOptions.allowedFileTypes = {QStringLiteral("txt")};
    saveOptions.allowsOtherFileTypes = false;
    // The proposal is built from the input path and the tool, so the three tools can each suggest
    // a name of their own for the same input.
    saveOptions.nameFieldStringValue = CharTable::proposedOutputPath(input.path, tool);
    saveOptions.extensionHidden = false;
    const PanelResult target = Dialogs::runSavePanel(saveOptions);
    // Cancelling here drops the converted text; nothing has been written up to this point.
    if (target.response != ModalResponseOK || target.path.isEmpty()) return;

    // The returned string carries the outcome: isFailure() decides whether it reports an error,
    // and the same string then supplies the detail for the alert.
    const QString saved = TxtFileReaderWriter::saveStringToFile(target.path, output.text);
    if (TxtFileReaderWriter::isFailure(saved))
        MyAlert::alert(Messages::saveFailedTitle(), Messages::saveFailed(saved));
    else
        MyAlert::alert(Messages::savedTitle(), target.path);
}

}  // namespace

TextManagerWindowController::TextManagerWindowController()
    : WindowController(QStringLiteral("TextManagerWindowController")) {}

// Gives the label as the user sees it, with "&&" turned back into "&", so it can be handed to
// setTabLabel() again without the marks doubling each time. A page outside a tab widget gives an
// empty string.
QString TextManagerWindowController::tabLabel(const QWidget* tabPage) {
    const QTabWidget* tabs = tabWidgetOf(tabPage);
    return tabs ? tabs->tabText(tabs->indexOf(tabPage))
                      .replace(QStringLiteral("&&"), QStringLiteral("&"))
                : QString();
}

void TextManagerWindowController::windowDidLoad() {
    WindowController::windowDidLoad();
    btnCharacter2Unicode = checkedControl<QPushButton>("btnCharacter2Unicode");
    btnUnicode2Character = checkedControl<QPushButton>("btnUnicode2Character");
    btnFontTableRemoveRepeater = checkedControl<QPushButton>("btnFontTableRemoveRepeater");
    btnOpenFile1 = checkedControl<QPushButton>("btnOpenFile1");
    btnOpenFile2 = checkedControl<QPushButton>("btnOpenFile2");
    btnCompare = checkedControl<QPushButton>("btnCompare");
    btnSave = checkedControl<QPushButton>("btnSave");
    txtFileName1 = checkedControl<QLineEdit>("txtFileName1");
    txtFileName2 = checkedControl<QLineEdit>("txtFileName2");
    tabUnicodes1 = checkedControl<QWidget>("tabUnicodes1");
    tabUnicodes2 = checkedControl<QWidget>("tabUnicodes2");
    tabUnicodesOnly1 = checkedControl<QWidget>("tabUnicodesOnly1");
    tabUnicodesOnly2 = checkedControl<QWidget>("tabUnicodesOnly2");
    tabUnicodesBoth1And2 = checkedControl<QWidget>("tabUnicodesBoth1And2");
    tabUnicodesEither1Or2 = checkedControl<QWidget>("tabUnicodesEither1Or2");
    txtUnicodes1 = checkedControl<CharacterTableView>("txtUnicodes1");
    txtUnicodes2 = checkedControl<CharacterTableView>("txtUnicodes2");
    txtUnicodesOnly1 = checkedControl<CharacterTableView>("txtUnicodesOnly1");
    txtUnicodesOnly2 = checkedControl<CharacterTableView>("txtUnicodesOnly2");
    txtUnicodesBoth1And2 = checkedControl<CharacterTableView>("txtUnicodesBoth1And2");
    txtUnicodesEither1Or2 = checkedControl<CharacterTableView>("txtUnicodesEither1Or2");
    lblStatus = checkedControl<QLabel>("lblStatus");
    spnFontSize = checkedControl<QSpinBox>("spnFontSize");
    // Everything below uses the controls without null checks, so setup stops here, with no button
    // connected, when a control fault was found.
    if (hasControlFaults()) return;

    // Hands the clicked button to the handler as its sender. That is what lets the two open
    // buttons share btnOpenFileClick, which tells them apart by the sender's tag.
    const auto wire = [this](QPushButton* button,
                             void (TextManagerWindowController::*action)(QObject*)) {
        connect(button, &QPushButton::clicked, this,
                [this, button, action] { (this->*action)(button); });
    };
    wire(btnCharacter2Unicode, &TextManagerWindowController::btnCharacter2UnicodeClick);
    wire(btnUnicode2Character, &TextManagerWindowController::btnUnicode2CharacterClick);
    wire(btnFontTableRemoveRepeater, &TextManagerWindowController::btnFontTableRemoveRepeaterClick);
    wire(btnOpenFile1, &TextManagerWindowController::btnOpenFileClick);
    wire(btnOpenFile2, &TextManagerWindowController::btnOpenFileClick);
    wire(btnCompare, &TextManagerWindowController::btnCompareClick);
    wire(btnSave, &TextManagerWindowController::btnSaveClick);
    // Tags set here count; whatever the layout gives does not.
    btnOpenFile1->setProperty(kTagProperty, 0);
    btnOpenFile2->setProperty(kTagProperty, 1);
    // Must happen before any comparison rewrites the tab texts. The labels are stored in
    // resultPages() order, and clearResults() looks them up by the same index.
    for (const auto& page : resultPages()) m_initialTabLabels << tabLabel(page.first);
    // What each list holds, in one form: "并集：在 1 或 2 中出现的字".
    const QStringList tips = {
        QStringLiteral("文件 1：文件 1 中的全部字，重复的也计入"),
        QStringLiteral("文件 2：文件 2 中的全部字，重复的也计入"),
        QStringLiteral("差集：在 1 中、不在 2 中的字"),
        QStringLiteral("差集：在 2 中、不在 1 中的字"),
        QStringLiteral("交集：在 1 和 2 中都出现的字"),
        QStringLiteral("并集：在 1 或 2 中出现的字"),
    };
    // Tips and pages are matched by index, so the tips above must keep the order and length of
    // resultPages(): index 2, for example, is the page of characters found only in file 1.
    const QList<std::pair<QWidget*, CharacterTableView*>> pages = resultPages();
    for (qsizetype i = 0; i < pages.size(); ++i)
        if (QTabWidget* tabs = tabWidgetOf(pages[i].first))
            tabs->setTabToolTip(tabs->indexOf(pages[i].first), tips.at(i));

    for (const auto& page : pages) {
        CharacterTableView* view = page.second;
        // The views take the spin box's starting value here, since valueChanged reports only later
        // changes.
        view->setPointSize(spnFontSize->value());
        connect(view, &CharacterTableView::characterHovered, this,
                [this](const QString& description) {
                    // An empty description means the mouse is off the characters, so the line
                    // falls back to the summary of the current tab.
                    if (description.isEmpty())
                        showTabSummary();
                    else
                        lblStatus->setText(description);
                });
    }
    connect(spnFontSize, &QSpinBox::valueChanged, this, [this](int points) {
        for (const auto& page : resultPages()) page.second->setPointSize(points);
    });
    // The result pages are taken to share one tab widget, found through the first page;
    // showTabSummary() finds it the same way.
    if (QTabWidget* tabs = tabWidgetOf(tabUnicodes1))
        connect(tabs, &QTabWidget::currentChanged, this, [this] { showTabSummary(); });
}

// Looks for the view inside the current page, so the text follows whichever tab is in front.
// Without a view, or with an empty one, the line is cleared, as there is nothing to point at.
void TextManagerWindowController::showTabSummary() {
    const QTabWidget* tabs = tabWidgetOf(tabUnicodes1);
    const CharacterTableView* view =
        tabs ? tabs->currentWidget()->findChild<CharacterTableView*>() : nullptr;
    if (!view || view->characters().isEmpty()) {
        lblStatus->clear();
        return;
    }
    // The hint about pointing at a character comes last. With 3 uncovered characters the line
    // starts with that count and ends with the hint; with none, the hint stands alone.
    QString text = QStringLiteral("指向一个字可看其编码与区块");
    if (view->uncoveredCount() > 0)
        text = QStringLiteral("%1 个字没有已安装的字体可显示，已用红底标出；")
                   .arg(view->uncoveredCount()) +
               text;
    lblStatus->setText(text);
}

void TextManagerWindowController::btnCharacter2UnicodeClick(QObject*) {
    runSingleFileTool(
        CharTable::Tool::ToCodes,
        [](const QString& text) {
            return ToolOutput{CharTable::charactersToCodeTable(text), {}};
        },
        Messages::codeTableExtracted());
}

void TextManagerWindowController::btnUnicode2CharacterClick(QObject*) {
    // Lines with a code that names no character are left out, and named before the save.
    runSingleFileTool(
        CharTable::Tool::ToCharacters,
        [](const QString& text) {
            // Only the characters are moved out of the result; the list of unreadable lines stays
            // intact for the remark built after it.
            CharTable::CodeTableCharacters read = CharTable::readCodeTable(text);
            return ToolOutput{std::move(read.characters),
                              read.unreadableLines.isEmpty()
                                  ? QString()
                                  : Messages::unreadableLines(read.unreadableLines)};
        },
        Messages::characterTableExtracted());
}

void TextManagerWindowController::btnFontTableRemoveRepeaterClick(QObject*) {
    runSingleFileTool(
        CharTable::Tool::RemoveRepeats,
        [](const QString& text) {
            // The counts of kept and removed characters go into the remark, so the user sees the
            // effect before choosing where to save.
            CharTable::RepeatsRemoved result = CharTable::removeRepeats(text);
            return ToolOutput{std::move(result.characters),
                              Messages::repeatsCounted(result.kept, result.removed)};
        },
        Messages::repeatsRemoved());
}

void TextManagerWindowController::btnOpenFileClick(QObject* sender) {
    OpenPanelOptions options;
    options.allowsMultipleSelection = false;
    options.allowedFileTypes = {QStringLiteral("txt")};
    const PanelResult picked = Dialogs::runOpenPanel(options);
    if (picked.response != ModalResponseOK || picked.path.isEmpty()) return;

    bool hasTag = false;
    // toInt() gives 0 for a missing property, which is also the tag of the first button. hasTag
    // keeps the two cases apart, so a null or untagged sender changes neither field.
    const int tag = sender ? sender->property(kTagProperty).toInt(&hasTag) : -1;
    QLineEdit* field = !hasTag    ? nullptr
                       : tag == 0 ? txtFileName1
                       : tag == 1 ? txtFileName2
                                  : nullptr;
    if (field) field->setText(picked.path);
}

// Resetting the lists makes btnSaveClick() refuse until a new comparison succeeds; an empty list
// would not, since it counts as a result. The summary is refreshed last because it reads the view
// that has just been emptied.
void TextManagerWindowController::clearResults() {
    for (auto* list : {&unicodes1, &unicodes2, &unicodesOnly1, &unicodesOnly2, &unicodesBoth1And2,
                       &unicodesEither1Or2})
        list->reset();
    const QList<std::pair<QWidget*, CharacterTableView*>> pages = resultPages();
    for (qsizetype i = 0; i < pages.size(); ++i) {
        setTabLabel(pages[i].first, m_initialTabLabels.value(i));
        pages[i].second->setCharacters(QString());
    }
    m_comparedPath1.clear();
    m_comparedPath2.clear();
    showTabSummary();
}

QList<std::pair<QWidget*, CharacterTableView*>> TextManagerWindowController::resultPages() const {
    // The order is a contract: the tooltips and the recorded initial labels are matched to these
    // pairs by position, so a page added or moved here must be added or moved there too.
    return {{tabUnicodes1, txtUnicodes1},
            {tabUnicodes2, txtUnicodes2},
            {tabUnicodesOnly1, txtUnicodesOnly1},
            {tabUnicodesOnly2, txtUnicodesOnly2},
            {tabUnicodesBoth1And2, txtUnicodesBoth1And2},
            {tabUnicodesEither1Or2, txtUnicodesEither1Or2}};
}

void TextManagerWindowController::btnCompareClick(QObject*) {
    // The paths are copied once, so the files read and the paths recorded at the end are the same.
    const QString path1 = txtFileName1->text();
    const QString path2 = txtFileName2->text();
    if (path1.isEmpty() || path2.isEmpty()) {
        MyAlert::alert(Messages::cannotCompareTitle(), Messages::filesIncomplete());
        return;
    }
    BusyCursor busy;
    // A comparison that fails leaves no results behind: the old ones would otherwise be saved
    // under the names of files they did not come from.
    const auto fail = [this, &busy](const QString& failure) {
        // Also empties the labels and views, so that the screen agrees with the absent lists by
        // the time the alert appears.
        clearResults();
        busy.release();
        MyAlert::alert(Messages::readFailedTitle(), Messages::readFailed(failure));
    };
    // Both files are read before any list changes, so a failure on the second one cannot leave a
    // new table 1 beside results from an earlier run.
    const Result<QString> read1 = TxtFileReaderWriter::readFile(path1);
    if (!read1.ok()) return fail(read1.error());
    const Result<QString> read2 = TxtFileReaderWriter::readFile(path2);
    if (!read2.ok()) return fail(read2.error());

    const auto show = [](std::optional<QStringList>& list, QStringList&& entries, QWidget* tab,
                         QStringView prefix, CharacterTableView* view) {
        // The move comes first, so the count and the shown characters are taken from the stored
        // list; the entries parameter must not be read after this.
        list = std::move(entries);
        setTabLabel(tab, CharTable::label(prefix, list->size()));
        view->setCharacters(UnicodeCharacterConverter::hexUnicodes2Characters(*list));
    };
    show(unicodes1, UnicodeCharacterConverter::characters2HexUnicodes(*read1), tabUnicodes1,
         CharTable::Label::unicodes1, txtUnicodes1);
    show(unicodes2, UnicodeCharacterConverter::characters2HexUnicodes(*read2), tabUnicodes2,
         CharTable::Label::unicodes2, txtUnicodes2);
    // Needs both lists filled by the two calls above. With 4E00, 4E8C, 4E8C against 4E8C, 4E09,
    // only1 is 4E00, only2 is 4E09 and both is 4E8C once. The union is joined in the order only1,
    // only2, both, giving 4E00, 4E09, 4E8C: three entries, although the inputs hold five.
    CharTable::Comparison result = CharTable::compare(*unicodes1, *unicodes2);
    show(unicodesOnly1, std::move(result.only1), tabUnicodesOnly1, CharTable::Label::only1,
         txtUnicodesOnly1);
    show(unicodesOnly2, std::move(result.only2), tabUnicodesOnly2, CharTable::Label::only2,
         txtUnicodesOnly2);
    show(unicodesBoth1And2, std::move(result.both), tabUnicodesBoth1And2, CharTable::Label::both,
         txtUnicodesBoth1And2);
    show(unicodesEither1Or2, std::move(result.either), tabUnicodesEither1Or2,
         CharTable::Label::either, txtUnicodesEither1Or2);
    // Recorded only once all six lists are in place, so the paths name the files behind the stored
    // results even if the fields are edited afterwards.
    m_comparedPath1 = path1;
    m_comparedPath2 = path2;
    showTabSummary();
}

void TextManagerWindowController::btnSaveClick(QObject*) {
    // Tests whether the lists are present, not whether they hold entries: two identical tables
    // give empty difference lists, and those can still be saved.
    if (!unicodesOnly1 || !unicodesOnly2 || !unicodesBoth1And2 || !unicodesEither1Or2) {
        MyAlert::alert(Messages::cannotSaveTitle(), Messages::resultsIncomplete());
        return;
    }
    // The results carry the names of the files they came from, whatever the fields say now.
    const QStringList paths = CharTable::resultFilePaths(m_comparedPath1, m_comparedPath2);
    // Results of an earlier comparison are replaced only when the user says so.
    QStringList existing;
    // A path that occurs twice among the results is named once in the question.
    for (const QString& path : paths)
        if (QFileInfo::exists(path) && !existing.contains(path)) existing << path;
    if (!existing.isEmpty() &&
        !Dialogs::confirm(Messages::replaceResultsQuestion(),
                          Messages::replaceResultsDetails(existing), Messages::replaceAction()))
        return;
    // Starts after the question has been answered, so the wait cursor does not cover the dialog.
    BusyCursor busy;
    const QString failures =
        CharTable::saveResults(m_comparedPath1, m_comparedPath2, *unicodesOnly1, *unicodesOnly2,
                               *unicodesBoth1And2, *unicodesEither1Or2);
    busy.release();
    if (failures.isEmpty()) {
        MyAlert::alert(Messages::savedTitle(), Messages::resultsSavedTo(paths));
        return;
    }
    // An empty string meant success; otherwise the failures arrive as lines of one string. Each
    // line is turned into a readable reason, and they are shown together in a single alert.
    QStringList reasons = failures.split(u'\n');
    for (QString& line : reasons) line = Messages::reason(line);
    MyAlert::alert(Messages::saveFailedTitle(), reasons.join(u'\n'));
}
