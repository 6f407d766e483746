#pragma once

#include <exception>
#include <string>
#include <vector>

// What the assignment dialog needs of its window.
class AssignmentDialogPort {
public:
    // The question before the configuration file `name` is deleted (Yes and No, No the answer
    // of Enter and Escape); true for Yes.
    virtual bool ConfirmDelete(const std::string& name) = 0;
    // A failed file operation, shown as the platform shows an input/output error.
    virtual void ShowError(const std::exception& error) = 0;
    virtual void CloseDialog() = 0;

protected:
    ~AssignmentDialogPort() = default;
};

// The assignment dialog without its widgets: the program list, the configuration list of the
// selected program with its single check, and the handlers; the window mirrors this state after
// every handler. A file error ends the handler at the failing step with the error shown; what it
// did before stays done.
class AssignmentDialog {
public:
    explicit AssignmentDialog(AssignmentDialogPort& port) : port_(port) {}

    // Each show: nothing selected, the programs listed, the assignment file created or given
    // the programs that are new.
    void FormShow(const std::string& convertDir, const std::string& presetDir);
    // A program selected: the choice made for the program shown so far is stored (when its
    // configuration list has items), then the new program's configurations are listed with its
    // assigned one checked.
    void ListBox1Click(int index);
    // A configuration selected: it becomes the only checked one, and "Löschen" is enabled.
    void CheckListBox1Click(int index);
    // A check box clicked: the selected configuration stays checked, so the check only moves.
    void CheckListBox1ClickCheck();
    // Asks, then erases the selected configuration's file and stores the program's assignment at
    // once, so that none names a file that is gone.
    void BtnLoschenClick();
    // Stores the shown program's choice, then closes; on a failure the dialog stays open.
    void BtnCancelClick();
    // A list receives the focus: "Löschen" is disabled.
    void ListBox1Enter();
    void CheckListBox1Enter();

    const std::vector<std::string>& Programs() const { return programs_; }
    int ProgramIndex() const { return programIndex_; } // selected in the program list, or -1
    const std::vector<std::string>& Configs() const { return configs_; }
    int ConfigIndex() const { return configIndex_; } // selected in the configuration list, or -1
    bool IsChecked(int index) const { return index >= 0 && index == CheckedIndex; }
    bool DeleteEnabled() const { return deleteEnabled_; }

    // Index of the checked configuration, -1 when none.
    int CheckedIndex = -1;
    // The program entry whose configurations are shown; empty before the first selection.
    std::string SelectedProgram;

private:
    void StoreShownChoice();

    AssignmentDialogPort& port_;
    std::string convertDir_;
    std::string presetDir_;
    std::vector<std::string> programs_;
    int programIndex_ = -1;
    std::vector<std::string> configs_;
    int configIndex_ = -1;
    bool deleteEnabled_ = false;
};
