#include "conversion/KonfigModel.h"

#include "conversion/ConfigFormat.h"
#include "conversion/FileReplacement.h"
#include "conversion/TextColumns.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "text/TextHelpers.h"

#include <algorithm>

namespace {

using platform::TextReader;

// `storedLine` is a section line that holds `entry` from column 5 on (in the editor's code page).
bool SectionHolds(const std::string& storedLine, const std::string& entry) {
    // The stored line is converted before the comparison because `entry` is ANSI; an umlaut would
    // otherwise differ. Everything from column 5 to the end counts, trailing blanks included.
    return config::IsSectionLine(storedLine) &&
           columns::From(OemToAnsiLine(storedLine), 5) == entry;
}

// The digit in `column`, 0 when it holds none.
int DigitAt(const std::string& line, long column) {
    const std::string_view c = columns::Copy(line, column, 1);
    return !c.empty() && c[0] >= '0' && c[0] <= '9' ? c[0] - '0' : 0;
}

} // namespace

void KonfigModel::SetDescriptionPath(const std::string& path) {
    descriptionPath_ = path;
    // ExtractFields picks the field terminator by isDts_ and the layout by the path, so both must
    // change together.
    isDts_ = IsDtsPath(path);
}

std::string KonfigModel::WorkingCopyPath() const {
    return platform::paths::Join(StartDir, WorkName);
}

void KonfigModel::SetRadio(bool ConversionOptions::*button, bool on) {
    using O = ConversionOptions;
    static const std::vector<bool O::*> kGroups[] = {
        {&O::WindowsUmlauts, &O::DosUmlauts},
        {&O::SepSemicolon, &O::SepTab, &O::SepComma, &O::SepOther}};
    // The whole group is cleared before the button is set, because the button is itself a member
    // of the group; the other order would leave it off. A button found in neither group is just
    // set.
    if (on)
        for (const std::vector<bool O::*>& group : kGroups)
            if (std::find(group.begin(), group.end(), button) != group.end())
                for (bool O::*member : group)
                    Options.*member = false;
    Options.*button = on;
}

void KonfigModel::ClearLists() {
    ListBox1.Clear();
    ListBox2.Clear();
    ListBox3.Clear();
    ListBox4.Clear();
}

void KonfigModel::EnableRecordButtons(bool b5, bool b6, bool b7, bool b8) {
    MoveButtons[4] = b5;
    MoveButtons[5] = b6;
    MoveButtons[6] = b7;
    MoveButtons[7] = b8;
}

void KonfigModel::EnableFieldButtons(bool b1, bool b2, bool b3, bool b4) {
    MoveButtons[0] = b1;
    MoveButtons[1] = b2;
    MoveButtons[2] = b3;
    MoveButtons[3] = b4;
}

void KonfigModel::LoadRecordTypes() {
    ClearLists();
    TextReader in(descriptionPath_);
    std::string line;
    if (in.ReadLine(line)) {
        std::string name = FirstWord(OemToAnsiLine(line));
        while (in.ReadLine(line)) {
            line = OemToAnsiLine(line);
            if (!IsRecordTypeLine(line)) {
                name = FirstWord(line);
                continue;
            }
            // The number comes from the list's size, which ClearLists has brought to 0: the first
            // entry gets 1, the fourth 4.
            const int number = static_cast<int>(ListBox3.Items.size()) + 1;
            ListBox3.Items.push_back(MakeRecordTypeEntry(name, number, RecordCodeOf(line)));
        }
    }
    in.Close();
}

DescriptionFields KonfigModel::ReadDescriptionFields() const {
    return DescriptionFields::Read(descriptionPath_, LayoutOf(descriptionPath_),
                                   isDts_ ? '.' : ':');
}

std::vector<ExtractedField> KonfigModel::ExtractFields(const std::string& entry) const {
    return ReadDescriptionFields().Of(FirstWord(entry));
}

void KonfigModel::WriteNewConfig(NewConfigMode mode) {
    // Read once for every record type, and before the working copy is touched.
    const DescriptionFields description = ReadDescriptionFields();
    const bool chosen = mode == NewConfigMode::AllChosen;
    const std::string prefix(chosen ? config::kChosenFieldPrefix : config::kOpenFieldPrefix);
    FileReplacement out(WorkingCopyPath());
    out.WriteLine(std::string(config::kSourcePrefix) + descriptionPath_);
    out.WriteLine(std::string(chosen ? config::kList2 : config::kList1));
    for (const std::string& entry : ListBox3.Items)
        out.WriteLine(AnsiToOemLine(entry));
    for (const std::string& entry : ListBox3.Items) {
        const std::vector<ExtractedField> fields = description.Of(FirstWord(entry));
        out.WriteLine(AnsiToOemLine(std::string(config::kSectionPrefix) + entry));
        int number = 0;
        for (const ExtractedField& field : fields)
            out.WriteLine(AnsiToOemLine(
                prefix + config::MakeFieldEntry(field.name, ++number, field.start, field.length)));
    }
    out.Commit();
}

