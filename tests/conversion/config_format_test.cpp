// The conversion configuration as the editor's model writes, maintains and reads it.
#include "conversion/ConfigFormat.h"
#include "conversion/KonfigModel.h"
#include "platform/InOutError.h"
#include "support/DiskFull.h"
#include "support/Files.h"
#include "support/InventurExample.h"

#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace inventur;
using testfiles::Crlf;

// The example configuration: Kopf chosen with Bearbeiter before Datum, Artikel not chosen.
const std::vector<std::string> kExampleConfig =
    ExampleConfig("C:\\Erfassung\\Vorgaben\\inventur.due");

// Gives each test a fresh temporary directory with a valid description in it and a model pointed
// at both. GoogleTest builds a new fixture object per test, so lists, options and files do not
// carry over from one test to the next, and QTemporaryDir removes the directory when the fixture
// is destroyed.
class ConfigFormatTest : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so nothing is written to a
        // path that could not be created.
        ASSERT_TRUE(dir_.isValid());
        // The trailing slash matters: file names are appended to root_ directly, here and in the
        // tests.
        root_ = dir_.path().toStdString() + "/";
        // The model resolves its working copy against StartDir, which is why WorkingCopy and
        // PutWorkingCopy use ini.txt under root_. Without this assignment the tests and the model
        // would look at different files.
        model.StartDir = root_;
        descriptionPath_ = root_ + "inventur.due";
        testfiles::Put(descriptionPath_, Crlf(kDescription));
        model.SetDescriptionPath(descriptionPath_);
    }

    // Returns the raw bytes, so the comparisons with Crlf(...) also cover line ends, trailing
    // blanks and the code page of each line.
    std::string WorkingCopy() const { return testfiles::Get(root_ + "ini.txt"); }
    void PutWorkingCopy(const std::vector<std::string>& lines) {
        testfiles::Put(root_ + "ini.txt", Crlf(lines));
    }

    QTemporaryDir dir_;
    std::string root_;
    std::string descriptionPath_;
    KonfigModel model;
};

// Loads a configuration piece by piece and saves it again, expecting identical bytes. The source
// line names a path outside the temporary directory, so the reading and saving steps here must
// manage without opening the description. The order counts: the record lists, options and field
// lists have to be in the model before SaveFieldLists writes them back.
TEST_F(ConfigFormatTest, ExampleConfigurationOpensAndSavesByteForByte) {
    PutWorkingCopy(kExampleConfig);
    model.ReadRecordLists();
    EXPECT_EQ(model.DescriptionPath(), "C:\\Erfassung\\Vorgaben\\inventur.due");
    EXPECT_EQ(model.Edit2, model.DescriptionPath());
    EXPECT_FALSE(model.IsDts());
    EXPECT_EQ(model.ListBox3.Items, std::vector<std::string>{kArtikel});
    EXPECT_EQ(model.ListBox4.Items, std::vector<std::string>{kKopf});
    // With no complete marker in the file, this check must leave the lists as ReadRecordLists
    // filled them.
    model.CheckCompleteMarker();
    EXPECT_EQ(model.ListBox3.Items, std::vector<std::string>{kArtikel});

    // A default-constructed object has its flags off, unlike the editor defaults. Resetting to it
    // proves that the values compared below came from the options line and not from the model's
    // earlier state.
    model.Options = ConversionOptions{};
    model.ReadOptionsLine();
    ConversionOptions expected = ConversionOptions::EditorDefaults();
    EXPECT_EQ(model.Options, expected);
    EXPECT_TRUE(model.Edit1Enabled);
    // Thirteen flags separated by single blanks. After the six characters of "butt: " they stand
    // in columns 7, 9, 11 and so on up to 31.
    EXPECT_EQ(model.BuildOptionFlags(), "1 0 1 0 0 0 1 1 0 0 1 0 0");

    model.LoadFieldLists(kKopf);
    EXPECT_TRUE(model.ListBox1.Items.empty());
    // Chosen fields keep the order of their " fz: " lines, not the order in the description, where
    // Datum comes first.
    EXPECT_EQ(model.ListBox2.Items, (std::vector<std::string>{kBearbeiter, kDatum}));

    model.SaveFieldLists(kKopf);
    EXPECT_EQ(WorkingCopy(), Crlf(kExampleConfig));
    model.WriteOptionsLine();
    EXPECT_EQ(WorkingCopy(), Crlf(kExampleConfig));
    // The listing shows that the two rewrites left no scratch file beside the working copy.
    EXPECT_EQ(testfiles::Names(root_), (std::vector<std::string>{"ini.txt", "inventur.due"}));
}

