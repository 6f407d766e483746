// The configuration editor's handlers over its model, against a fake window.
#include "conversion/KonfigEditor.h"
#include "support/ConfigLines.h"
#include "support/Files.h"
#include "support/InventurExample.h"
#include "text/TextHelpers.h"

#include <QTemporaryDir>
#include <deque>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Control = KonfigEditorPort::Control;

using configlines::Chosen;
using configlines::Entry;
using configlines::Pad;
using namespace inventur;
using testfiles::Crlf;

// The single line that all four lists show once the configuration is complete. It stands for every
// record type and field and cannot be moved.
const std::vector<std::string> kAll = {"<Alle>"};

// One record type with the fields F1 to F4.
const std::vector<std::string> kVier = {"Titel",
                                        "VIER 1.0",
                                        "Satz",
                                        "\"SA\"",
                                        "Pos    1  F1.....: X",
                                        "Pos    2  F2.....: XX",
                                        "Pos    4  F3.....: XXX",
                                        "Pos    7  F4.....: XXXX"};

// Stands in for the window: it records what the editor asks for and answers the file dialogs from
// a queue filled by the test. A queued nullopt plays a cancelled dialog.
class FakePort : public KonfigEditorPort {
public:
    std::optional<std::string> OpenDialog(const std::string& initialDir,
                                          const std::string& filter) override {
        opens.push_back({initialDir, filter});
        return Next();
    }
    std::optional<std::string> SaveDialog(const std::string& proposedPath) override {
        saves.push_back(proposedPath);
        return Next();
    }
    void ShowError(const std::exception& error) override { errors.push_back(error.what()); }
    void SetHourglass(bool on) override {
        // A balance, not a flag: a handler that leaves early without restoring the pointer leaves
        // it above 0, and TearDown reports that. hourglassShown counts only the switching on, so
        // tests can tell how many long operations ran.
        hourglass += on ? 1 : -1;
        hourglassShown += on ? 1 : 0;
    }
    void Focus(Control control) override { focus.push_back(control); }
    void CloseDialog() override { ++closed; }

    std::deque<std::optional<std::string>> answers; // for the file dialogs, in order
    std::vector<std::pair<std::string, std::string>> opens;
    std::vector<std::string> saves;
    std::vector<std::string> errors;
    std::vector<Control> focus;
    int hourglass = 0; // shown minus restored
    int hourglassShown = 0;
    int closed = 0;

private:
    std::optional<std::string> Next() {
        // An unplanned dialog fails the test but is answered as cancelled, so the handler can
        // still return. Tests rely on this to prove that a handler asks nothing: they queue no
        // answer.
        if (answers.empty()) {
            ADD_FAILURE() << "a file dialog nobody expected";
            return std::nullopt;
        }
        std::optional<std::string> answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// Gives each test a fresh directory tree, two record descriptions and an editor that has been
// shown and activated once. The helpers below queue the dialog answer and then call the handler,
// as a user's click would.
class KonfigEditorTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        root_ = dir_.path().toStdString() + "/";
        // The paths end in a slash because file names are simply appended to them. The working
        // copy ini.txt lies in the first directory, configurations in the second and descriptions
        // in the third.
        dirs_ = {root_, root_ + "Konvert/", root_ + "Vorgaben/"};
        fs::create_directories(dirs_.ConvertDir);
        fs::create_directories(dirs_.PresetDir);
        testfiles::Put(Preset("inventur.due"), Crlf(kDescription));
        testfiles::Put(Preset("vier.due"), Crlf(kVier));
        // Show comes before activation, as with a real window. The first activation after FormShow
        // empties Edit2, so it has to be used up here, before a test puts a path there.
        editor.FormShow(dirs_);
        editor.FormActivate();
    }
    void TearDown() override { EXPECT_EQ(port.hourglass, 0) << "the hourglass stayed"; }

    std::string Preset(const std::string& name) const { return dirs_.PresetDir + name; }
    std::string Config(const std::string& name) const { return dirs_.ConvertDir + name; }
    std::string WorkingCopy() const { return testfiles::Get(root_ + "ini.txt"); }

    void New(const std::string& description = "inventur.due") {
        // The answer must be queued before the click, since the handler asks for the file while it
        // runs.
        port.answers.push_back(Preset(description));
        editor.Neu1Click();
    }
    void Open(const std::string& path) {
        port.answers.push_back(path);
        editor.ffen1Click();
    }
    // Save, answering the save dialog with `path` when it is asked.
    void Save(std::optional<std::string> path = std::nullopt) {
        // Without a path nothing is queued, so Save() also checks that no dialog appears. For a
        // dialog that appears and is cancelled there is SaveCancelled.
        if (path)
            port.answers.push_back(*path);
        editor.Speichern1Click();
    }
    void SaveAs(const std::optional<std::string>& path) {
        // Save as asks for a name even when the configuration has one, so an answer is queued in
        // every case, nullopt for cancel.
        port.answers.push_back(path);
        editor.Speichernunter1Click();
    }
    // The enabled states of Btn1 ... Btn8 as "0" and "1".
    std::string Buttons() const {
        std::string flags;
        // The first character belongs to Btn1: positions 1 to 4 are the field buttons and 5 to 8
        // the record type buttons, each in the order >, >>, <, <<. "00001100" therefore means that
        // Btn5 and Btn6 are on.
        for (bool on : model.MoveButtons)
            flags += on ? '1' : '0';
        return flags;
    }
    bool MainButtons() const {
        // The three buttons are switched together, so one value can stand for all of them once
        // they are found equal.
        EXPECT_EQ(model.BtnVolEnabled, model.BtnSpeichernEnabled);
        EXPECT_EQ(model.BtnRuckEnabled, model.BtnSpeichernEnabled);
        return model.BtnSpeichernEnabled;
    }
    static std::vector<std::string> Names(const KonfigModel::ListBox& list) {
        std::vector<std::string> names;
        for (const std::string& item : list.Items)
            names.push_back(FirstWord(item));
        return names;
    }
    void SaveCancelled() {
        port.answers.push_back(std::nullopt);
        editor.Speichern1Click();
    }
    // The names of the chosen fields in a configuration, in file order.
    static std::vector<std::string> ChosenFields(const std::string& file) {
        std::vector<std::string> names;
        // The line break in the search text ties the match to the start of a line. The text is 7
        // characters long, so at + 7 is the first character of the entry.
        for (size_t at = file.find("\r\n fz: "); at != std::string::npos;
             at = file.find("\r\n fz: ", at + 1))
            names.push_back(FirstWord(file.substr(at + 7)));
        return names;
    }
    // Kopf chosen with its fields shown, Bearbeiter moved to the target.
    void EditKopf() {
        // The order matters: fields can be shown only for a record type in ListBox4, so Kopf is
        // moved there first and then clicked. Row 1 of ListBox1 is Bearbeiter, because Datum comes
        // first in the description. The choice so far exists in the lists on screen; it reaches
        // the working copy with a later save or click.
        New();
        editor.ListBox3Click(0);
        editor.Btn5Click();
        editor.ListBox4Click(0);
        editor.ListBox1Click(1);
        editor.Btn1Click();
    }

