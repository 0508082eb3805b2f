#include "TextManagerWindowController.h"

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

const char kTagProperty[] = "tag";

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
        tabs->setTabText(tabs->indexOf(page), shown.replace(u'&', QStringLiteral("&&")));
    }
}

// A wait cursor while the window works; it goes before any alert shows.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { release(); }
    void release() {
        if (m_active) QGuiApplication::restoreOverrideCursor();
        m_active = false;
    }

private:
    bool m_active = true;
};

// Runs one single-file tool: pick the input, read it, convert it, announce, pick the output
// (pre-filled with the input's full path) and save.
void runSingleFileTool(const std::function<QString(const QString&)>& conversion,
                       const QString& notice) {
    OpenPanelOptions openOptions;
    openOptions.allowsMultipleSelection = false;
    openOptions.allowedFileTypes = {QStringLiteral("txt")};
    const PanelResult input = Dialogs::runOpenPanel(openOptions);
    if (input.response != ModalResponseOK || input.path.isEmpty()) return;

    BusyCursor busy;
    const TxtFileReaderWriter::ReadResult read = TxtFileReaderWriter::readFile(input.path);
    if (!read.ok()) {
        busy.release();
        MyAlert::alert(Messages::errorTitle(), Messages::readFailed(read.failure));
        return;
    }
    const QString output = conversion(read.text);
    busy.release();
    MyAlert::alert(Messages::noticeTitle(), notice);

    SavePanelOptions saveOptions;
    saveOptions.allowedFileTypes = {QStringLiteral("txt")};
    saveOptions.allowsOtherFileTypes = false;
    saveOptions.nameFieldStringValue = input.path;
    saveOptions.extensionHidden = false;
    const PanelResult target = Dialogs::runSavePanel(saveOptions);
    if (target.response != ModalResponseOK || target.path.isEmpty()) return;

    const QString saved = TxtFileReaderWriter::saveStringToFile(target.path, output);
    if (TxtFileReaderWriter::isFailure(saved))
        MyAlert::alert(Messages::errorTitle(), Messages::saveFailed(saved));
    else
        MyAlert::alert(Messages::noticeTitle(), Messages::saved());
}

}  // namespace

TextManagerWindowController::TextManagerWindowController()
    : WindowController(QStringLiteral("TextManagerWindowController")) {}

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
    if (hasControlFaults()) return;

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
}

void TextManagerWindowController::btnCharacter2UnicodeClick(QObject*) {
    runSingleFileTool(CharTable::charactersToCodeTable, Messages::codeTableExtracted());
}

void TextManagerWindowController::btnUnicode2CharacterClick(QObject*) {
    runSingleFileTool(CharTable::codeTableToCharacters, Messages::characterTableExtracted());
}

void TextManagerWindowController::btnFontTableRemoveRepeaterClick(QObject*) {
    runSingleFileTool(CharTable::removeRepeatedCharacters, Messages::repeatsRemoved());
}

void TextManagerWindowController::btnOpenFileClick(QObject* sender) {
    OpenPanelOptions options;
    options.allowsMultipleSelection = false;
    options.allowedFileTypes = {QStringLiteral("txt")};
    const PanelResult picked = Dialogs::runOpenPanel(options);
    if (picked.response != ModalResponseOK || picked.path.isEmpty()) return;

    bool hasTag = false;
    const int tag = sender ? sender->property(kTagProperty).toInt(&hasTag) : -1;
    QLineEdit* field = !hasTag    ? nullptr
                       : tag == 0 ? txtFileName1
                       : tag == 1 ? txtFileName2
                                  : nullptr;
    if (field) field->setText(picked.path);
}

void TextManagerWindowController::btnCompareClick(QObject*) {
    const QString path1 = txtFileName1->text();
    const QString path2 = txtFileName2->text();
    if (path1.isEmpty() || path2.isEmpty()) {
        MyAlert::alert(Messages::errorTitle(), Messages::filesIncomplete());
        return;
    }
    BusyCursor busy;
    // Each table is shown as soon as it is read, so a file 2 that fails leaves file 1's table.
    const auto readTable = [&busy](const QString& path, std::optional<QStringList>& unicodes,
                                   QWidget* tab, QStringView prefix, CharacterTableView* view) {
        const TxtFileReaderWriter::ReadResult read = TxtFileReaderWriter::readFile(path);
        if (!read.ok()) {
            busy.release();
            MyAlert::alert(Messages::errorTitle(), Messages::readFailed(read.failure));
            return false;
        }
        unicodes = UnicodeCharacterConverter::characters2HexUnicodes(read.text);
        setTabLabel(tab, CharTable::label(prefix, unicodes->size()));
        view->setCharacters(UnicodeCharacterConverter::hexUnicodes2Characters(*unicodes));
        return true;
    };
    if (!readTable(path1, unicodes1, tabUnicodes1, CharTable::Label::unicodes1, txtUnicodes1))
        return;
    if (!readTable(path2, unicodes2, tabUnicodes2, CharTable::Label::unicodes2, txtUnicodes2))
        return;

    CharTable::Comparison result = CharTable::compare(*unicodes1, *unicodes2);
    const auto show = [](std::optional<QStringList>& list, QStringList&& entries, QWidget* tab,
                         QStringView prefix, CharacterTableView* view) {
        list = std::move(entries);
        setTabLabel(tab, CharTable::label(prefix, list->size()));
        view->setCharacters(UnicodeCharacterConverter::hexUnicodes2Characters(*list));
    };
    show(unicodesOnly1, std::move(result.only1), tabUnicodesOnly1, CharTable::Label::only1,
         txtUnicodesOnly1);
    show(unicodesOnly2, std::move(result.only2), tabUnicodesOnly2, CharTable::Label::only2,
         txtUnicodesOnly2);
    show(unicodesBoth1And2, std::move(result.both), tabUnicodesBoth1And2, CharTable::Label::both,
         txtUnicodesBoth1And2);
    show(unicodesEither1Or2, std::move(result.either), tabUnicodesEither1Or2,
         CharTable::Label::either, txtUnicodesEither1Or2);
}

void TextManagerWindowController::btnSaveClick(QObject*) {
    if (!unicodesOnly1 || !unicodesOnly2 || !unicodesBoth1And2 || !unicodesEither1Or2) {
        MyAlert::alert(Messages::errorTitle(), Messages::resultsIncomplete());
        return;
    }
    // Names and folder come from the fields as they are now.
    const QString path1 = txtFileName1->text();
    const QString path2 = txtFileName2->text();
    if (path1.isEmpty() || path2.isEmpty()) {
        // Without a name the files would land, unnamed, in whatever folder the program runs in.
        MyAlert::alert(Messages::errorTitle(), Messages::filesIncomplete());
        return;
    }
    BusyCursor busy;
    const QString failures = CharTable::saveResults(path1, path2, *unicodesOnly1, *unicodesOnly2,
                                                    *unicodesBoth1And2, *unicodesEither1Or2);
    busy.release();
    if (failures.isEmpty())
        MyAlert::alert(Messages::noticeTitle(), Messages::resultsSaved());
    else
        MyAlert::alert(Messages::errorTitle(), failures);
}
