/*
 * Plays the user of AssignmentDialog without a window: the tests call its click handlers, then
 * compare its lists and indices, the bytes of the assignment file and what FakePort recorded.
 * FormShow has to come first, as it hands over the folders and fills the program list.
 * ListBox1Click then lists the configurations made from that program's description, and
 * CheckListBox1Click checks one. The choice stays in the dialog until another program is selected,
 * BtnCancelClick runs or a deletion succeeds; then the file is brought into line. Every test has
 * its own temporary folders, so none depends on another.
 */
#include "AssignmentFixture.h"

#include "conversion/AssignmentDialog.h"

#include <deque>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Takes the place of the user and the window: it replies to the delete question from a queue and
// records names, error texts and closings for the test to compare.
struct FakePort : AssignmentDialogPort {
    bool ConfirmDelete(const std::string& name) override {
        questions.push_back(name);
        // The front is read before it is popped, and an empty queue is not touched. With answers =
        // {false} the first question gets No and the next one Yes.
        const bool yes = answers.empty() || answers.front();
        if (!answers.empty())
            answers.pop_front();
        return yes;
    }
    void ShowError(const std::exception& error) override { errors.push_back(error.what()); }
    void CloseDialog() override { ++closed; }

    std::deque<bool> answers; // Yes when empty
    std::vector<std::string> questions;
    std::vector<std::string> errors;
    int closed = 0;
};

class AssignmentDialogTest : public testing::Test {
protected:
    void Show() { dialog.FormShow(fx.convertDir, fx.presetDir); }
    // Asks for every item instead of trusting CheckedIndex, so a second checked box would show up
    // here.
    std::vector<int> Checked() const {
        std::vector<int> checked;
        for (int i = 0; i < static_cast<int>(dialog.Configs().size()); ++i) {
            if (dialog.IsChecked(i))
                checked.push_back(i);
        }
        return checked;
    }
    using Names = std::vector<std::string>;

    AssignmentFixture fx;
    // Declared before dialog, which is constructed with it: members are built in this order and
    // destroyed in reverse, so the port outlives the dialog.
    FakePort port;
    AssignmentDialog dialog{port};
};

// The fixture writes no assignment file, so its two lines come from this show, in the order of the
// program list.
TEST_F(AssignmentDialogTest, ShowListsTheProgramsAndWritesTheFile) {
    Show();
    EXPECT_EQ(dialog.Programs(), (Names{fx.Prog1(), fx.Prog2()}));
    EXPECT_EQ(dialog.ProgramIndex(), -1);
    EXPECT_TRUE(dialog.Configs().empty());
    EXPECT_EQ(dialog.CheckedIndex, -1);
    EXPECT_EQ(dialog.SelectedProgram, "");
    EXPECT_FALSE(dialog.DeleteEnabled());
    EXPECT_EQ(fx.Pkk(), "WZ: PROG1.DUE\r\nWZ: PROG2.DTS\r\n");
    EXPECT_TRUE(port.errors.empty());
}

// The worked example: choose PROG1B.KFG for the first program, select the second, come back.
TEST_F(AssignmentDialogTest, AChoiceIsStoredWhenAnotherProgramIsSelected) {
    Show();
    dialog.ListBox1Click(0);
    EXPECT_EQ(dialog.SelectedProgram, fx.Prog1());
    EXPECT_EQ(dialog.Configs(), (Names{"PROG1A.KFG", "PROG1B.KFG"}));
    EXPECT_EQ(Checked(), std::vector<int>{});
    EXPECT_EQ(dialog.ConfigIndex(), -1);

    // A single click both selects the item and checks its box; no separate call of
    // CheckListBox1ClickCheck is needed.
    dialog.CheckListBox1Click(1);
    EXPECT_EQ(Checked(), std::vector<int>{1});
    EXPECT_EQ(dialog.CheckedIndex, 1);
    EXPECT_TRUE(dialog.DeleteEnabled());
    EXPECT_EQ(fx.Pkk(), "WZ: PROG1.DUE\r\nWZ: PROG2.DTS\r\n"); // nothing stored yet

    // Leaving the first program writes its choice directly below its WZ line. The list is then
    // empty because both configurations name PROG1.DUE as their source.
    dialog.ListBox1Click(1);
    EXPECT_EQ(fx.Pkk(), "WZ: PROG1.DUE\r\n kfg: PROG1B.KFG\r\nWZ: PROG2.DTS\r\n");
    EXPECT_TRUE(dialog.Configs().empty());
    EXPECT_EQ(dialog.CheckedIndex, -1);

    dialog.ListBox1Click(0);
    EXPECT_EQ(Checked(), std::vector<int>{1});
    EXPECT_EQ(dialog.CheckedIndex, 1);
    EXPECT_TRUE(port.errors.empty());
}