    QTemporaryDir dir_;
    std::string root_;
    KonfigEditorDirs dirs_;
    KonfigModel model;
    FakePort port;
    // Must stay below model and port: members are built in the order of declaration, and the
    // editor is given both.
    KonfigEditor editor{model, port};
};

TEST_F(KonfigEditorTest, ExampleConfigurationIsBuiltAndSavedAsInvKfgByteForByte) {
    EXPECT_EQ(editor.Caption(), "Konvertierung konfigurieren - unbenannt");
    EXPECT_EQ(Buttons(), "00000000");
    EXPECT_FALSE(MainButtons());
    EXPECT_FALSE(editor.SaveMenuEnabled());

    New();
    ASSERT_EQ(port.opens.size(), 1u);
    EXPECT_EQ(port.opens[0].first, dirs_.PresetDir);
    EXPECT_EQ(port.opens[0].second, "TK_90 -, Corvath - Dateien (*.due,*.dts)|*.due;*.dts");
    EXPECT_EQ(port.hourglassShown, 1);
    EXPECT_EQ(model.Edit2, Preset("inventur.due"));
    EXPECT_EQ(model.ListBox3.Items, (std::vector<std::string>{kKopf, kArtikel}));
    EXPECT_EQ(Buttons(), "00001100") << "after New: > and >> of the record types";
    EXPECT_TRUE(MainButtons());
    EXPECT_TRUE(editor.SaveMenuEnabled());

    editor.ListBox3Click(0);
    editor.Btn5Click();
    EXPECT_EQ(model.ListBox3.Items, std::vector<std::string>{kArtikel});
    EXPECT_EQ(model.ListBox4.Items, std::vector<std::string>{kKopf});
    EXPECT_EQ(model.ListBox3.ItemIndex, -1) << "a single move leaves no selection";

    editor.ListBox4Click(0);
    EXPECT_EQ(Buttons(), "00000011") << "a click in ListBox4: < and <<";
    EXPECT_EQ(model.ShownEntry, kKopf);
    EXPECT_EQ(model.ListBox1.Items, (std::vector<std::string>{kDatum, kBearbeiter}));
    editor.ListBox1Click(1);
    EXPECT_EQ(Buttons(), "11000000") << "a click in ListBox1: > and >> of the fields";
    editor.Btn1Click();
    editor.ListBox1Click(0);
    editor.Btn1Click();
    EXPECT_EQ(Buttons(), "00000000") << "ListBox1 is empty now";
    EXPECT_EQ(model.ListBox2.Items, (std::vector<std::string>{kBearbeiter, kDatum}));
    editor.ListBox2Click(0);
    EXPECT_EQ(Buttons(), "00110000") << "a click in ListBox2: < and <<";
    editor.ListBox3Click(0);
    EXPECT_EQ(Buttons(), "00001100");

    Save(Config("inv.kfg"));
    EXPECT_EQ(port.saves, std::vector<std::string>{Config("unknown.kfg")});
    const std::string expected = Crlf(ExampleConfig(Preset("inventur.due")));
    EXPECT_EQ(testfiles::Get(Config("inv.kfg")), expected);
    EXPECT_EQ(WorkingCopy(), expected);
    EXPECT_EQ(editor.Caption(), "Konvertierung konfigurieren - inv.kfg");
    EXPECT_FALSE(model.Unnamed);
    EXPECT_EQ(model.ConfigName, Config("inv.kfg"));
    EXPECT_TRUE(port.errors.empty());

    // Named now: Save asks nothing and writes the same file again.
    editor.BtnSpeichernClick();
    EXPECT_EQ(port.saves.size(), 1u);
    EXPECT_EQ(testfiles::Get(Config("inv.kfg")), expected);

    // Opened again, it shows what was saved.
    editor.FormShow(dirs_);
    Open(Config("inv.kfg"));
    EXPECT_EQ(port.opens.back().first, dirs_.ConvertDir);
    EXPECT_EQ(port.opens.back().second, "Konvertierungsdateien (*.kfg)|*.kfg");
    EXPECT_EQ(model.ListBox3.Items, std::vector<std::string>{kArtikel});
    EXPECT_EQ(model.ListBox4.Items, std::vector<std::string>{kKopf});
    EXPECT_EQ(Buttons(), "00001100");
    EXPECT_TRUE(MainButtons());
    EXPECT_EQ(editor.Caption(), "Konvertierung konfigurieren - inv.kfg");
    editor.ListBox4Click(0);
    EXPECT_EQ(model.ListBox2.Items, (std::vector<std::string>{kBearbeiter, kDatum}));
    EXPECT_TRUE(model.ListBox1.Items.empty());
}