// A new configuration takes its record types from ListBox3 and looks up the fields of each in the
// description. NothingChosen writes the entries under " list1" with " fq: " fields, AllChosen
// under " list2" with " fz: " fields. Neither mode writes an options line, so WriteOptionsLine has
// to follow to complete the file.
TEST_F(ConfigFormatTest, NewConfigurationsFromTheDescription) {
    model.LoadRecordTypes();
    model.WriteNewConfig(KonfigModel::NewConfigMode::NothingChosen);
    EXPECT_EQ(WorkingCopy(), Crlf({"source: " + descriptionPath_, " list1", kKopf, kArtikel,
                                   "ds: " + kKopf, " fq: " + kDatum, " fq: " + kBearbeiter,
                                   "ds: " + kArtikel, " fq: " + kNummer, " fq: " + kMenge}));
    // Fresh from mode 1 there is no " list2": only the source list is filled.
    model.ReadRecordLists();
    EXPECT_EQ(model.ListBox3.Items, (std::vector<std::string>{kKopf, kArtikel}));
    EXPECT_TRUE(model.ListBox4.Items.empty());
    // Without options line yet, the last record type's last field is there too.
    model.LoadFieldLists(kArtikel);
    EXPECT_EQ(model.ListBox1.Items, (std::vector<std::string>{kNummer, kMenge}));

    model.WriteNewConfig(KonfigModel::NewConfigMode::AllChosen);
    model.WriteOptionsLine();
    EXPECT_EQ(WorkingCopy(), Crlf(CompleteConfig(descriptionPath_)));

    // The description still holds two record types, but an emptied source list gives just the
    // source line and the header. LoadRecordTypes must therefore run before WriteNewConfig.
    model.ListBox3.Clear();
    model.WriteNewConfig(KonfigModel::NewConfigMode::NothingChosen);
    EXPECT_EQ(WorkingCopy(), Crlf({"source: " + descriptionPath_, " list1"}));
    EXPECT_EQ(testfiles::Names(root_), (std::vector<std::string>{"ini.txt", "inventur.due"}));
}

TEST_F(ConfigFormatTest, RecordTypeWithoutFieldsAndLongNumbers) {
    const std::string dts = root_ + "lang.dts";
    testfiles::Put(dts, Crlf({"Titel", "Programm", "Leer", "\"TA\"", "Lang", "\"TB\"",
                              "Pos  998  Feld" + std::string(29, '.') + std::string(1234, 'X')}));
    model.SetDescriptionPath(dts);
    model.LoadRecordTypes();
    model.WriteNewConfig(KonfigModel::NewConfigMode::AllChosen);
    // An entry is the name padded to 50 characters, the running number padded to 20, then the code
    // from column 71. For Leer that is 4 + 46, then 1 + 19, then TA, 72 characters in total.
    const std::string leer = "Leer" + std::string(46, ' ') + "1" + std::string(19, ' ') + "TA";
    const std::string lang = "Lang" + std::string(46, ' ') + "2" + std::string(19, ' ') + "TB";
    // Leer takes Lang's field (no field line before it); start 999 and length 1234 are cut to
    // three characters.
    const std::string field =
        "Feld" + std::string(46, ' ') + "1" + std::string(19, ' ') + "999       123";
    EXPECT_EQ(WorkingCopy(), Crlf({"source: " + dts, " list2", leer, lang, "ds: " + leer,
                                   " fz: " + field, "ds: " + lang, " fz: " + field}));

    // The same path now holds a shorter description, so the model has to read the file again. With
    // no field line after it, Leer gets a bare "ds: " header and no field lines, which is not an
    // error.
    testfiles::Put(dts, Crlf({"Titel", "Programm", "Leer", "\"TA\""}));
    model.LoadRecordTypes();
    model.WriteNewConfig(KonfigModel::NewConfigMode::NothingChosen);
    EXPECT_EQ(WorkingCopy(), Crlf({"source: " + dts, " list1", leer, "ds: " + leer}));
}

