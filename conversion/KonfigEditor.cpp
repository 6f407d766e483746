/*
 * Handles the events of a configuration editor: record types move between ListBox3 (open) and
 * ListBox4 (chosen), the fields of one chosen record type between ListBox1 and ListBox2. The
 * handlers change model_ and reach the user through port_. Opening copies a file over the working
 * copy; saving brings the working copy up to date and copies it to the target. ShownEntry names
 * the record type whose fields are on screen and must be empty when the field lists are not its
 * own, because saving uses it to pick the section. FormShow sets the directories and texts that
 * the other handlers use.
 */
#include "conversion/KonfigEditor.h"

#include "conversion/FileReplacement.h"
#include "conversion/TextColumns.h"
#include "platform/InOutError.h"
#include "platform/Paths.h"
#include "platform/ScratchFile.h"
#include "platform/TextFile.h"

#include <cerrno>
#include <limits>
#include <sys/stat.h>

namespace paths = platform::paths;

namespace {

// The hourglass while a handler runs, the normal cursor again however it ends.
class Hourglass {
public:
    explicit Hourglass(KonfigEditorPort& port) : port_(port) { port_.SetHourglass(true); }
    ~Hourglass() { port_.SetHourglass(false); }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;

private:
    KonfigEditorPort& port_;
};

// Copies a configuration line by line into `target`, which is replaced whole or not at all: a
// failed save never leaves half a configuration, a failed open never half a working copy.
void CopyConfigFile(const std::string& source, const std::string& target) {
    // The source is opened before anything is created for the target, so an unreadable source ends
    // the copy with the target untouched.
    platform::TextReader in(source);
    const std::string onDisk = platform::paths::FromAnsi(target);
    struct stat st {};
    // A write-protected file stays as it is.
    if (stat(onDisk.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        platform::IsWriteProtected(onDisk, st))
        throw platform::InOutError(EACCES, target);
    // Replacing works by renaming, which does not ask for write permission on the old file; that
    // is why the write protection had to be tested above.
    FileReplacement out(target);
    std::string line;
    while (in.ReadLine(line))
        out.WriteLine(line);
    in.Close();
    // Reached only when the whole source was read. An exception before this point destroys `out`
    // uncommitted, which drops the scratch file and keeps the old target.
    out.Commit();
}

// No line of a file holds a line end, so no section ever holds this entry: SaveFieldLists with
// it rewrites the record-type lists and the options line and leaves every section as it is.
const std::string kNoSection = "\n";

} // namespace

// Reads the number that entries carry from column 51 on: blanks are skipped, one sign is accepted
// and digits are taken up to the first other character. An entry without digits there gives 0,
// which FindInsertIndex treats as having no place in the order.
long long KonfigEditor::SequenceNumber(const std::string& entry) {
    const std::string_view text = columns::Copy(entry, 51, 10);
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long number = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        number = number * 10 + (text[i] - '0'); // ten columns never overflow
    return negative ? -number : number;
}

// Gives the index of the first item whose number is not smaller. With items 1, 3, 5 the number 4
// gives 2 and 9 gives 3, the end; an equal number goes before the existing item. A number of 0 or
// less gives -1, which Place takes as "append".
int KonfigEditor::FindInsertIndex(long long number, const KonfigModel::ListBox& list) {
    if (number <= 0)
        return -1;
    const int count = static_cast<int>(list.Items.size());
    for (int i = 0; i < count; ++i)
        if (SequenceNumber(list.Items[static_cast<size_t>(i)]) >= number)
            return i;
    return count;
}

// Runs the steps and turns an exception into a message and the result false. Nothing is rolled
// back: what the steps changed before the failure stays changed, so their order matters. A plain
// return inside the steps counts as success.
template <class Steps> bool KonfigEditor::Guarded(Steps steps) {
    try {
        steps();
        return true;
    } catch (const std::exception& error) {
        port_.ShowError(error);
        return false;
    }
}

KonfigModel::ListBox& KonfigEditor::List(Which which) {
    switch (which) {
    case Which::ListBox1:
        return model_.ListBox1;
    case Which::ListBox2:
        return model_.ListBox2;
    case Which::ListBox3:
        return model_.ListBox3;
    case Which::ListBox4:
        break;
    }
    return model_.ListBox4;
}

// Looking at ListBox3 is enough, because BtnVolClick puts the "<Alle>" entry into all four lists
// together.
bool KonfigEditor::IsComplete() const {
    return !model_.ListBox3.Items.empty() && model_.ListBox3.Items.front() == model_.AllEntry;
}

// A list takes part in moves only when it holds real entries; an empty list and one that shows
// "<Alle>" do not.
bool KonfigEditor::Qualifies(const KonfigModel::ListBox& list) const {
    return !list.Items.empty() && list.Items.front() != model_.AllEntry;
}

// Enables the buttons that move entries out of the given list, and only if it qualifies. The
// buttons of the other three lists are switched off by the same calls, so at most one list can be
// moved from at a time.
void KonfigEditor::Rule(Which list) {
    const bool on = Qualifies(List(list));
    model_.EnableRecordButtons(list == Which::ListBox3 && on, list == Which::ListBox3 && on,
                               list == Which::ListBox4 && on, list == Which::ListBox4 && on);
    model_.EnableFieldButtons(list == Which::ListBox1 && on, list == Which::ListBox1 && on,
                              list == Which::ListBox2 && on, list == Which::ListBox2 && on);
}

void KonfigEditor::FocusAndEnter(Which list) {
    using Control = KonfigEditorPort::Control;
    // Indexed by the numeric value of Which, so the controls must stand in the order of its
    // enumerators.
    static constexpr Control kControls[] = {Control::ListBox1, Control::ListBox2, Control::ListBox3,
                                            Control::ListBox4};
    port_.Focus(kControls[static_cast<int>(list)]);
    Rule(list);
}

// Inserts the entry at the end or by its sequence number. Sorted placing assumes nothing about the
// target's order: it stops at the first item with a number at least as large, so 3 placed into 5,
// 2 gives 3, 5, 2.
void KonfigEditor::Place(KonfigModel::ListBox& target, const std::string& entry, Placing placing) {
    const int index =
        placing == Placing::AtEnd ? -1 : FindInsertIndex(SequenceNumber(entry), target);
    if (index < 0 || index >= static_cast<int>(target.Items.size())) {
        target.Items.push_back(entry);
        return;
    }
    target.Items.insert(target.Items.begin() + index, entry);
    if (target.ItemIndex >= index)
        ++target.ItemIndex; // the selection stays on its item
}

// Keeps the selection on its item: with item 3 selected, removing item 1 makes the selection 2,
// and removing the selected item itself leaves none. The index must be valid.
void KonfigEditor::RemoveAt(KonfigModel::ListBox& list, int index) {
    list.Items.erase(list.Items.begin() + index);
    if (list.ItemIndex == index)
        list.ItemIndex = -1;
    else if (list.ItemIndex > index)
        --list.ItemIndex;
}

namespace {
bool HasSelection(const KonfigModel::ListBox& list) {
    return list.ItemIndex >= 0 && list.ItemIndex < static_cast<int>(list.Items.size());
}
} // namespace

// The caller must have checked that the source has a selection, since ItemIndex is used as an
// index without a test here.
void KonfigEditor::MoveSelected(Which from, Which to, Placing placing) {
    KonfigModel::ListBox& source = List(from);
    const int index = source.ItemIndex;
    // A copy, because RemoveAt erases the item it came from.
    const std::string entry = source.Items[static_cast<size_t>(index)];
    Place(List(to), entry, placing);
    RemoveAt(source, index);
}

// Places entries by number whatever the target is, so fields moved together into ListBox2 are
// sorted in, while a single one from Btn1Click goes to the end. The source is cleared only after
// the loop, which still reads from it.
void KonfigEditor::MoveAll(Which from, Which to) {
    KonfigModel::ListBox& source = List(from);
    for (const std::string& entry : source.Items)
        Place(List(to), entry, Placing::Sorted);
    source.Clear();
    FocusAndEnter(to);
}

// ---- show and activation -------------------------------------------------------------------

void KonfigEditor::FormShow(const KonfigEditorDirs& dirs, const KonfigEditorTexts& texts) {
    dirs_ = dirs;
    texts_ = texts;
    model_.AllEntry = texts.AllEntry;
    caption_ = texts.UnnamedCaption;
    model_.ClearLists();
    model_.ShownEntry.clear();
    model_.EnableRecordButtons(false, false, false, false);
    model_.EnableFieldButtons(false, false, false, false);
    model_.BtnVolEnabled = model_.BtnRuckEnabled = model_.BtnSpeichernEnabled = false;
    saveMenuEnabled_ = false;
    model_.StartDir = dirs.StartDir;
    model_.WorkName = "ini.txt";
    model_.ConfigName = "unknown.kfg";
    model_.Unnamed = true;
    model_.Options.OtherSeparator.clear();
    model_.Edit1Enabled = model_.Options.UseExtension;
    activatedSinceShow_ = false;
}

// Clears Edit2 at the first activation after a show only. Later activations must leave it alone,
// because Neu1Click has by then put the description's path there.
void KonfigEditor::FormActivate() {
    if (activatedSinceShow_)
        return;
    activatedSinceShow_ = true;
    model_.Edit2.clear();
}

// ---- New, Open, Save, Save as, close -------------------------------------------------------

void KonfigEditor::Neu1Click() {
    const std::optional<std::string> chosen =
        port_.OpenDialog(dirs_.PresetDir, texts_.DescriptionFilter);
    if (!chosen)
        return;
    const Hourglass hourglass(port_);
    caption_ = texts_.UnnamedCaption;
    model_.Unnamed = true;
    model_.Edit2 = *chosen;
    model_.SetDescriptionPath(*chosen);
    // Cleared before the new lists are loaded, so that no later save takes a record type of the
    // previous description for the shown one.
    model_.ShownEntry.clear();
    // On failure the handler ends before the buttons and the save menu are enabled; they stay as
    // they were.
    if (!Guarded([&] {
            model_.LoadRecordTypes();
            model_.WriteNewConfig(KonfigModel::NewConfigMode::NothingChosen);
        }))
        return;
    model_.BtnVolEnabled = model_.BtnRuckEnabled = model_.BtnSpeichernEnabled = true;
    saveMenuEnabled_ = true;
    Rule(Which::ListBox3);
}

void KonfigEditor::ffen1Click() {
    const std::optional<std::string> chosen =
        port_.OpenDialog(dirs_.ConvertDir, texts_.ConfigFilter);
    if (!chosen)
        return;
    // The name changes only once the configuration has become the working copy: a file that
    // cannot be read leaves the one on screen named as it was.
    if (!Guarded([&] { CopyConfigFile(*chosen, model_.WorkingCopyPath()); }))
        return;
    ShowNamed(*chosen);
    model_.ShownEntry.clear();
    // The options before reading are kept to tell a change from a standing value: with
    // UseExtension on both before and after, the focus does not move. When the file turns on both
    // options, Edit1 is focused last.
    const ConversionOptions before = model_.Options;
    if (!Guarded([&] {
            model_.ReadRecordLists();
            model_.CheckCompleteMarker();
            model_.ReadOptionsLine();
        }))
        return;
    // The option controls set by the file act as if clicked.
    if (model_.Options.SepOther && !before.SepOther)
        port_.Focus(KonfigEditorPort::Control::Edit3);
    if (model_.Options.UseExtension && !before.UseExtension)
        port_.Focus(KonfigEditorPort::Control::Edit1);
    model_.BtnVolEnabled = model_.BtnRuckEnabled = model_.BtnSpeichernEnabled = true;
    saveMenuEnabled_ = true;
    Rule(Which::ListBox3);
}

// ConfigName keeps the whole path for later saves, while the caption shows the file name only.
// Clearing Unnamed makes Speichern1Click write to that path without asking.
void KonfigEditor::ShowNamed(const std::string& configName) {
    model_.ConfigName = configName;
    caption_ = texts_.CaptionPrefix + paths::FileNamePart(configName);
    model_.Unnamed = false;
}

// Brings the working copy up to date before it is copied to a target. With a shown record type its
// field lists are saved along; without one only the record-type lists are. In the complete state
// that step is left out, as the lists then hold just "<Alle>". The options line is written in each
// case.
void KonfigEditor::SaveShownState() {
    if (!model_.ShownEntry.empty())
        model_.SaveFieldLists(model_.ShownEntry);
    else if (!IsComplete())
        model_.SaveFieldLists(kNoSection); // the record-type moves are saved too
    model_.WriteOptionsLine();
}

void KonfigEditor::Speichern1Click() {
    if (!saveMenuEnabled_)
        return;
    Guarded([&] {
        // Done before the dialog, so a cancelled save still leaves the working copy up to date
        // while no target file is touched.
        SaveShownState();
        std::string target = model_.ConfigName;
        const bool unnamed = model_.Unnamed;
        if (unnamed) {
            const std::string proposal = paths::IsAbsolute(saveDialogName_)
                                             ? saveDialogName_
                                             : paths::Join(dirs_.ConvertDir, saveDialogName_);
            const std::optional<std::string> chosen = port_.SaveDialog(proposal);
            if (!chosen)
                return;
            // Remembered even if the copy below fails, so the next save of an unnamed
            // configuration proposes the same name again.
            saveDialogName_ = *chosen;
            target = *chosen;
        }
        CopyConfigFile(model_.WorkingCopyPath(), target);
        // The configuration takes its new name only after the copy succeeded; a failed save leaves
        // it unnamed.
        if (unnamed)
            ShowNamed(target);
        model_.WriteCompleteMarker();
    });
}

void KonfigEditor::Speichernunter1Click() {
    if (!saveMenuEnabled_)
        return;
    Guarded([&] {
        SaveShownState();
        // Unlike Speichern1Click, this proposes the current configuration's name and asks each
        // time. Right after FormShow the name is relative, so "unknown.kfg" is proposed inside
        // ConvertDir.
        saveDialogName_ = model_.ConfigName;
        const std::string proposal = paths::IsAbsolute(saveDialogName_)
                                         ? saveDialogName_
                                         : paths::Join(dirs_.ConvertDir, saveDialogName_);
        const std::optional<std::string> chosen = port_.SaveDialog(proposal);
        if (!chosen)
            return;
        saveDialogName_ = *chosen;
        CopyConfigFile(model_.WorkingCopyPath(), *chosen);
        ShowNamed(*chosen);
    });
}

void KonfigEditor::Beenden1Click() {
    port_.CloseDialog();
}

void KonfigEditor::BtnCancelClick() {
    port_.CloseDialog();
}

// ---- complete and reset --------------------------------------------------------------------

void KonfigEditor::RecordTypesBack() {
    KonfigModel::ListBox& chosen = model_.ListBox4;
    while (!chosen.Items.empty()) {
        // A copy, since the item is erased below while the entry is still in use by this pass.
        const std::string entry = chosen.Items.front();
        // Reset first: a failure leaves the record type where it was, never in both lists.
        model_.ResetRecordFields(entry);
        Place(model_.ListBox3, entry, Placing::Sorted);
        RemoveAt(chosen, 0);
        model_.ListBox1.Clear();
        model_.ListBox2.Clear();
        model_.ShownEntry.clear(); // its fields are no longer shown
    }
    chosen.Clear();
    FocusAndEnter(Which::ListBox3);
}

void KonfigEditor::BtnVolClick() {
    // "<Alle>" shown already: nothing to do, and "<Alle>" must never become a record type.
    if (IsComplete())
        return;
    const Hourglass hourglass(port_);
    Guarded([&] {
        RecordTypesBack();
        Rule(Which::ListBox4);
        // Without record types there is nothing to complete, so no configuration is written and
        // the lists stay empty.
        if (model_.ListBox3.Items.empty() && model_.ListBox4.Items.empty())
            return;
        model_.ShownEntry.clear();
        model_.WriteNewConfig(KonfigModel::NewConfigMode::AllChosen);
        model_.WriteOptionsLine();
        // Comes after both writes, so a failed write never shows "<Alle>". From here on Qualifies
        // is false for each list and the move buttons have no effect.
        for (KonfigModel::ListBox* list :
             {&model_.ListBox1, &model_.ListBox2, &model_.ListBox3, &model_.ListBox4}) {
            list->Clear();
            list->Items.push_back(model_.AllEntry);
        }
        model_.EnableRecordButtons(false, false, false, false);
        model_.EnableFieldButtons(false, false, false, false);
    });
}

void KonfigEditor::BtnRuckClick() {
    const Hourglass hourglass(port_);
    // "<Alle>" counts as an entry here, which makes this button the way out of the complete state
    // as well as out of a partial choice.
    if (model_.ListBox4.Items.empty())
        return;
    model_.ClearLists();
    model_.ShownEntry.clear();
    model_.EnableRecordButtons(false, false, false, false);
    model_.EnableFieldButtons(false, false, false, false);
    // The lists are filled from the description again, not from the configuration. The move
    // buttons stay off until a list is entered or clicked.
    Guarded([&] {
        model_.LoadRecordTypes();
        model_.WriteNewConfig(KonfigModel::NewConfigMode::NothingChosen);
    });
}

// ---- moves ---------------------------------------------------------------------------------

void KonfigEditor::SingleMoveClick(Which from, Which to, Placing placing) {
    if (Qualifies(List(from))) {
        if (!HasSelection(List(from)))
            return;
        MoveSelected(from, to, placing);
    }
    // The move may have taken the last entry; the source then no longer qualifies and its buttons
    // go off.
    Rule(from);
}

void KonfigEditor::WholeMoveClick(Which from, Which to) {
    if (Qualifies(List(from)))
        MoveAll(from, to);
    Rule(from);
}

void KonfigEditor::Btn5Click() {
    SingleMoveClick(Which::ListBox3, Which::ListBox4, Placing::Sorted);
}

void KonfigEditor::Btn6Click() {
    WholeMoveClick(Which::ListBox3, Which::ListBox4);
}

void KonfigEditor::Btn7Click() {
    KonfigModel::ListBox& chosen = model_.ListBox4;
    if (Qualifies(chosen)) {
        if (!HasSelection(chosen))
            return;
        // Copied before the move, which removes the item from the list.
        const std::string entry = chosen.Items[static_cast<size_t>(chosen.ItemIndex)];
        // Reset first: a failure leaves the record type where it was, never in both lists.
        if (!Guarded([&] { model_.ResetRecordFields(entry); }))
            return;
        MoveSelected(Which::ListBox4, Which::ListBox3, Placing::Sorted);
        model_.ShownEntry.clear();
        model_.ListBox1.Clear();
        model_.ListBox2.Clear();
    }
    Rule(Which::ListBox4);
}

// When a reset fails, the handler returns without renewing the button states.
void KonfigEditor::Btn8Click() {
    if (Qualifies(model_.ListBox4) && !Guarded([&] { RecordTypesBack(); }))
        return;
    Rule(Which::ListBox4);
}

// Chosen fields keep the order in which they were picked: field 5 and then field 2 stand as 5, 2.
void KonfigEditor::Btn1Click() {
    SingleMoveClick(Which::ListBox1, Which::ListBox2, Placing::AtEnd);
}

void KonfigEditor::Btn2Click() {
    WholeMoveClick(Which::ListBox1, Which::ListBox2);
}

// Going back, a field returns to its place by sequence number, so the order of picking is lost.
void KonfigEditor::Btn3Click() {
    SingleMoveClick(Which::ListBox2, Which::ListBox1, Placing::Sorted);
}

void KonfigEditor::Btn4Click() {
    WholeMoveClick(Which::ListBox2, Which::ListBox1);
}

// ---- lists and option controls -------------------------------------------------------------

namespace {
// An index outside the list, such as -1 for a click below the last item, becomes "no selection",
// so HasSelection can rely on the stored value.
void Select(KonfigModel::ListBox& list, int index) {
    list.ItemIndex = index >= 0 && index < static_cast<int>(list.Items.size()) ? index : -1;
}
} // namespace

void KonfigEditor::ListBox1Enter() {
    Rule(Which::ListBox1);
}

void KonfigEditor::ListBox2Enter() {
    Rule(Which::ListBox2);
}

void KonfigEditor::ListBox3Enter() {
    Rule(Which::ListBox3);
}

void KonfigEditor::ListBox4Enter() {
    Rule(Which::ListBox4);
}

void KonfigEditor::ListBox1Click(int index) {
    Select(model_.ListBox1, index);
    Rule(Which::ListBox1);
}

void KonfigEditor::ListBox2Click(int index) {
    Select(model_.ListBox2, index);
    Rule(Which::ListBox2);
}

void KonfigEditor::ListBox3Click(int index) {
    Select(model_.ListBox3, index);
    Rule(Which::ListBox3);
}

// Selecting a chosen record type swaps the field lists: those of the previous one are saved into
// the working copy first, then the lists are emptied and filled for the new one. "<Alle>" or a
// click without an item changes no field list.
void KonfigEditor::ListBox4Click(int index) {
    KonfigModel::ListBox& chosen = model_.ListBox4;
    Select(chosen, index);
    if (Qualifies(chosen) && HasSelection(chosen)) {
        const std::string entry = chosen.Items[static_cast<size_t>(chosen.ItemIndex)];
        if (!Guarded([&] {
                // Must come before the lists are cleared, or field moves of the previous record
                // type would be lost. If it throws, its lists and ShownEntry are still intact.
                model_.SaveFieldLists(model_.ShownEntry);
                // Never a shown record type with field lists that are not its own.
                model_.ShownEntry.clear();
                model_.ListBox1.Clear();
                model_.ListBox2.Clear();
                model_.LoadFieldLists(entry);
                // Set only after loading succeeded. After a failed load ShownEntry stays empty, so
                // a later save does not write incomplete lists into this record type's section.
                model_.ShownEntry = entry;
            }))
            return;
    }
    Rule(Which::ListBox4);
}

// Keeps the extension's input field usable exactly while the option is on, the same pairing that
// FormShow sets up. The change reaches the working copy when the options line is next written.
void KonfigEditor::CheckBox5Click(bool on) {
    model_.Options.UseExtension = on;
    model_.Edit1Enabled = on;
    if (on)
        port_.Focus(KonfigEditorPort::Control::Edit1);
}

void KonfigEditor::RBtn4TClick() {
    port_.Focus(KonfigEditorPort::Control::Edit3);
}