// A site beyond ASCII: the description path is written into "source: " as CP1252 bytes, and the
// description, the working copy and "Größe.kfg" are the files of those names in UTF-8.
TEST_F(KonfigEditorTest, DescriptionAndConfigurationNamesBeyondAscii) {
    // The literal is split because a hex escape takes in every hex digit that follows: "\xDFe"
    // would be read as one escape, since e is a hex digit.
    const std::string site = root_ + "Au\xDF"
                                     "endienst/";
    // The same directory under its UTF-8 name. The test creates and reads files by this form,
    // while the editor is given the CP1252 form.
    const std::string onDisk = root_ + "Au\u00dfendienst/";
    fs::create_directories(onDisk + "Konvert");
    fs::create_directories(onDisk + "Vorgaben");
    testfiles::Put(onDisk + "Vorgaben/Gr\u00f6\u00dfe.due", Crlf(kDescription));
    const KonfigEditorDirs dirs{site, site + "Konvert/", site + "Vorgaben/"};
    editor.FormShow(dirs);
    const std::string description = dirs.PresetDir + "Gr\xF6\xDF"
                                                     "e.due";
    // New() cannot be used here, because it builds the path from the fixture's own directories.
    port.answers.push_back(description);
    editor.Neu1Click();
    EXPECT_EQ(model.ListBox3.Items, (std::vector<std::string>{kKopf, kArtikel}));
    editor.Btn6Click(); // every record type
    port.answers.push_back(dirs.ConvertDir + "Gr\xF6\xDF"
                                             "e.kfg");
    editor.Speichern1Click();
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(port.errors.empty()) << port.errors.front();
    const std::string saved = testfiles::Get(onDisk + "Konvert/Gr\u00f6\u00dfe.kfg");
    // Compares the first line without its line break. The bytes must be those given to the editor,
    // not their UTF-8 form.
    EXPECT_EQ(saved.substr(0, saved.find("\r\n")), "source: " + description);
    EXPECT_EQ(testfiles::Get(onDisk + "ini.txt"), saved);
    EXPECT_EQ(editor.Caption(), "Konvertierung konfigurieren - Gr\xF6\xDF"
                                "e.kfg");

    editor.FormShow(dirs);
    Open(dirs.ConvertDir + "Gr\xF6\xDF"
                           "e.kfg");
    EXPECT_TRUE(port.errors.empty()) << port.errors.front();
    // The path comes back from the "source: " line unchanged, and the description is found through
    // it again.
    EXPECT_EQ(model.DescriptionPath(), description);
    EXPECT_EQ(model.ListBox4.Items, (std::vector<std::string>{kKopf, kArtikel}));
    editor.ListBox4Click(0);
    EXPECT_EQ(model.ListBox1.Items, (std::vector<std::string>{kDatum, kBearbeiter}));
}

TEST_F(KonfigEditorTest, FieldsInClickOrderThenTheRestSortedBeforeHigherNumbers) {
    New("vier.due");
    // Fields can be reached only through a record type in ListBox4, so the single one is moved
    // there first.
    editor.Btn6Click();
    EXPECT_EQ(Buttons(), "00000000") << "all moved: the source list's rule leaves all off";
    EXPECT_EQ(port.focus, std::vector<Control>{Control::ListBox4});
    editor.ListBox4Click(0);
    // Row 3 is F4. With it gone the list is F1, F2, F3, so row 1 below is F2. Single moves append,
    // which gives F4, F2; sorting would have given F2, F4.
    editor.ListBox1Click(3);
    editor.Btn1Click();
    editor.ListBox1Click(1);
    editor.Btn1Click();
    EXPECT_EQ(Names(model.ListBox1), (std::vector<std::string>{"F1", "F3"}));
    EXPECT_EQ(Names(model.ListBox2), (std::vector<std::string>{"F4", "F2"}));
    // ">>" puts each remaining field before the first one whose number is not smaller. F1 goes
    // before F4, giving F1, F4, F2; F3 also goes before F4, giving F1, F3, F4, F2. F2 stays last
    // because the fields chosen by hand are not sorted again.
    editor.Btn2Click();
    EXPECT_EQ(Names(model.ListBox2), (std::vector<std::string>{"F1", "F3", "F4", "F2"}));
    EXPECT_TRUE(model.ListBox1.Items.empty());
    EXPECT_EQ(port.focus.back(), Control::ListBox2);

    Save(Config("vier.kfg"));
    // The file keeps the order on screen, not the one of the description.
    EXPECT_EQ(ChosenFields(testfiles::Get(Config("vier.kfg"))),
              (std::vector<std::string>{"F1", "F3", "F4", "F2"}));

    // Back one by one they go sorted; "<<" restores description order.
    editor.ListBox2Click(3);
    // Row 3 is F2, the last of the four. The other three follow with "<<" and are sorted in around
    // it.
    editor.Btn3Click();
    EXPECT_EQ(Names(model.ListBox1), std::vector<std::string>{"F2"});
    editor.Btn4Click();
    EXPECT_EQ(Names(model.ListBox1), (std::vector<std::string>{"F1", "F2", "F3", "F4"}));
    EXPECT_EQ(port.focus.back(), Control::ListBox1);
    // Moving everything switches all the buttons off although ListBox1 is full. Entering the list,
    // checked next, switches its pair on without a row being selected.
    EXPECT_EQ(Buttons(), "00000000");
    editor.ListBox1Enter();
    EXPECT_EQ(Buttons(), "11000000");
}

