#pragma once

#include "conversion/ConversionOptions.h"
#include "conversion/DeviceDescription.h"

#include <array>
#include <string>
#include <vector>

// The state of the configuration editor (the form TKonfigForm) without any widget, and the
// operations on descriptions and configurations that work on it and on files only. The editor
// dialog mirrors this state and calls these operations from its handlers; the maker-format
// conversion drives the same instance while the dialog is hidden, so what it leaves is what the
// editor shows next.
//
// Texts in the lists are ANSI; files hold them as the format says (see ConfigFormat.h). Every
// operation that reads the working copy needs it on disk at WorkingCopyPath(); every rewrite of
// a file goes through a scratch file beside it and leaves the old file as it was when it fails.
// File failures throw platform::InOutError and are reported by the caller.
//
// What stays for the editor's handlers (dialog, controller): showing the form, the moves between
// the lists with their enabling rules, the file dialogs and the caption.
class KonfigModel {
public:
    // One list box: its items in order and the selected index (-1 for none).
    struct ListBox {
        std::vector<std::string> Items;
        int ItemIndex = -1;
        void Clear() {
            Items.clear();
            ItemIndex = -1;
        }
        bool operator==(const ListBox&) const = default;
    };

    enum class NewConfigMode {
        NothingChosen = 1, // " list1", every field " fq: "
        AllChosen = 2      // " list2", every field " fz: "
    };

    ListBox ListBox1; // fields of ShownEntry not chosen (FieldEntry texts)
    ListBox ListBox2; // fields of ShownEntry chosen, in output order
    ListBox ListBox3; // record types not chosen (RecordTypeEntry texts)
    ListBox ListBox4; // record types chosen

    // The option controls RBtn1U ... CheckBox7, Edit1 (Extension) and Edit3 (OtherSeparator).
    // Set the radio buttons through SetRadio, which keeps their groups exclusive.
    ConversionOptions Options = ConversionOptions::EditorDefaults();
    bool Edit1Enabled = true;
    std::string Edit2; // the description path as the disabled edit shows it

    // The working copy is StartDir + WorkName: "ini.txt" for the editor; the maker-format
    // conversion sets "Konvert/ini.txt", which puts it into the conversion directory.
    std::string StartDir;
    std::string WorkName = "ini.txt";
    std::string ConfigName = "unknown.kfg"; // the configuration file being edited
    bool Unnamed = true;                    // no file name chosen yet
    std::string ShownEntry; // the record type whose fields ListBox1 and ListBox2 show, or empty

    // Enabled states: MoveButtons[0] is Btn1 ... MoveButtons[7] is Btn8.
    std::array<bool, 8> MoveButtons{};
    bool BtnVolEnabled = false;
    bool BtnRuckEnabled = false;
    bool BtnSpeichernEnabled = false;

    // The single item of every list in the complete state (string table entry 65303).
    std::string AllEntry = "<Alle>";

    const std::string& DescriptionPath() const { return descriptionPath_; }
    bool IsDts() const { return isDts_; }
    // Sets DescriptionPath and, from its ending, IsDts: the two never disagree.
    void SetDescriptionPath(const std::string& path);
    std::string WorkingCopyPath() const;

    // Turns a radio button of one of the two groups (umlauts: WindowsUmlauts, DosUmlauts;
    // separator: SepSemicolon, SepTab, SepComma, SepOther) on or off. On turns the others of its
    // group off; off turns none on.
    void SetRadio(bool ConversionOptions::*button, bool on);

    void ClearLists(); // ListBox1, ListBox2, ListBox3, ListBox4
    void EnableRecordButtons(bool b5, bool b6, bool b7, bool b8);
    void EnableFieldButtons(bool b1, bool b2, bool b3, bool b4);

    // Description operations.
    // Empties the four lists, then fills ListBox3 with one RecordTypeEntry per record-type line
    // of the description at DescriptionPath, numbered from 1 in file order.
    void LoadRecordTypes();
    // The fields of the record type whose name is the first word of `entry`, in description
    // order: those of every run of field lines at or after a line whose first word is that name.
    std::vector<ExtractedField> ExtractFields(const std::string& entry) const;

    // Writers and maintainers of the working copy (and of ConfigName).
    // A fresh working copy from ListBox3 and the description, without options line. The
    // description is opened first: a missing one leaves the working copy untouched.
    void WriteNewConfig(NewConfigMode mode);
    // Replaces every options line of the working copy by one from the option controls, or
    // appends one.
    void WriteOptionsLine();
    std::string BuildOptionFlags() const;
    // Rewrites the working copy: both record-type lists from ListBox3 and ListBox4, the section
    // whose line holds `entry` from column 5 with ListBox1 (" fq: ") and ListBox2 (" fz: "), the
    // other sections as they were, other lines dropped, a fresh options line last. Nothing when
    // `entry` is empty.
    void SaveFieldLists(const std::string& entry);
    // In the working copy, the fields of the section whose line holds `entry` from column 5
    // become not chosen.
    void ResetRecordFields(const std::string& entry);
    // When ListBox3 shows AllEntry: in the saved file ConfigName, every line that begins
    // " list2" becomes the complete marker.
    void WriteCompleteMarker();

    // Readers of the working copy.
    // Empties the four lists; from a working copy whose line 1 begins "source", takes the
    // description path (into Edit2 too) and fills ListBox3 (" list1") and ListBox4 (" list2").
    void ReadRecordLists();
    // With the complete marker in the working copy: every list holds only AllEntry and the eight
    // move buttons are disabled.
    void CheckCompleteMarker();
    // Sets the option controls, Edit1 and Edit3 from every options line, in file order.
    void ReadOptionsLine();
    // Appends the " fq: " fields of the section whose line holds `entry` from column 5 to
    // ListBox1 and its " fz: " fields to ListBox2.
    void LoadFieldLists(const std::string& entry);

private:
    DescriptionFields ReadDescriptionFields() const;

    std::string descriptionPath_;
    bool isDts_ = false;
};
