/*
 * Holds the state behind the assignment dialog and turns its events into reads and writes of the
 * assignment file. Selecting a program stores the choice for the previous one before loading the
 * new one; deleting and closing store through the same StoreShownChoice. SelectedProgram, configs_
 * and CheckedIndex are stored as one set, so a store must come before any of them changes to
 * another program.
 */
#include "conversion/AssignmentDialog.h"

#include "conversion/AssignmentFile.h"
#include "conversion/AssignmentListing.h"
#include "platform/InOutError.h"
#include "platform/Paths.h"

#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

void AssignmentDialog::FormShow(const std::string& convertDir, const std::string& presetDir) {
    CheckedIndex = -1;
    SelectedProgram.clear();
    convertDir_ = convertDir;
    presetDir_ = presetDir;
    configs_.clear();
    configIndex_ = -1;
    programs_.clear();
    programIndex_ = -1;
    try {
        ListDevicePrograms(presetDir_, programs_);
        deleteEnabled_ = false;
        // Must come before AddNewPrograms, which reads the file and throws when it cannot be
        // opened.
        EnsureAssignmentFile(convertDir_, programs_);
        AddNewPrograms(convertDir_, programs_);
    } catch (const std::exception& error) {
        port_.ShowError(error);
    }
}

void AssignmentDialog::StoreShownChoice() {
    std::optional<std::string> config;
    // With nothing checked, config stays empty and the store removes the program's assignment.
    if (CheckedIndex >= 0 && CheckedIndex < static_cast<int>(configs_.size()))
        config = configs_[static_cast<size_t>(CheckedIndex)];
    StoreAssignment(convertDir_, SelectedProgram, config);
}

void AssignmentDialog::ListBox1Click(int index) {
    if (index < 0 || index >= static_cast<int>(programs_.size()))
        return;
    programIndex_ = index;
    try {
        // An empty list has nothing to check, so storing it would erase an assignment the user
        // never touched.
        if (!configs_.empty() && !SelectedProgram.empty())
            StoreShownChoice();
        SelectedProgram = programs_[static_cast<size_t>(index)];
        CheckedIndex = -1;
        configs_.clear();
        configIndex_ = -1;
        ListConversions(convertDir_, SelectedProgram, configs_);
        const std::string name = ReadAssignment(convertDir_, SelectedProgram);
        if (configs_.empty() || name.empty())
            return;
        // An assigned name that is not listed leaves CheckedIndex at -1, so the next store drops
        // that assignment.
        for (size_t i = 0; i < configs_.size(); ++i) {
            if (configs_[i] == name) {
                CheckedIndex = static_cast<int>(i);
                return;
            }
        }
    } catch (const std::exception& error) {
        port_.ShowError(error);
    }
}

void AssignmentDialog::CheckListBox1Click(int index) {
    if (index < 0 || index >= static_cast<int>(configs_.size()))
        return;
    configIndex_ = index;
    CheckedIndex = index;
    deleteEnabled_ = !configs_.empty();
}

void AssignmentDialog::CheckListBox1ClickCheck() {
    // Undoes an uncheck: the check returns to the selected row.
    if (configIndex_ >= 0)
        CheckedIndex = configIndex_;
}

void AssignmentDialog::BtnLoschenClick() {
    if (configs_.empty() || configIndex_ < 0)
        return;
    const std::string name = configs_[static_cast<size_t>(configIndex_)];
    if (!port_.ConfirmDelete(name))
        return;
    try {
        const std::string path = platform::paths::Join(convertDir_, name);
        struct stat st {};
        // unlink, never remove: a directory of that name is no configuration.
        const std::string onDisk = platform::paths::FromAnsi(path);
        // A file that is already gone is no error; its entry still leaves the list. lstat looks at
        // a link itself, so a dangling link is removed too.
        if (lstat(onDisk.c_str(), &st) == 0 && unlink(onDisk.c_str()) != 0)
            throw platform::InOutError(errno, path);
        configs_.erase(configs_.begin() + configIndex_);
        // Erasing shifts the later rows: after row 1 of three goes, old row 2 is row 1, so neither
        // index may be kept.
        configIndex_ = -1;
        CheckedIndex = -1;
        // Runs even when the list is now empty, unlike the other stores, because the assignment to
        // the deleted file must go.
        if (!SelectedProgram.empty())
            StoreShownChoice();
    } catch (const std::exception& error) {
        port_.ShowError(error);
    }
}

void AssignmentDialog::BtnCancelClick() {
    try {
        if (!configs_.empty() && !SelectedProgram.empty())
            StoreShownChoice();
    } catch (const std::exception& error) {
        port_.ShowError(error);
        // Keeps the dialog open, so the choice that was not stored is not lost.
        return;
    }
    port_.CloseDialog();
}

void AssignmentDialog::ListBox1Enter() {
    deleteEnabled_ = false;
}

void AssignmentDialog::CheckListBox1Enter() {
    deleteEnabled_ = false;
}