TEST_F(ConfigFormatTest, SaveFieldListsRewritesListsSectionAndOptions) {
    PutWorkingCopy({"source: x.due", " list1", kKopf, kArtikel, "ds: " + kKopf, " fq: " + kDatum,
                    " fq: " + kBearbeiter, "butt: 0 1 0 1 0 0 0 0 0 0 0 0 0     DAT", "stray line",
                    "ds: " + kArtikel, " fq: " + kNummer, " fz: " + kMenge,
                    "butt: 0 1 0 1 0 0 0 0 0 0 0 0 0     DAT"});
    const std::string before = WorkingCopy();
    // Kopf moves from the source list to the chosen list in the model only. The save with an empty
    // entry must not write even this change.
    model.ListBox3.Items = {kArtikel};
    model.ListBox4.Items = {kKopf};
    model.SaveFieldLists("");
    EXPECT_EQ(WorkingCopy(), before) << "an empty entry changes nothing";

    model.ListBox1.Items = {kNummer};
    model.ListBox2.Items = {kMenge};
    model.Options = ConversionOptions::EditorDefaults();
    model.SaveFieldLists(kArtikel);
    // The two options lines and the stray line are gone, and a single options line with the
    // model's current options closes the file. Kopf's fields are carried over, while Artikel's
    // come from ListBox1 as " fq: " and ListBox2 as " fz: ".
    const std::vector<std::string> saved = {"source: x.due",
                                            " list1",
                                            kArtikel,
                                            " list2",
                                            kKopf,
                                            "ds: " + kKopf,
                                            " fq: " + kDatum,
                                            " fq: " + kBearbeiter,
                                            "ds: " + kArtikel,
                                            " fq: " + kNummer,
                                            " fz: " + kMenge,
                                            kDefaultOptions};
    EXPECT_EQ(WorkingCopy(), Crlf(saved));

    // The lists' orders come back as they went in.
    model.ListBox1.Items = {kBearbeiter};
    // Menge belongs to Artikel in the description, yet it is stored under Kopf: the save writes
    // the list contents as they are and does not check them against the description.
    model.ListBox2.Items = {kMenge, kDatum};
    model.SaveFieldLists(kKopf);
    // Emptying the lists first makes sure that what is compared was read from the file and is not
    // left over from the assignments above.
    model.ListBox1.Clear();
    model.ListBox2.Clear();
    model.LoadFieldLists(kKopf);
    EXPECT_EQ(model.ListBox1.Items, std::vector<std::string>{kBearbeiter});
    EXPECT_EQ(model.ListBox2.Items, (std::vector<std::string>{kMenge, kDatum}));

    // No section of that entry: the sections stay as they were.
    model.ListBox1.Items = {"ignored"};
    model.SaveFieldLists("Fehlt");
    model.ListBox1.Clear();
    model.ListBox2.Clear();
    model.LoadFieldLists(kKopf);
    EXPECT_EQ(model.ListBox2.Items, (std::vector<std::string>{kMenge, kDatum}));
}

// A reset turns the " fz: " lines of one section into " fq: " lines in place. Order and existing "
// fq: " lines stay, and so does the record type's own place under " list2".
TEST_F(ConfigFormatTest, ResetRecordFieldsMatchesTheWholeEntry) {
    // Two record types that share a name (consecutive record-type lines give that).
    const std::string first = "Satz" + std::string(46, ' ') + "1" + std::string(19, ' ') + "AB";
    // Both entries begin with the same 50 characters and differ from column 51 on, in number and
    // code. A comparison by name alone would hit the first section when the second is meant.
    const std::string second = "Satz" + std::string(46, ' ') + "2" + std::string(19, ' ') + "AC";
    PutWorkingCopy({"source: x.due", " list1", " list2", first, second, "ds: " + first,
                    " fz: " + kDatum, " fq: " + kNummer, " fz: " + kMenge, "ds: " + second,
                    " fz: " + kBearbeiter});
    model.ResetRecordFields(second);
    EXPECT_EQ(WorkingCopy(), Crlf({"source: x.due", " list1", " list2", first, second,
                                   "ds: " + first, " fz: " + kDatum, " fq: " + kNummer,
                                   " fz: " + kMenge, "ds: " + second, " fq: " + kBearbeiter}));
    model.ResetRecordFields(first);
    EXPECT_EQ(WorkingCopy(), Crlf({"source: x.due", " list1", " list2", first, second,
                                   "ds: " + first, " fq: " + kDatum, " fq: " + kNummer,
                                   " fq: " + kMenge, "ds: " + second, " fq: " + kBearbeiter}));
}