TEST_F(AssignmentDialogTest, TheCheckOnlyMoves) {
    Show();
    dialog.ListBox1Click(0);
    dialog.CheckListBox1ClickCheck(); // nothing selected: nothing checked
    EXPECT_EQ(Checked(), std::vector<int>{});
    dialog.CheckListBox1Click(0);
    dialog.CheckListBox1ClickCheck(); // its own box: stays checked
    EXPECT_EQ(Checked(), std::vector<int>{0});
    dialog.CheckListBox1Click(1);
    EXPECT_EQ(Checked(), std::vector<int>{1});
    dialog.CheckListBox1Click(5); // no such item
    EXPECT_EQ(Checked(), std::vector<int>{1});
    // The check went from 0 to 1 and back, so closing must store PROG1A.KFG and leave no trace of
    // PROG1B.KFG.
    dialog.CheckListBox1Click(0);
    dialog.BtnCancelClick();
    EXPECT_EQ(fx.Pkk(), "WZ: PROG1.DUE\r\n kfg: PROG1A.KFG\r\nWZ: PROG2.DTS\r\n");
}

TEST_F(AssignmentDialogTest, FocusInAListDisablesDelete) {
    Show();
    dialog.ListBox1Click(0);
    // Both focus handlers go through the same steps; the click at the start of each pass enables
    // the button again, so the second pass does not profit from the first.
    for (void (AssignmentDialog::*enter)() :
         {&AssignmentDialog::ListBox1Enter, &AssignmentDialog::CheckListBox1Enter}) {
        dialog.CheckListBox1Click(0);
        EXPECT_TRUE(dialog.DeleteEnabled());
        (dialog.*enter)();
        EXPECT_FALSE(dialog.DeleteEnabled());
    }
}

// An empty configuration list means there was nothing to choose from, not that the user chose
// nothing. PROG2.DTS has no configurations, so its OLD.KFG line has to survive both a change of
// program and closing.
TEST_F(AssignmentDialogTest, BeendenStoresAndClosesOnlyWhenTheListHasItems) {
    fx.SetPkk("WZ: PROG1.DUE\r\nWZ: PROG2.DTS\r\n kfg: OLD.KFG\r\n");
    Show();
    dialog.BtnCancelClick(); // nothing selected
    EXPECT_EQ(port.closed, 1);

    Show();
    dialog.ListBox1Click(1); // a program without configurations keeps its assignment
    dialog.ListBox1Click(0);
    EXPECT_EQ(fx.Pkk(), "WZ: PROG1.DUE\r\nWZ: PROG2.DTS\r\n kfg: OLD.KFG\r\n");
    // Leaving the first program does store, as its list has two items, but with nothing checked
    // and no kfg line present the bytes stay the same.
    dialog.ListBox1Click(1);
    dialog.BtnCancelClick();
    EXPECT_EQ(port.closed, 2);
    EXPECT_EQ(fx.Pkk(), "WZ: PROG1.DUE\r\nWZ: PROG2.DTS\r\n kfg: OLD.KFG\r\n");

    Show();
    dialog.ListBox1Click(0);
    dialog.CheckListBox1Click(0);
    dialog.BtnCancelClick();
    EXPECT_EQ(port.closed, 3);
    EXPECT_EQ(fx.Pkk(), "WZ: PROG1.DUE\r\n kfg: PROG1A.KFG\r\nWZ: PROG2.DTS\r\n kfg: OLD.KFG\r\n");
    EXPECT_TRUE(port.errors.empty());
}