std::string KonfigModel::BuildOptionFlags() const {
    return config::BuildOptionFlags(Options);
}

void KonfigModel::WriteOptionsLine() {
    const std::string optionsLine = config::MakeOptionsLine(Options);
    const std::string path = WorkingCopyPath();
    TextReader in(path);
    FileReplacement out(path);
    bool replaced = false;
    std::string line;
    while (in.ReadLine(line)) {
        if (config::IsOptionsLine(line)) {
            out.WriteLine(optionsLine);
            replaced = true;
        } else {
            out.WriteLine(line);
        }
    }
    // A copy fresh from WriteNewConfig has no options line, so this is where it gets its first
    // one. When the file holds two, both are replaced and nothing is appended.
    if (!replaced)
        out.WriteLine(optionsLine);
    // The reader has to be closed before Commit, since both work on the same path and Windows can
    // refuse to replace a file that is still open.
    in.Close();
    out.Commit();
}

void KonfigModel::SaveFieldLists(const std::string& entry) {
    if (entry.empty())
        return;
    const std::string path = WorkingCopyPath();
    TextReader in(path);
    FileReplacement out(path);
    std::string line;
    if (in.ReadLine(line))
        out.WriteLine(line);
    out.WriteLine(std::string(config::kList1));
    for (const std::string& item : ListBox3.Items)
        out.WriteLine(AnsiToOemLine(item));
    out.WriteLine(std::string(config::kList2));
    for (const std::string& item : ListBox4.Items)
        out.WriteLine(AnsiToOemLine(item));
    bool droppingOldFields = false;
    while (in.ReadLine(line)) {
        // Only the unbroken run of field lines after the rewritten section is dropped. The line
        // that ends the run goes through the tests below, so a section that follows at once is
        // kept with its fields.
        if (droppingOldFields && config::IsFieldLine(line))
            continue;
        droppingOldFields = false;
        if (config::IsFieldLine(line)) {
            out.WriteLine(line);
        } else if (config::IsSectionLine(line)) {
            out.WriteLine(line);
            // When no section holds `entry`, the contents of ListBox1 and ListBox2 are written
            // nowhere, while the record lists and the options line are still renewed.
            if (!SectionHolds(line, entry))
                continue;
            // Open fields must come before chosen ones: LoadFieldLists reads one run of each in
            // this order and would stop early if they were mixed. The order within ListBox2 is
            // kept.
            for (const std::string& field : ListBox1.Items)
                out.WriteLine(AnsiToOemLine(std::string(config::kOpenFieldPrefix) + field));
            for (const std::string& field : ListBox2.Items)
                out.WriteLine(AnsiToOemLine(std::string(config::kChosenFieldPrefix) + field));
            droppingOldFields = true;
        }
        // Every other line (the old lists, options lines) is dropped.
    }
    out.WriteLine(config::MakeOptionsLine(Options));
    in.Close();
    out.Commit();
}

void KonfigModel::ResetRecordFields(const std::string& entry) {
    const std::string path = WorkingCopyPath();
    TextReader in(path);
    FileReplacement out(path);
    std::string line;
    bool inSection = false;
    while (in.ReadLine(line)) {
        if (inSection && config::IsFieldLine(line)) {
            // Only the first four characters are exchanged, so " fz: X" becomes " fq: X". The rest
            // stays in the file's code page and needs no conversion, and the fields keep their
            // places.
            out.WriteLine(config::IsChosenFieldLine(line) ? " fq:" + line.substr(4) : line);
            continue;
        }
        // The line that ends a reset section is carried over without being tested itself.
        const bool endsSection = inSection;
        inSection = !endsSection && SectionHolds(line, entry);
        out.WriteLine(line);
    }
    in.Close();
    out.Commit();
}

void KonfigModel::WriteCompleteMarker() {
    // Only the first item is looked at, as the complete state puts AllEntry there. The file
    // changed is ConfigName, not the working copy, so it must already have been saved.
    if (ListBox3.Items.empty() || ListBox3.Items.front() != AllEntry)
        return;
    TextReader in(ConfigName);
    FileReplacement out(ConfigName);
    const std::string marker = config::CompleteMarker();
    std::string line;
    while (in.ReadLine(line))
        out.WriteLine(columns::StartsWith(line, config::kList2) ? marker : line);
    in.Close();
    out.Commit();
}