// The marker is written to the file in ConfigName, not to the working copy, and just when the
// lists stand in the complete state. It replaces the plain " list2" header and leaves the other
// lines untouched.
TEST_F(ConfigFormatTest, CompleteMarker) {
    model.ConfigName = root_ + "voll.kfg";
    // The third line has "list2" from its second character on but no leading blank, so a search
    // for the bare word would wrongly change it.
    const std::vector<std::string> saved = {"source: x.due", " list2",       "xlist2 not a header",
                                            kKopf,           "ds: " + kKopf, " fz: " + kDatum};
    testfiles::Put(model.ConfigName, Crlf(saved));
    // An ordinary entry in ListBox3 is not the complete state, so the saved file must stay byte
    // for byte the same.
    model.ListBox3.Items = {kKopf};
    model.WriteCompleteMarker();
    EXPECT_EQ(testfiles::Get(model.ConfigName), Crlf(saved));

    model.ListBox3.Items = {"<Alle>"};
    model.WriteCompleteMarker();
    std::vector<std::string> marked = saved;
    marked[1] = " list2   volst";
    EXPECT_EQ(testfiles::Get(model.ConfigName), Crlf(marked));
    EXPECT_EQ(config::CompleteMarker(), " list2   volst");

    // Opened again, it puts the editor into the complete state.
    testfiles::Put(root_ + "ini.txt", testfiles::Get(model.ConfigName));
    // The buttons start as true so that the check at the end can see them being switched off.
    model.MoveButtons.fill(true);
    model.ReadRecordLists();
    // A line of no known kind is an entry of the list it stands in.
    EXPECT_EQ(model.ListBox4.Items, (std::vector<std::string>{"xlist2 not a header", kKopf}));
    // Must come after ReadRecordLists, which takes the marked line as an ordinary " list2" header
    // and fills ListBox4. The check then replaces the contents of the four lists with the single
    // entry "<Alle>".
    model.CheckCompleteMarker();
    for (const KonfigModel::ListBox* list :
         {&model.ListBox1, &model.ListBox2, &model.ListBox3, &model.ListBox4})
        EXPECT_EQ(list->Items, std::vector<std::string>{"<Alle>"});
    EXPECT_EQ(model.MoveButtons, (std::array<bool, 8>{}));
}