// Stored names are compared exactly with the listed ones: other case, a missing file or a trailing
// blank is no match. As the list has items but no check, leaving the program stores "no
// configuration", which takes the kfg line out.
TEST_F(AssignmentDialogTest, AnAssignedNameNotInTheListChecksNothingAndIsRemovedByTheNextStore) {
    for (const char* stored : {"prog1b.kfg", "GONE.KFG", "PROG1B.KFG "}) {
        fx.SetPkk(std::string("WZ: PROG1.DUE\r\n kfg: ") + stored + "\r\nWZ: PROG2.DTS\r\n");
        Show();
        dialog.ListBox1Click(0);
        EXPECT_EQ(dialog.CheckedIndex, -1) << stored;
        EXPECT_EQ(Checked(), std::vector<int>{}) << stored;
        dialog.ListBox1Click(1);
        EXPECT_EQ(fx.Pkk(), "WZ: PROG1.DUE\r\nWZ: PROG2.DTS\r\n") << stored;
    }
}

TEST_F(AssignmentDialogTest, DeleteAsksAndOnYesErasesAndStoresAtOnce) {
    fx.SetPkk("WZ: PROG1.DUE\r\n kfg: PROG1B.KFG\r\nWZ: PROG2.DTS\r\n");
    Show();
    dialog.ListBox1Click(0);
    dialog.BtnLoschenClick(); // nothing selected
    EXPECT_TRUE(port.questions.empty());

    dialog.CheckListBox1Click(1);
    // Just one No is queued, so the second question below finds the queue empty and gets Yes.
    port.answers = {false};
    dialog.BtnLoschenClick();
    EXPECT_EQ(port.questions, Names{"PROG1B.KFG"});
    EXPECT_TRUE(fs::exists(fx.convertDir + "PROG1B.KFG"));
    EXPECT_EQ(dialog.Configs().size(), 2u);
    EXPECT_EQ(dialog.CheckedIndex, 1);

    dialog.BtnLoschenClick();
    EXPECT_FALSE(fs::exists(fx.convertDir + "PROG1B.KFG"));
    EXPECT_EQ(dialog.Configs(), Names{"PROG1A.KFG"});
    EXPECT_EQ(dialog.CheckedIndex, -1);
    EXPECT_EQ(dialog.ConfigIndex(), -1);
    // No program was selected and the dialog was not closed since the deletion, so the deletion
    // itself removed the kfg line.
    EXPECT_EQ(fx.Pkk(), "WZ: PROG1.DUE\r\nWZ: PROG2.DTS\r\n");

    dialog.BtnLoschenClick(); // right after a deletion nothing is selected
    EXPECT_EQ(port.questions.size(), 2u);
    EXPECT_TRUE(port.errors.empty());
}

// After the last item is deleted the list is empty, and closing with an empty list stores nothing.
// The deletion must therefore store by itself, or the kfg line would outlive its file.
TEST_F(AssignmentDialogTest, DeletingTheLastConfigurationRemovesItsAssignment) {
    fx.SetPkk("WZ: PROG1.DUE\r\n kfg: PROG1A.KFG\r\nWZ: PROG2.DTS\r\n");
    fs::remove(fx.convertDir + "PROG1B.KFG");
    Show();
    dialog.ListBox1Click(0);
    dialog.CheckListBox1Click(0);
    dialog.BtnLoschenClick();
    EXPECT_TRUE(dialog.Configs().empty());
    EXPECT_EQ(fx.Pkk(), "WZ: PROG1.DUE\r\nWZ: PROG2.DTS\r\n");
    dialog.BtnCancelClick();
    EXPECT_EQ(port.closed, 1);
}

// The aim of a deletion is that the file is gone, so one that has vanished in the meantime counts
// as success and not as an error.
TEST_F(AssignmentDialogTest, DeletingAFileAlreadyGoneRemovesTheItem) {
    Show();
    dialog.ListBox1Click(0);
    dialog.CheckListBox1Click(0);
    fs::remove(fx.convertDir + "PROG1A.KFG");
    dialog.BtnLoschenClick();
    EXPECT_EQ(dialog.Configs(), Names{"PROG1B.KFG"});
    EXPECT_TRUE(port.errors.empty());
}