void KonfigModel::ReadRecordLists() {
    ClearLists();
    TextReader in(WorkingCopyPath());
    std::string line;
    // Without a source line the lists stay empty, while the description path and Edit2 keep their
    // former values.
    if (!in.ReadLine(line) || !columns::StartsWith(line, "source")) {
        in.Close();
        return;
    }
    SetDescriptionPath(std::string(columns::From(line, 9)));
    Edit2 = descriptionPath_;
    ListBox* current = nullptr;
    while (in.ReadLine(line)) {
        line = OemToAnsiLine(line);
        if (config::IsListHeader(line)) {
            // Column 6 is the digit of the header: in " list1" the blank is column 1 and the "1"
            // column 6. Any other digit leads to ListBox4. Lines before the first header belong to
            // no list and are passed over.
            current = columns::Copy(line, 6, 1) == "1" ? &ListBox3 : &ListBox4;
            continue;
        }
        if (config::IsSectionLine(line) || config::IsFieldLine(line) || config::IsOptionsLine(line))
            continue;
        // An entry whose record name is empty begins with blanks and is an entry all the same.
        if (current != nullptr)
            current->Items.push_back(line);
    }
    in.Close();
}

void KonfigModel::CheckCompleteMarker() {
    TextReader in(WorkingCopyPath());
    bool present = false;
    std::string line;
    while (in.ReadLine(line)) {
        line = OemToAnsiLine(line);
        if (columns::Copy(line, 2, 5) == "list2" && columns::Copy(line, 10, 5) == "volst")
            present = true;
    }
    in.Close();
    if (!present)
        return;
    // This replaces whatever ReadRecordLists has put into the lists, so it has to run after it; in
    // the reverse order the single entries would be lost.
    for (ListBox* list : {&ListBox1, &ListBox2, &ListBox3, &ListBox4}) {
        list->Clear();
        list->Items.push_back(AllEntry);
    }
    EnableRecordButtons(false, false, false, false);
    EnableFieldButtons(false, false, false, false);
}

void KonfigModel::ReadOptionsLine() {
    TextReader in(WorkingCopyPath());
    std::string line;
    while (in.ReadLine(line)) {
        if (!config::IsOptionsLine(line))
            continue;
        const auto flag = [&line](long column) {
            return config::DigitToFlag(DigitAt(line, column));
        };
        // The order matters when a line has several flags of a group set, because each SetRadio
        // that turns one on clears the others: with columns 11 and 17 both on, SepOther remains. A
        // flag that is off clears only its own button.
        SetRadio(&ConversionOptions::WindowsUmlauts, flag(7));
        SetRadio(&ConversionOptions::DosUmlauts, flag(9));
        SetRadio(&ConversionOptions::SepSemicolon, flag(11));
        SetRadio(&ConversionOptions::SepTab, flag(13));
        SetRadio(&ConversionOptions::SepComma, flag(15));
        SetRadio(&ConversionOptions::SepOther, flag(17));
        // SepOther must be settled first, since column 35 is taken only when that button is on.
        // The extension in columns 37 to 39 is read whether or not it is in use.
        Options.OtherSeparator = Options.SepOther ? std::string(columns::Copy(line, 35, 1)) : "";
        Options.UseHeadings = flag(19);
        Options.QuoteData = flag(21);
        Options.TrimBlanks = flag(23);
        Options.ExtraConversion = flag(25);
        Options.UseExtension = flag(27);
        Options.Extension = std::string(columns::Copy(line, 37, 3));
        Edit1Enabled = Options.UseExtension;
        Options.OneFile = flag(29);
        Options.DeleteOriginal = flag(31);
    }
    in.Close();
}

void KonfigModel::LoadFieldLists(const std::string& entry) {
    TextReader in(WorkingCopyPath());
    std::string line;
    bool found = false;
    // The search passes raw lines, because SectionHolds does the conversion itself; converting
    // them here too would spoil umlauts. The first matching section ends the search.
    while (!found && in.ReadLine(line))
        found = SectionHolds(line, entry);
    if (found) {
        const auto next = [&] {
            if (!in.ReadLine(line))
                return false;
            line = OemToAnsiLine(line);
            return true;
        };
        bool more = next();
        // Texts start at column 6, behind a prefix of five characters such as " fq: ". Items are
        // appended, so a caller that wants only this section's fields must empty both lists
        // beforehand.
        for (; more && config::IsOpenFieldLine(line); more = next())
            ListBox1.Items.push_back(std::string(columns::From(line, 6)));
        for (; more && config::IsChosenFieldLine(line); more = next())
            ListBox2.Items.push_back(std::string(columns::From(line, 6)));
    }
    in.Close();
}