TEST_F(KonfigEditorTest, RecordTypesMovedBackAndForthEndInDescriptionOrder) {
    // Two heading lines, then three record types, each a name and its tag in quotes. None has
    // fields, as only the order of the record types matters here.
    testfiles::Put(Preset("drei.due"),
                   Crlf({"T", "P", "A", "\"AA\"", "B", "\"BB\"", "C", "\"CC\""}));
    New("drei.due");
    // C is moved first, then A, yet A ends up before C. Unlike fields, single record types are
    // sorted in by their number and not appended.
    editor.ListBox3Click(2);
    editor.Btn5Click();
    editor.ListBox3Click(0);
    editor.Btn5Click();
    EXPECT_EQ(Names(model.ListBox4), (std::vector<std::string>{"A", "C"}));
    editor.ListBox4Click(1);
    // Row 1 of A, C is C. It returns behind B, because 3 is greater than 2.
    editor.Btn7Click();
    EXPECT_EQ(Names(model.ListBox3), (std::vector<std::string>{"B", "C"}));
    // B and C join A one after the other: each finds no number as great as its own and is added at
    // the end.
    editor.Btn6Click();
    EXPECT_EQ(Names(model.ListBox4), (std::vector<std::string>{"A", "B", "C"}));
    editor.Btn8Click();
    EXPECT_EQ(Names(model.ListBox3), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_TRUE(model.ListBox4.Items.empty());
    EXPECT_EQ(port.focus.back(), Control::ListBox3);
    EXPECT_EQ(Buttons(), "00000000");
    EXPECT_TRUE(port.errors.empty());
}

TEST_F(KonfigEditorTest, MovingARecordTypeBackResetsItsFieldsInTheWorkingCopyAtOnce) {
    EditKopf();
    // Kopf has left ListBox3, so row 0 is now Artikel. A second record type is needed, because it
    // is the click on another one that writes Kopf's fields.
    editor.ListBox3Click(0);
    editor.Btn5Click();
    editor.ListBox4Click(1); // Artikel: saves Kopf's fields
    EXPECT_NE(WorkingCopy().find(" fz: " + kBearbeiter), std::string::npos);

    editor.ListBox4Click(0);
    EXPECT_EQ(model.ListBox2.Items, std::vector<std::string>{kBearbeiter});
    // Takes Kopf back while its fields are shown. No field of Artikel was chosen, so any " fz: "
    // line left in the working copy would be one of Kopf's.
    editor.Btn7Click();
    EXPECT_EQ(WorkingCopy().find(" fz: "), std::string::npos) << WorkingCopy();
    EXPECT_TRUE(model.ShownEntry.empty());
    EXPECT_TRUE(model.ListBox1.Items.empty());
    EXPECT_TRUE(model.ListBox2.Items.empty());
    EXPECT_EQ(model.ListBox3.Items, std::vector<std::string>{kKopf});
    EXPECT_EQ(model.ListBox4.Items, std::vector<std::string>{kArtikel});
    // ListBox4 still has an entry, so its own buttons stay on, unlike after a move that empties
    // the list.
    EXPECT_EQ(Buttons(), "00000011");

    editor.ListBox3Click(0);
    editor.Btn5Click();
    editor.ListBox4Click(0);
    // Chosen a second time, Kopf starts with all its fields on the left: the earlier choice is
    // gone from the file as well as from the screen.
    EXPECT_EQ(model.ListBox1.Items, (std::vector<std::string>{kDatum, kBearbeiter}));
    EXPECT_TRUE(model.ListBox2.Items.empty());
}

TEST_F(KonfigEditorTest, ClickingATargetRecordTypeSavesTheOneShownBefore) {
    New();
    editor.Btn6Click();
    // Kept to show that a first click writes nothing: there are no shown fields to save yet.
    const std::string fresh = WorkingCopy();
    editor.ListBox4Click(0);
    EXPECT_EQ(WorkingCopy(), fresh) << "nothing was shown before";
    editor.ListBox1Click(0);
    editor.Btn1Click();
    // The fields are written before they are read again. In the other order the move of Datum
    // would be lost here.
    editor.ListBox4Click(0); // the same one again: saved and shown as it was
    EXPECT_EQ(model.ListBox1.Items, std::vector<std::string>{kBearbeiter});
    EXPECT_EQ(model.ListBox2.Items, std::vector<std::string>{kDatum});
    // Both record types stand below list2. Kopf's section lists its available field with " fq: "
    // before the chosen one with " fz: ".
    EXPECT_NE(WorkingCopy().find(" list2\r\n" + kKopf + "\r\n" + kArtikel + "\r\nds: " + kKopf +
                                 "\r\n fq: " + kBearbeiter + "\r\n fz: " + kDatum),
              std::string::npos)
        << WorkingCopy();
}

TEST_F(KonfigEditorTest, CompleteMarkerThroughVollstaendigSaveAndSaveAs) {
    EditKopf();
    editor.BtnVolClick();
    for (const KonfigModel::ListBox* list :
         {&model.ListBox1, &model.ListBox2, &model.ListBox3, &model.ListBox4})
        EXPECT_EQ(list->Items, kAll);
    EXPECT_EQ(Buttons(), "00000000");
    EXPECT_TRUE(model.ShownEntry.empty());
    // Once for the New inside EditKopf and once for completing.
    EXPECT_EQ(port.hourglassShown, 2);
    const std::string complete = Crlf(CompleteConfig(Preset("inventur.due")));
    // Completing takes in every record type and field, not just the ones chosen before, and
    // reaches the working copy without a Save.
    EXPECT_EQ(WorkingCopy(), complete);

    // Clicking any list changes nothing, nor does Vollständig again.
    editor.ListBox4Click(0);
    editor.ListBox3Click(0);
    editor.ListBox1Click(0);
    editor.ListBox2Click(0);
    // The handlers are called directly, past the disabled buttons, so they must themselves refuse
    // to move the placeholder line.
    editor.Btn5Click();
    editor.Btn8Click();
    editor.BtnVolClick();
    EXPECT_EQ(Buttons(), "00000000");
    EXPECT_EQ(model.ListBox3.Items, kAll);
    EXPECT_TRUE(model.ShownEntry.empty());
    EXPECT_EQ(WorkingCopy(), complete);

    Save(Config("voll.kfg"));
    std::string marked = complete;
    // Save marks the header of the second list. The 6 characters of " list2" are replaced and the
    // rest of the file stays the same.
    marked.replace(marked.find(" list2"), 6, " list2   volst");
    EXPECT_EQ(testfiles::Get(Config("voll.kfg")), marked);
    EXPECT_EQ(WorkingCopy(), complete) << "the working copy keeps the plain header";
    SaveAs(Config("ohne.kfg"));
    EXPECT_EQ(port.saves.back(), Config("voll.kfg")) << "Save as proposes ConfigName";
    // Save as writes the same content without the marker, which decides how the file opens later.
    EXPECT_EQ(testfiles::Get(Config("ohne.kfg")), complete);
    EXPECT_EQ(editor.Caption(), "Konvertierung konfigurieren - ohne.kfg");

    Open(Config("voll.kfg"));
    // The marker brings back the complete state. The file without it, opened below, has the same
    // record types but shows them one by one and can be edited.
    EXPECT_EQ(model.ListBox3.Items, kAll);
    EXPECT_EQ(model.ListBox4.Items, kAll);
    EXPECT_EQ(Buttons(), "00000000");
    EXPECT_TRUE(MainButtons());
    Open(Config("ohne.kfg"));
    EXPECT_TRUE(model.ListBox3.Items.empty());
    EXPECT_EQ(model.ListBox4.Items, (std::vector<std::string>{kKopf, kArtikel}));

    // Rücksetzen from the complete state leads back to editing with nothing chosen.
    Open(Config("voll.kfg"));
    // Leaving the complete state fills the lists from the description again and also clears the
    // choice in the working copy.
    editor.BtnRuckClick();
    EXPECT_EQ(model.ListBox3.Items, (std::vector<std::string>{kKopf, kArtikel}));
    EXPECT_TRUE(model.ListBox4.Items.empty());
    EXPECT_EQ(Buttons(), "00000000") << "until a list is entered";
    EXPECT_EQ(WorkingCopy().find(" fz: "), std::string::npos);
    EXPECT_TRUE(port.errors.empty());
}

TEST_F(KonfigEditorTest, SaveInTheEditingStateWritesTheRecordTypeListsAsShown) {
    // Right after moves and without any record type shown: the saved file holds the moves.
    New();
    // Artikel alone is chosen and never clicked in ListBox4, so its fields are not shown. The
    // lists must therefore reach the file through the Save itself. Both record types get a section
    // in the file, chosen or not.
    editor.ListBox3Click(1);
    editor.Btn5Click();
    Save(Config("a.kfg"));
    EXPECT_EQ(testfiles::Get(Config("a.kfg")),
              Crlf({"source: " + Preset("inventur.due"), " list1", kKopf, " list2", kArtikel,
                    "ds: " + kKopf, " fq: " + kDatum, " fq: " + kBearbeiter, "ds: " + kArtikel,
                    " fq: " + kNummer, " fq: " + kMenge, kDefaultOptions}));

    // After "<" too, and with Save as.
    editor.ListBox4Click(0);
    // Takes the only chosen record type back. The list2 header is still written, with the first
    // section directly below it.
    editor.Btn7Click();
    SaveAs(Config("b.kfg"));
    const std::string b = testfiles::Get(Config("b.kfg"));
    EXPECT_NE(b.find(" list1\r\n" + kKopf + "\r\n" + kArtikel + "\r\n list2\r\nds: "),
              std::string::npos)
        << b;
}

TEST_F(KonfigEditorTest, CancelledNewOrOpenChangesNothing) {
    EditKopf();
    const std::string workingCopy = WorkingCopy();
    // A copy of the whole model, so each part can be compared after the handler has run.
    const KonfigModel before = model;
    const std::string caption = editor.Caption();
    // New and Open must behave alike when cancelled, so both go through the same checks against
    // the one state saved above.
    for (void (KonfigEditor::*handler)() : {&KonfigEditor::Neu1Click, &KonfigEditor::ffen1Click}) {
        port.answers.push_back(std::nullopt);
        (editor.*handler)();
        EXPECT_EQ(model.ListBox1, before.ListBox1);
        EXPECT_EQ(model.ListBox2, before.ListBox2);
        EXPECT_EQ(model.ListBox3, before.ListBox3);
        EXPECT_EQ(model.ListBox4, before.ListBox4);
        EXPECT_EQ(model.ShownEntry, before.ShownEntry);
        EXPECT_EQ(model.Edit2, before.Edit2);
        EXPECT_EQ(model.MoveButtons, before.MoveButtons);
        EXPECT_EQ(model.ConfigName, before.ConfigName);
        EXPECT_TRUE(model.Unnamed);
        EXPECT_EQ(editor.Caption(), caption);
        EXPECT_EQ(WorkingCopy(), workingCopy);
    }
    // It comes from EditKopf. A cancelled dialog returns before the pointer is changed.
    EXPECT_EQ(port.hourglassShown, 1) << "only the New that ran";

    // A cancelled Save of an unnamed configuration writes no file but updates the working copy.
    SaveCancelled();
    EXPECT_EQ(editor.Caption(), "Konvertierung konfigurieren - unbenannt");
    EXPECT_TRUE(model.Unnamed);
    // An iterator on an empty directory equals the end iterator, so this means that no file was
    // created.
    EXPECT_EQ(fs::directory_iterator(dirs_.ConvertDir), fs::directory_iterator());
    // The field moved in EditKopf was so far in the lists alone. The working copy is written
    // before the name is asked for, so cancelling the dialog does not undo it.
    EXPECT_NE(WorkingCopy().find(" fz: " + kBearbeiter), std::string::npos);
}

TEST_F(KonfigEditorTest, CloseAndShowAgain) {
    EditKopf();
    // Options set away from their defaults, so the checks after FormShow can tell what is kept
    // from what is reset.
    model.SetRadio(&ConversionOptions::SepOther, true);
    model.Options.OtherSeparator = "|";
    model.Options.Extension = "CSV";
    editor.CheckBox5Click(false);
    // Besides writing the file, this leaves a.kfg in the save dialog, which the proposals further
    // down depend on.
    Save(Config("a.kfg"));
    editor.BtnCancelClick();
    editor.Beenden1Click();
    EXPECT_EQ(port.closed, 2);

    // The same editor object is shown again, so whatever FormShow does not reset carries over from
    // the last session.
    editor.FormShow(dirs_);
    EXPECT_EQ(editor.Caption(), "Konvertierung konfigurieren - unbenannt");
    for (const KonfigModel::ListBox* list :
         {&model.ListBox1, &model.ListBox2, &model.ListBox3, &model.ListBox4})
        EXPECT_TRUE(list->Items.empty());
    EXPECT_TRUE(model.ShownEntry.empty());
    EXPECT_EQ(Buttons(), "00000000");
    EXPECT_FALSE(MainButtons());
    EXPECT_FALSE(editor.SaveMenuEnabled());
    // The bare name, without a directory. The directory is added when a dialog proposes it.
    EXPECT_EQ(model.ConfigName, "unknown.kfg");
    EXPECT_TRUE(model.Unnamed);
    EXPECT_EQ(model.WorkName, "ini.txt");
    // The options stay, Edit3 is emptied, Edit1 follows CheckBox5.
    EXPECT_TRUE(model.Options.SepOther);
    // Choosing one separator switches the other off, and that choice outlives the closing.
    EXPECT_FALSE(model.Options.SepSemicolon);
    EXPECT_EQ(model.Options.OtherSeparator, "");
    EXPECT_EQ(model.Options.Extension, "CSV");
    EXPECT_FALSE(model.Edit1Enabled);
    EXPECT_EQ(model.DescriptionPath(), Preset("inventur.due"));
    // Edit2 keeps its text until the first activation; a later one (back from a file dialog)
    // keeps it.
    EXPECT_EQ(model.Edit2, Preset("inventur.due"));
    // The first activation after FormShow clears the text. The flag is then used up, so the
    // activation after New below leaves the path alone.
    editor.FormActivate();
    EXPECT_EQ(model.Edit2, "");
    New();
    editor.FormActivate();
    EXPECT_EQ(model.Edit2, Preset("inventur.due"));

    // Save of the unnamed configuration proposes the name the save dialog held last; Save as
    // proposes ConfigName, and the save dialog holds that afterwards.
    SaveCancelled();
    // The name of the last session, although ConfigName was reset: the dialog's memory and
    // ConfigName are two separate values.
    EXPECT_EQ(port.saves.back(), Config("a.kfg"));
    EXPECT_EQ(model.ConfigName, "unknown.kfg");
    SaveAs(std::nullopt);
    // The dialog was cancelled, yet the proposal itself stays in it. The next Save therefore
    // offers unknown.kfg and no longer a.kfg.
    EXPECT_EQ(port.saves.back(), Config("unknown.kfg"));
    SaveCancelled();
    EXPECT_EQ(port.saves.back(), Config("unknown.kfg"));
    Open(Config("a.kfg"));
    // New makes the configuration unnamed but leaves ConfigName at a.kfg from the Open, so Save as
    // still proposes that name.
    New();
    SaveAs(std::nullopt);
    EXPECT_EQ(port.saves.back(), Config("a.kfg"));
    SaveCancelled();
    EXPECT_EQ(port.saves.back(), Config("a.kfg"));
    // The caption follows Unnamed and not ConfigName, which holds a.kfg by now.
    EXPECT_EQ(editor.Caption(), "Konvertierung konfigurieren - unbenannt");
}

TEST_F(KonfigEditorTest, SaveAndSaveAsAreUnusableUntilNewOrOpen) {
    New();
    editor.FormShow(dirs_); // a working copy from before stays on disk
    const std::string workingCopy = WorkingCopy();
    // Called directly, past the disabled menu. With no answer queued, a dialog would be reported
    // by the fake as well as by the check on saves.
    editor.Speichern1Click();
    editor.BtnSpeichernClick();
    editor.Speichernunter1Click();
    EXPECT_TRUE(port.saves.empty());
    EXPECT_EQ(WorkingCopy(), workingCopy);
    EXPECT_EQ(fs::directory_iterator(dirs_.ConvertDir), fs::directory_iterator());
}

TEST_F(KonfigEditorTest, ASingleMoveWithNothingSelectedDoesNothing) {
    const struct {
        const char* name;
        // A std::function, because most of these lambdas capture the fixture. Each must bring the
        // case to the point where its button is on but no row is selected.
        std::function<void()> prepare; // after New
        void (KonfigEditor::*move)();
    } cases[] = {
        {"> of the record types right after New", [] {}, &KonfigEditor::Btn5Click},
        {"< of the record types",
         [&] {
             editor.Btn6Click();
             // Entering a list switches its buttons on without selecting a row; a click would do
             // both.
             editor.ListBox4Enter();
         },
         &KonfigEditor::Btn7Click},
        {"> of the fields",
         [&] {
             editor.Btn6Click();
             editor.ListBox4Click(0);
             editor.ListBox1Enter();
         },
         &KonfigEditor::Btn1Click},
        {"< of the fields",
         [&] {
             editor.Btn6Click();
             editor.ListBox4Click(0);
             // ListBox2 is empty at first, so all fields are moved there before it is entered.
             editor.Btn2Click();
             editor.ListBox2Enter();
         },
         &KonfigEditor::Btn3Click},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case afresh, so no list or selection is left from the one before.
        New();
        c.prepare();
        const KonfigModel before = model;
        // Guards the case itself: with all buttons off, the move might do nothing for that reason
        // and the test would prove little.
        ASSERT_NE(Buttons(), "00000000");
        const std::string workingCopy = WorkingCopy();
        (editor.*c.move)();
        EXPECT_EQ(model.ListBox1, before.ListBox1);
        EXPECT_EQ(model.ListBox2, before.ListBox2);
        EXPECT_EQ(model.ListBox3, before.ListBox3);
        EXPECT_EQ(model.ListBox4, before.ListBox4);
        EXPECT_EQ(model.MoveButtons, before.MoveButtons);
        EXPECT_EQ(WorkingCopy(), workingCopy);
        EXPECT_TRUE(port.errors.empty());
    }
}

TEST_F(KonfigEditorTest, FindInsertIndex) {
    const auto list = [](std::vector<std::string> numbers) {
        KonfigModel::ListBox box;
        // The name fills columns 1 to 50, so the number starts in column 51. It is read from ten
        // columns, 51 to 60.
        for (const std::string& number : numbers)
            box.Items.push_back(Pad("Name", 50) + number);
        return box;
    };
    // Both the count of the list and -1 mean that the entry is appended: the count when no number
    // is as great, -1 when the entry has no positive number itself. In the last case the second
    // entry is cut to 1234567890, which is still at least 12, hence index 1.
    const struct {
        long long number;
        std::vector<std::string> list;
        int index;
    } cases[] = {
        {3, {}, 0},                            // empty list: its count
        {3, {"1", "2", "4"}, 2},               // before the first greater one
        {2, {"1", "2", "4"}, 1},               // before an equal one
        {5, {"1", "2", "4"}, 3},               // none qualifies: appended
        {2, {"5", "1", "3"}, 0},               // out of order: the first one that is >=
        {0, {"1", "2"}, -1},                   // no number: appended
        {-1, {"1", "2"}, -1},                  // negative: appended
        {2, {"   7xyz", "Nr", "-4"}, 0},       // blanks skipped, reading stops
        {1, {"Nr", "-4", "          3"}, 3},   // column 61 lies beyond the number
        {12, {"11", "123456789012345678"}, 1}, // ten columns are read
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(KonfigEditor::FindInsertIndex(c.number, list(c.list)), c.index);
    }
    EXPECT_EQ(KonfigEditor::SequenceNumber(Pad("x", 50) + "  -12"), -12);
    // Text that ends before column 51 has no number and counts as 0.
    EXPECT_EQ(KonfigEditor::SequenceNumber("short"), 0);
    // The last three of the 13 digits lie beyond column 60 and are not read.
    EXPECT_EQ(KonfigEditor::SequenceNumber(Pad("x", 50) + "1234567890123"), 1234567890);

    // An entry without a number is appended; one with the same number lands before it.
    New();
    // Has the same number as Artikel, to show what happens when two are equal.
    model.ListBox3.Items.push_back(Entry("Zwei", 2, "ZZ"));
    model.ListBox3.Items.push_back(Pad("Ohne", 50) + "Nr    XX");
    // The rows are counted in a list that shrinks. 0 takes Kopf, 1 takes Zwei from Artikel, Zwei,
    // Ohne, 0 takes Artikel, and 0 takes Ohne. Artikel is moved after Zwei but lands before it.
    for (int row : {0, 1, 0, 0}) {
        editor.ListBox3Click(row);
        editor.Btn5Click();
    }
    EXPECT_EQ(Names(model.ListBox4), (std::vector<std::string>{"Kopf", "Artikel", "Zwei", "Ohne"}));
}

TEST_F(KonfigEditorTest, FailuresEndTheHandlerWithTheErrorShown) {
    // New of a description that is gone: named on screen, lists empty, working copy untouched,
    // the three buttons as they were.
    EditKopf();
    const std::string workingCopy = WorkingCopy();
    // The errors are counted through the whole test, so every later step expects exactly one more.
    // Here the lists are emptied before the reading fails, unlike with Open.
    New("fehlt.due");
    ASSERT_EQ(port.errors.size(), 1u);
    EXPECT_NE(port.errors[0].find("fehlt.due"), std::string::npos) << port.errors[0];
    EXPECT_EQ(model.Edit2, Preset("fehlt.due"));
    EXPECT_TRUE(model.ListBox3.Items.empty() && model.ListBox4.Items.empty());
    EXPECT_TRUE(model.ShownEntry.empty());
    EXPECT_EQ(WorkingCopy(), workingCopy);
    EXPECT_TRUE(MainButtons());

    // Open of a file that cannot be read: the configuration on screen stays as it was, named
    // as it was.
    New();
    // Gives ConfigName a real value. The New inside EditKopf then makes the configuration unnamed
    // again but keeps that value.
    Save(Config("a.kfg"));
    EditKopf();
    const std::string caption = editor.Caption();
    const std::string shown = model.ShownEntry;
    const KonfigModel::ListBox fields = model.ListBox2;
    Open(Config("fehlt.kfg"));
    EXPECT_EQ(port.errors.size(), 2u);
    EXPECT_EQ(editor.Caption(), caption);
    EXPECT_TRUE(model.Unnamed);
    EXPECT_EQ(model.ConfigName, Config("a.kfg"));
    // The file is read before the screen is changed, so a failure leaves even the shown fields in
    // place.
    EXPECT_EQ(model.ShownEntry, shown);
    EXPECT_EQ(model.ListBox2, fields);

    // Save to a file that cannot be written: ConfigName, caption and Unnamed stay, the file is
    // untouched.
    testfiles::Put(Config("fest.kfg"), "alt\r\n");
    ::chmod(Config("fest.kfg").c_str(), 0444);
    // Write permission was taken from the target, so the Save must end in an error and not put a
    // new file in its place.
    Save(Config("fest.kfg"));
    EXPECT_EQ(port.errors.size(), 3u);
    EXPECT_EQ(testfiles::Get(Config("fest.kfg")), "alt\r\n");
    EXPECT_EQ(editor.Caption(), caption);
    EXPECT_TRUE(model.Unnamed);
    // Here the directory is missing, so there is nowhere to write the new file.
    Save(root_ + "kein/Ordner.kfg");
    EXPECT_EQ(port.errors.size(), 4u);
    EXPECT_TRUE(model.Unnamed);
    SaveAs(Config("fest.kfg"));
    EXPECT_EQ(port.errors.size(), 5u);
    EXPECT_EQ(model.ConfigName, Config("a.kfg"));
    EXPECT_EQ(testfiles::Get(Config("fest.kfg")), "alt\r\n");

    // "<" with the working copy gone: the record type stays where it was, never in both lists.
    fs::remove(root_ + "ini.txt");
    // The click first saves the fields shown so far, and that needs the working copy.
    editor.ListBox4Click(0);
    EXPECT_EQ(port.errors.size(), 6u) << "the shown fields cannot be saved";
    editor.Btn7Click();
    EXPECT_EQ(port.errors.size(), 7u);
    // The lists may change only after the working copy has been written, otherwise the screen and
    // the file would disagree.
    EXPECT_EQ(model.ListBox3.Items, std::vector<std::string>{kArtikel});
    EXPECT_EQ(model.ListBox4.Items, std::vector<std::string>{kKopf});
    editor.BtnVolClick();
    EXPECT_EQ(port.errors.size(), 8u);
    EXPECT_EQ(model.ListBox3.Items, std::vector<std::string>{kArtikel});
    EXPECT_EQ(model.ListBox4.Items, std::vector<std::string>{kKopf});
    // The four come from the saves above: a.kfg, fest.kfg, the one in the missing directory and
    // the Save as.
    EXPECT_EQ(port.saves.size(), 4u) << "Save without a working copy asks for no name";
    // No answer is queued: the working copy is updated first, and its failure ends the handler
    // before a name is asked for.
    Save();
    EXPECT_EQ(port.errors.size(), 9u);
    EXPECT_EQ(port.saves.size(), 4u);
}

TEST_F(KonfigEditorTest, NewWithoutRecordTypesAndResetWithNothingChosen) {
    // The two heading lines and nothing else: a valid description with no record types.
    testfiles::Put(Preset("leer.due"), Crlf({"Titel", "LEER 1.0"}));
    New("leer.due");
    EXPECT_TRUE(model.ListBox3.Items.empty());
    EXPECT_EQ(Buttons(), "00000000");
    // With nothing to list, the working copy holds the source line and an empty first list.
    EXPECT_EQ(WorkingCopy(), Crlf({"source: " + Preset("leer.due"), " list1"}));
    editor.BtnVolClick();
    EXPECT_TRUE(model.ListBox3.Items.empty()) << "nothing to complete";

    // Rücksetzen with nothing chosen does nothing; the options stay in any case.
    New();
    model.Options.TrimBlanks = true;
    // Selects a row so that the next checks can see whether the reset touched the list: it would
    // lose the selection and switch the buttons off.
    editor.ListBox3Click(0);
    const std::string workingCopy = WorkingCopy();
    editor.BtnRuckClick();
    EXPECT_EQ(model.ListBox3.ItemIndex, 0);
    EXPECT_EQ(Buttons(), "00001100");
    EXPECT_EQ(WorkingCopy(), workingCopy);
    // Now something is chosen, so the second reset does run and brings both record types back.
    editor.Btn6Click();
    editor.BtnRuckClick();
    EXPECT_EQ(model.ListBox3.Items, (std::vector<std::string>{kKopf, kArtikel}));
    EXPECT_EQ(Buttons(), "00000000");
    EXPECT_TRUE(model.Options.TrimBlanks);
}

TEST_F(KonfigEditorTest, OpenSetsIsDtsFromTheSourceLineAndTheOptionsFromTheFile) {
    const std::string dts = Preset("lager.dts");
    // One record type with a single field at position 0 that is six characters wide, in the layout
    // of a .dts file.
    testfiles::Put(dts, Crlf({"Titel", "LAGER", "Satz", "\"LA\"",
                              "Pos    0  Platz" + std::string(28, '.') + "XXXXXX"}));
    testfiles::Put(Config("lager.kfg"), Crlf({"source: " + dts, " list1", Entry("Satz", 1, "LA"),
                                              "butt: 0 1 0 0 0 1 0 0 0 0 1 0 0   | CSV"}));
    New();
    // The opposite of what the file asks for, so the check on Edit1Enabled shows that Open
    // switched it on.
    model.Options.UseExtension = false;
    Open(Config("lager.kfg"));
    EXPECT_TRUE(model.IsDts());
    EXPECT_EQ(model.Edit2, dts);
    EXPECT_TRUE(model.Options.DosUmlauts && !model.Options.WindowsUmlauts);
    EXPECT_TRUE(model.Options.SepOther && !model.Options.SepSemicolon);
    EXPECT_EQ(model.Options.OtherSeparator, "|");
    EXPECT_EQ(model.Options.Extension, "CSV");
    EXPECT_TRUE(model.Edit1Enabled);
    // Set by the file as by a click: the focus went to Edit3, then to Edit1.
    EXPECT_EQ(port.focus, (std::vector<Control>{Control::Edit3, Control::Edit1}));

    // Completing reads the fields from the description again. The line has position 0 and six X,
    // and the entry looked for is built with 1 and 6.
    editor.BtnVolClick();
    EXPECT_NE(WorkingCopy().find(Chosen("Platz", 1, "1", "6")), std::string::npos)
        << "read with the .dts rules: " << WorkingCopy();
}

TEST_F(KonfigEditorTest, ExtensionBoxAndOtherSeparator) {
    // No description is loaded: the option handlers do not depend on New or Open.
    editor.CheckBox5Click(false);
    EXPECT_FALSE(model.Options.UseExtension);
    EXPECT_FALSE(model.Edit1Enabled);
    // Switching the box off leaves the focus where it is. Switching it on moves it to Edit1, where
    // the extension is typed.
    EXPECT_TRUE(port.focus.empty());
    editor.CheckBox5Click(true);
    EXPECT_TRUE(model.Edit1Enabled);
    editor.RBtn4TClick();
    EXPECT_EQ(port.focus, (std::vector<Control>{Control::Edit1, Control::Edit3}));
}

} // namespace
