#pragma once

#include "conversion/KonfigModel.h"

#include <exception>
#include <optional>
#include <string>

// What the configuration editor needs of its window.
class KonfigEditorPort {
public:
    enum class Control { ListBox1, ListBox2, ListBox3, ListBox4, Edit1, Edit3 };

    // The open dialog in `initialDir` with `filter` ("Text (*.a)|*.a"); the chosen path (CP1252),
    // or nothing when it was cancelled or refused as a name CP1252 cannot hold.
    virtual std::optional<std::string> OpenDialog(const std::string& initialDir,
                                                  const std::string& filter) = 0;
    // The save dialog for configurations, showing the directory of `proposedPath` and proposing
    // its file name; a name typed without extension gets ".kfg", an existing file is replaced
    // without a question.
    virtual std::optional<std::string> SaveDialog(const std::string& proposedPath) = 0;
    // A failed file operation, shown as the platform shows an input/output error.
    virtual void ShowError(const std::exception& error) = 0;
    virtual void SetHourglass(bool on) = 0;
    // Moves the focus without running the control's enter handler; the editor runs it itself.
    virtual void Focus(Control control) = 0;
    virtual void CloseDialog() = 0;

protected:
    ~KonfigEditorPort() = default;
};

// The folders of the editor, each ending with "/".
struct KonfigEditorDirs {
    std::string StartDir;   // holds the working copy "ini.txt"
    std::string ConvertDir; // the configurations
    std::string PresetDir;  // the device descriptions
};

// The texts of the string table that the editor uses, in the interface language (ANSI).
struct KonfigEditorTexts {
    std::string CaptionPrefix = "Konvertierung konfigurieren - ";                           // 65301
    std::string UnnamedCaption = "Konvertierung konfigurieren - unbenannt";                 // 65302
    std::string DescriptionFilter = "TK_90 -, Corvath - Dateien (*.due,*.dts)|*.due;*.dts"; // 65299
    std::string ConfigFilter = "Konvertierungsdateien (*.kfg)|*.kfg";                       // 65300
    std::string AllEntry = "<Alle>";                                                        // 65303
};

// The handlers of the configuration editor over its model: New, Open, Save, Save as, the
// complete configuration and the reset, the eight moves between the lists with their enabling
// rules. The window mirrors the model, the caption and the menu's enabled states after every
// handler. A file error ends a handler at the failing step with the error shown; what the
// handler did before stays done.
//
// The model is the one instance that the maker-format conversion also works on while the
// editor is hidden; the editor takes over what that left at its next show.
class KonfigEditor {
public:
    KonfigEditor(KonfigModel& model, KonfigEditorPort& port) : model_(model), port_(port) {}

    // Each show: caption "unbenannt", the lists and the shown record type emptied, every button
    // disabled, the working copy "ini.txt" in StartDir, ConfigName "unknown.kfg", Edit3 emptied,
    // Edit1 enabled as CheckBox5 is.
    void FormShow(const KonfigEditorDirs& dirs, const KonfigEditorTexts& texts = {});
    // The first activation after a show empties Edit2; a return from a file dialog is none.
    void FormActivate();

    // New: a description chosen in PresetDir gives a fresh working copy with nothing chosen.
    void Neu1Click();
    // Open: a configuration chosen in ConvertDir is copied to the working copy and shown.
    void ffen1Click();
    // Save: the shown state into the working copy, then the working copy to ConfigName (asking
    // for a name while the configuration is unnamed), with the complete marker when "<Alle>" is
    // shown.
    void Speichern1Click();
    void BtnSpeichernClick() { Speichern1Click(); }
    // Save as: as Save, always asking for the name, without the complete marker.
    void Speichernunter1Click();
    void Beenden1Click();
    void BtnCancelClick();
    // Every record type and field chosen: the lists show "<Alle>".
    void BtnVolClick();
    // Back to every record type in the source list with nothing chosen.
    void BtnRuckClick();

    // The moves: Btn5 ">", Btn6 ">>", Btn7 "<", Btn8 "<<" between ListBox3 and ListBox4 (record
    // types); Btn1 ... Btn4 the same between ListBox1 and ListBox2 (fields of ShownEntry).
    void Btn1Click();
    void Btn2Click();
    void Btn3Click();
    void Btn4Click();
    void Btn5Click();
    void Btn6Click();
    void Btn7Click();
    void Btn8Click();

    // A list entered: its enabling rule. A click (a changed selection) selects `index` first.
    void ListBox1Enter();
    void ListBox2Enter();
    void ListBox3Enter();
    void ListBox4Enter();
    void ListBox1Click(int index);
    void ListBox2Click(int index);
    void ListBox3Click(int index);
    // Saves the fields of the record type shown so far and shows those of the selected one.
    void ListBox4Click(int index);

    // CheckBox5 "Extension" clicked: Edit1 enabled and focused, or disabled.
    void CheckBox5Click(bool on);
    // RBtn4T "Andere" clicked: the focus goes into Edit3.
    void RBtn4TClick();

    // The sequence number of an entry: the whole number at the start of its columns 51 to 60,
    // blanks before it skipped; 0 without one.
    static long long SequenceNumber(const std::string& entry);
    // Where an entry with sequence number `number` goes into `list`: before the first entry
    // whose number is at least `number`; the list's count (append) when there is none, and -1
    // (append) for a number of 0 or below.
    static int FindInsertIndex(long long number, const KonfigModel::ListBox& list);

    KonfigModel& Model() { return model_; }
    const KonfigModel& Model() const { return model_; }
    const std::string& Caption() const { return caption_; }
    // The menu items "&Speichern" and "Speichern &unter...": usable once New or Open has run.
    bool SaveMenuEnabled() const { return saveMenuEnabled_; }
    // The file name that the save dialog holds: "unknown.kfg" at first.
    const std::string& SaveDialogName() const { return saveDialogName_; }

private:
    enum class Placing { Sorted, AtEnd };
    enum class Which { ListBox1, ListBox2, ListBox3, ListBox4 };

    KonfigModel::ListBox& List(Which which);
    bool IsComplete() const;
    // A list that has items and does not show "<Alle>".
    bool Qualifies(const KonfigModel::ListBox& list) const;
    void Rule(Which list);
    void FocusAndEnter(Which list);
    static void Place(KonfigModel::ListBox& target, const std::string& entry, Placing placing);
    static void RemoveAt(KonfigModel::ListBox& list, int index);
    // A move of the selected item, or of every item, without anything further.
    void MoveSelected(Which from, Which to, Placing placing);
    void MoveAll(Which from, Which to);
    // The buttons ">", "<" (nothing without a selection) and ">>", "<<" between two lists, each
    // followed by the source list's rule.
    void SingleMoveClick(Which from, Which to, Placing placing);
    void WholeMoveClick(Which from, Which to);
    void RecordTypesBack(); // the steps of Btn8 "<<"
    void SaveShownState();  // step 1 of Save and Save as
    void ShowNamed(const std::string& configName);
    // Runs a handler's steps; a file error ends them and is shown.
    template <class Steps> bool Guarded(Steps steps);

    KonfigModel& model_;
    KonfigEditorPort& port_;
    KonfigEditorDirs dirs_;
    KonfigEditorTexts texts_;
    std::string caption_;
    std::string saveDialogName_ = "unknown.kfg";
    bool saveMenuEnabled_ = false;
    bool activatedSinceShow_ = false;
};