// Options are read by column. After the flags, which end in column 31, the other separator stands
// in column 35 and the extension starts in column 37. Missing columns count as off or empty, so
// "butt: x" is read without an error.
TEST_F(ConfigFormatTest, OptionsLinesReadAndWritten) {
    struct Case {
        std::vector<std::string> optionsLines;
        ConversionOptions options;
        bool edit1Enabled;
    };
    ConversionOptions csv;
    csv.DosUmlauts = csv.SepOther = csv.TrimBlanks = csv.ExtraConversion = csv.OneFile =
        csv.DeleteOriginal = true;
    csv.OtherSeparator = "|";
    csv.Extension = "CSV";
    ConversionOptions none;
    none.OtherSeparator = "";
    none.Extension = "";
    // In the later line of the last case the third and fourth flags are both 1. They belong to one
    // radio group, so the tab, read after the semicolon, is the one that stays on.
    ConversionOptions later = ConversionOptions::EditorDefaults();
    later.SepSemicolon = false;
    later.SepTab = true;
    later.Extension = "T";
    const Case cases[] = {
        {{"butt: 0 1 0 0 0 1 0 0 1 1 0 1 1   | CSV"}, csv, false},
        // No "1" among the umlaut columns: both off. Column 17 off: Edit3 stays empty.
        {{"butt: 0 0 0 0 0 0 0 0 0 0 0 0 0   |"}, none, false},
        {{"butt: x"}, none, false},
        // A later options line overrides an earlier one; radio buttons switch within a group.
        {{"butt: 0 1 0 0 0 0 0 0 0 0 0 0 0", "butt: 1 0 1 1 0 0 1 1 0 0 1 0 0     T"}, later, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.optionsLines.back());
        std::vector<std::string> lines = {"source: x.due", " list1"};
        lines.insert(lines.end(), c.optionsLines.begin(), c.optionsLines.end());
        PutWorkingCopy(lines);
        // The model is shared by the cases, so each starts from the same options. The "#" would
        // survive if a line without another separator left the old text standing.
        model.Options = ConversionOptions::EditorDefaults();
        model.Options.OtherSeparator = "#";
        model.ReadOptionsLine();
        EXPECT_EQ(model.Options, c.options);
        EXPECT_EQ(model.Edit1Enabled, c.edit1Enabled);
    }

    // Round trip: what is read is written back as it stood.
    PutWorkingCopy({"source: x.due", "butt: 0 1 0 0 0 1 0 0 1 1 0 1 1   | CSV", " list1"});
    model.ReadOptionsLine();
    model.WriteOptionsLine();
    EXPECT_EQ(WorkingCopy(),
              Crlf({"source: x.due", "butt: 0 1 0 0 0 1 0 0 1 1 0 1 1   | CSV", " list1"}));
    EXPECT_EQ(config::BuildOptionFlags(csv), "0 1 0 0 0 1 0 0 1 1 0 1 1");
    EXPECT_EQ(config::MakeOptionsLine(csv), "butt: 0 1 0 0 0 1 0 0 1 1 0 1 1   | CSV");
}

// Entries are collected only between a list header and the next line of a known kind. An empty
// line inside a list is an entry, section lines are not, and a " list2" header is still recognised
// after the sections and the options line.
TEST_F(ConfigFormatTest, ReadRecordListsKeepsEmptyNamesAndIgnoresAForeignFirstLine) {
    const std::string unnamed = std::string(50, ' ') + "3" + std::string(19, ' ') + "EX";
    PutWorkingCopy({"source: /p/a.DTS", "ignored before a header", " list1", kKopf, "", unnamed,
                    "ds: " + kKopf, " fq: " + kDatum, " fz: " + kDatum, kDefaultOptions, " list2",
                    kArtikel});
    model.ReadRecordLists();
    EXPECT_EQ(model.ListBox3.Items, (std::vector<std::string>{kKopf, "", unnamed}));
    EXPECT_EQ(model.ListBox4.Items, std::vector<std::string>{kArtikel});
    EXPECT_TRUE(model.IsDts());

    // With a first line that is not a source line, the lists end up empty although " list1" has an
    // entry, and the path from the previous read remains.
    PutWorkingCopy({"sauce: /p/b.due", " list1", kKopf});
    model.ReadRecordLists();
    EXPECT_TRUE(model.ListBox3.Items.empty());
    EXPECT_EQ(model.DescriptionPath(), "/p/a.DTS");
}

TEST_F(ConfigFormatTest, CodePagesOfTheLines) {
    // OEM names in the description; the path in line 1 holds a CP1252 "ß", on disk UTF-8.
    const std::string path = root_ + "Stra\xDF"
                                     "e.due";
    testfiles::Put(root_ + "Stra\u00dfe.due",
                   Crlf({"Titel", "Programm",
                         "Gr\x94\xE1"
                         "e",
                         "\"GR\"", "Pos    1  L\x84nge..............: XX"}));
    model.SetDescriptionPath(path);
    model.LoadRecordTypes();
    // The lists hold ANSI text: 0x94 and 0xE1 from the file become 0xF6 and 0xDF. Each letter is
    // one byte, so the padding is 50 - 5 = 45.
    const std::string entry = "Gr\xF6\xDF"
                              "e" +
                              std::string(45, ' ') + "1" + std::string(19, ' ') + "GR";
    ASSERT_EQ(model.ListBox3.Items, std::vector<std::string>{entry});
    model.WriteNewConfig(KonfigModel::NewConfigMode::AllChosen);
    const std::string oemEntry = "Gr\x94\xE1"
                                 "e" +
                                 std::string(45, ' ') + "1" + std::string(19, ' ') + "GR";
    const std::string oemField =
        " fz: L\x84nge" + std::string(45, ' ') + "1" + std::string(19, ' ') + "  1       2";
    const std::vector<std::string> written = {"source: " + path, " list2", oemEntry,
                                              "ds: " + oemEntry, oemField};
    EXPECT_EQ(WorkingCopy(), Crlf(written));

    // The maintainers carry line 1 over byte for byte.
    model.ResetRecordFields(entry);
    model.ReadRecordLists();
    EXPECT_EQ(model.DescriptionPath(), path);
    EXPECT_EQ(model.ListBox4.Items, std::vector<std::string>{entry});
    model.LoadFieldLists(entry);
    EXPECT_EQ(model.ListBox1.Items,
              std::vector<std::string>{"L\xE4nge" + std::string(45, ' ') + "1" +
                                       std::string(19, ' ') + "  1       2"});
    model.SaveFieldLists(entry);
    model.WriteOptionsLine();
    EXPECT_EQ(testfiles::Get(root_ + "ini.txt").substr(0, 8 + path.size()), "source: " + path);
}