TEST_F(AssignmentDialogTest, AFileThatCannotBeErasedStaysListedAndChecked) {
    Show();
    dialog.ListBox1Click(0);
    dialog.CheckListBox1Click(1);
    fs::remove(fx.convertDir + "PROG1B.KFG");
    // A folder with something in it cannot be removed by a plain remove, whatever rights the test
    // runs with.
    fs::create_directory(fx.convertDir + "PROG1B.KFG");
    testfiles::Put(fx.convertDir + "PROG1B.KFG/inside", "x");
    dialog.BtnLoschenClick();
    ASSERT_EQ(port.errors.size(), 1u);
    EXPECT_NE(port.errors[0].find("PROG1B.KFG"), std::string::npos) << port.errors[0];
    EXPECT_EQ(dialog.Configs().size(), 2u);
    EXPECT_EQ(dialog.CheckedIndex, 1);
    EXPECT_TRUE(fs::exists(fx.convertDir + "PROG1B.KFG/inside"));
}

TEST_F(AssignmentDialogTest, AnUnreadableDescriptionEndsTheShow) {
    // A link to nothing is found by name but cannot be opened. AAA.DUE sorts before it and stays
    // listed; PROG1.DUE and PROG2.DTS come after it and are not reached.
    fs::create_symlink(fx.presetDir + "gone.due", fx.presetDir + "PROG0.DUE");
    fx.Description("AAA.DUE", "Erster");
    Show();
    EXPECT_EQ(port.errors.size(), 1u);
    EXPECT_EQ(dialog.Programs(), Names{ProgramEntry("Erster", "AAA.DUE")});
    EXPECT_FALSE(fx.PkkExists()); // the file is not brought up to date at this show
}

// A missing description folder is no error: it gives no programs and an empty assignment file.
// Without the conversion folder that file cannot be created, which is reported once.
TEST_F(AssignmentDialogTest, MissingFoldersGiveEmptyListsAndTheFileError) {
    fs::remove_all(fx.presetDir);
    Show();
    EXPECT_TRUE(dialog.Programs().empty());
    EXPECT_TRUE(port.errors.empty());
    EXPECT_EQ(fx.Pkk(), "");

    fs::remove_all(fx.convertDir);
    Show();
    EXPECT_EQ(port.errors.size(), 1u);
}

TEST_F(AssignmentDialogTest, AnUnreadableConfigurationLeavesNothingChecked) {
    fx.SetPkk("WZ: PROG1.DUE\r\n kfg: PROG1A.KFG\r\nWZ: PROG2.DTS\r\n");
    // Sorts between PROG1A.KFG and PROG1B.KFG, so the listing breaks off after one item. The
    // stored name is that very item, yet it stays unchecked because the error ends the selection
    // first.
    fs::create_symlink(fx.convertDir + "gone.kfg", fx.convertDir + "PROG1AA.KFG");
    Show();
    dialog.ListBox1Click(0);
    EXPECT_EQ(port.errors.size(), 1u);
    EXPECT_EQ(dialog.Configs(), Names{"PROG1A.KFG"});
    EXPECT_EQ(dialog.CheckedIndex, -1);
}

TEST_F(AssignmentDialogTest, AFailedStoreKeepsTheShownProgramAndTheDialogOpen) {
    Show();
    dialog.ListBox1Click(0);
    dialog.CheckListBox1Click(1);
    // A store rewrites an existing file and does not create one, so removing it makes the store
    // fail.
    fs::remove(fx.PkkPath());

    dialog.ListBox1Click(1);
    EXPECT_EQ(port.errors.size(), 1u);
    // The list box already stands on the second program while SelectedProgram and the
    // configurations still belong to the first. Storing has to go by SelectedProgram; by
    // ProgramIndex the choice would land under the wrong program.
    EXPECT_EQ(dialog.ProgramIndex(), 1);
    EXPECT_EQ(dialog.SelectedProgram, fx.Prog1());
    EXPECT_EQ(dialog.Configs().size(), 2u);
    EXPECT_EQ(dialog.CheckedIndex, 1);

    dialog.BtnCancelClick();
    EXPECT_EQ(port.errors.size(), 2u);
    EXPECT_EQ(port.closed, 0);

    // Once the file is back, the next selection stores the choice that was kept.
    fx.SetPkk("WZ: PROG1.DUE\r\nWZ: PROG2.DTS\r\n");
    dialog.ListBox1Click(1);
    EXPECT_EQ(fx.Pkk(), "WZ: PROG1.DUE\r\n kfg: PROG1B.KFG\r\nWZ: PROG2.DTS\r\n");
    EXPECT_EQ(dialog.SelectedProgram, fx.Prog2());
}