TEST_F(ConfigFormatTest, MissingInputsFailBeforeAnythingIsWritten) {
    model.LoadRecordTypes();
    model.WriteNewConfig(KonfigModel::NewConfigMode::NothingChosen);
    const std::string before = WorkingCopy();
    // WriteNewConfig needs the description for the fields. It has to fail on the missing file
    // before it replaces the working copy.
    model.SetDescriptionPath(root_ + "gone.due");
    EXPECT_THROW(model.WriteNewConfig(KonfigModel::NewConfigMode::AllChosen), platform::InOutError);
    EXPECT_EQ(WorkingCopy(), before);

    // WorkName is relative to StartDir, and the directory "missing" does not exist, so reading and
    // rewriting the working copy both fail.
    model.WorkName = "missing/ini.txt";
    EXPECT_THROW(model.WriteOptionsLine(), platform::InOutError);
    EXPECT_THROW(model.SaveFieldLists(kKopf), platform::InOutError);
    EXPECT_THROW(model.ResetRecordFields(kKopf), platform::InOutError);
    EXPECT_THROW(model.LoadFieldLists(kKopf), platform::InOutError);
    // ReadRecordLists empties the lists before it opens the file, so after a failure the old entry
    // is gone.
    model.ListBox3.Items = {"old"};
    EXPECT_THROW(model.ReadRecordLists(), platform::InOutError);
    EXPECT_TRUE(model.ListBox3.Items.empty());
    // With a readable description and a refilled ListBox3, the target directory is the one
    // remaining cause for the exception below.
    model.SetDescriptionPath(descriptionPath_);
    model.LoadRecordTypes();
    // The directory of the working copy is missing.
    EXPECT_THROW(model.WriteNewConfig(KonfigModel::NewConfigMode::AllChosen), platform::InOutError);
    EXPECT_EQ(testfiles::Names(root_), (std::vector<std::string>{"ini.txt", "inventur.due"}));
}

// A write that fails half way (the disk full) leaves the old file and no scratch file.
TEST_F(ConfigFormatTest, AFailedRewriteLeavesTheOldFile) {
    model.LoadRecordTypes();
    model.WriteNewConfig(KonfigModel::NewConfigMode::NothingChosen);
    const std::string before = WorkingCopy();
    // The exception is caught by hand because its message is examined too. The flag makes the test
    // fail if nothing is thrown.
    bool failed = false;
    try {
        // Needs a name: an unnamed temporary would be destroyed at the end of this statement,
        // before the write. Leaving the try block destroys it, so the handler and the checks after
        // it run without it.
        const DiskFull full(100);
        model.WriteNewConfig(KonfigModel::NewConfigMode::AllChosen);
    } catch (const platform::InOutError& error) {
        failed = true;
        // The error must name the working copy by its full path, the file the user knows.
        EXPECT_NE(std::string(error.what()).find(root_ + "ini.txt"), std::string::npos)
            << error.what();
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(WorkingCopy(), before);
    EXPECT_EQ(testfiles::Names(root_), (std::vector<std::string>{"ini.txt", "inventur.due"}));
}

} // namespace