// Folders and names beyond ASCII. The listings give CP1252 names, the assignment file holds them
// as CP1252 bytes, deleting erases the UTF-8 file; a name CP1252 cannot hold ("Ω") is left out
// of both lists, since it could neither be a key nor be named again.
TEST_F(AssignmentDialogTest, NamesBeyondAsciiAndOnesCp1252CannotHold) {
    // This is the path in CP1252, as the dialog gets it; onDisk is the same path in UTF-8. The
    // literal is split after \xDF because a hex escape takes in all hex digits that follow, and
    // "e" is one.
    const std::string site = fx.startDir + "Au\xDF"
                                           "endienst/";
    const std::string onDisk = fx.startDir + "Au\u00dfendienst/";
    const std::string presetDir = site + "Vorgaben/";
    const std::string convertDir = site + "Konvert/";
    fs::create_directories(onDisk + "Vorgaben");
    fs::create_directories(onDisk + "Konvert");
    for (const char* name : {"Gr\u00f6\u00dfe.due", "\u03a9.due"})
        testfiles::Put(onDisk + "Vorgaben/" + name, "Beschreibung\r\nInventur\r\nAD 1 10\r\n");
    for (const char* name : {"Gr\u00f6\u00dfe.kfg", "Donn\u00e9es.kfg", "\u03a9.kfg"})
        testfiles::Put(onDisk + "Konvert/" + name,
                       "source: " + presetDir + "Gr\xF6\xDF" + "e.due\r\n list1\r\n");
    dialog.FormShow(convertDir, presetDir);
    EXPECT_EQ(dialog.Programs(), Names{ProgramEntry("Inventur", "Gr\xF6\xDF"
                                                                "e.due")});
    dialog.ListBox1Click(0);
    EXPECT_EQ(dialog.Configs(), (Names{"Donn\xE9"
                                       "es.kfg",
                                       "Gr\xF6\xDF"
                                       "e.kfg"}));
    // Item 1 is the name with "G", as "D" sorts before it; item 0 is left for the deletion below.
    dialog.CheckListBox1Click(1);
    dialog.BtnCancelClick();
    EXPECT_EQ(testfiles::Get(onDisk + "Konvert/Quorrin32.pkk"), "WZ: Gr\xF6\xDF"
                                                                "e.due\r\n kfg: Gr\xF6\xDF"
                                                                "e.kfg\r\n");
    dialog.CheckListBox1Click(0);
    dialog.BtnLoschenClick();
    EXPECT_EQ(port.questions, Names{"Donn\xE9"
                                    "es.kfg"});
    EXPECT_FALSE(fs::exists(onDisk + "Konvert/Donn\u00e9es.kfg"));
    EXPECT_TRUE(fs::exists(onDisk + "Konvert/\u03a9.kfg"));
    EXPECT_TRUE(port.errors.empty()) << port.errors.front();
}

TEST_F(AssignmentDialogTest, ShowStartsFromAnEmptySelection) {
    Show();
    dialog.ListBox1Click(0);
    dialog.CheckListBox1Click(0);
    fx.Description("PROG3.DUE", "Neu");
    // The choice made above was not stored yet. Showing again drops it, so no kfg line appears
    // under PROG1.DUE.
    Show();
    EXPECT_EQ(dialog.ProgramIndex(), -1);
    EXPECT_EQ(dialog.SelectedProgram, "");
    EXPECT_EQ(dialog.CheckedIndex, -1);
    EXPECT_TRUE(dialog.Configs().empty());
    EXPECT_FALSE(dialog.DeleteEnabled());
    EXPECT_EQ(dialog.Programs().size(), 3u);
    EXPECT_EQ(fx.Pkk(), "WZ: PROG1.DUE\r\nWZ: PROG2.DTS\r\nWZ: PROG3.DUE\r\n");
    dialog.BtnCancelClick(); // the list of the earlier show is gone: nothing stored
    EXPECT_EQ(fx.Pkk(), "WZ: PROG1.DUE\r\nWZ: PROG2.DTS\r\nWZ: PROG3.DUE\r\n");
}

} // namespace
