/*
 * Checks how an options dialog's values travel between an INI file and `OptionsControls`, in both
 * directions. Most tests write a small file into a temporary directory, let `LoadOptions` fill the
 * controls, change a field or two, then call `SaveOptions` and compare the outcome and the bytes
 * on disk. The caption lists link the two directions: loading turns a stored word into an index,
 * saving turns the index back into the caption. Saving also takes the `Edit1` text as first shown,
 * because a change there decides whether a second file is written. The tests at the end cover
 * number parsing, spin steps and path shortening without any files.
 */
#include "receiver/forms/OptionsModel.h"
#include "support/Files.h"

#include "platform/IniFile.h"
#include "receiver/common/ReceiverContext.h"

#include <QTemporaryDir>
#include <climits>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using testfiles::Get;
using testfiles::Put;

// Builds the item lists of the choices. The controls hold positions in these lists, so the order
// matters: the expected indexes below, such as 4 for "9600", count from zero here.
OptionsCaptions GermanCaptions() {
    OptionsCaptions c;
    for (int i = 1; i <= 10; ++i)
        c.COM.push_back("COM" + std::to_string(i));
    // Comes after the ten numbered ports, which gives it index 10.
    c.COM.push_back("ActiveSync");
    c.Baudrate = {"300", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"};
    c.Bytesize = {"7", "8"};
    c.StopBits = {"1", "2"};
    c.Parity = {"NO", "ODD", "EVEN", "SPACE"};
    c.Empfang = {"manuell", "automatisch nach Empfang", "automatisch um:"};
    c.Methode = {"Kabel", "Infrarot", "Modem"};
    c.Handshake = {"NO", "Xon/Xoff", "Hardware"};
    c.Dateiname = {"ZEMREC", "QALNAME", "NUMMER"};
    return c;
}

class OptionsModelTest : public ::testing::Test {
protected:
    // Only names the settings file and does not create it, so a test that writes nothing runs
    // against an absent file.
    void SetUp() override {
        dirs.ProgramDir = dir.path().toStdString();
        dirs.SettingsPath = Path("QUORRIN.INI");
    }
    std::string Path(const std::string& name) const { return dirs.ProgramDir + "/" + name; }
    // Replaces the whole file, so a line from an earlier round of a loop can't affect the next
    // one.
    void Settings(const std::string& lines) { Put(dirs.SettingsPath, "[Quorrin]\r\n" + lines); }
    // Takes the controls by value: a test can pass in what the dialog held before, and its own
    // copy stays as it was for a later comparison or a second load.
    OptionsControls Load(OptionsControls controls = {}) const {
        LoadOptions(controls, captions, dirs.SettingsPath, dirs);
        return controls;
    }
    // Reads a key back from disk with a default no test stores, so a missing key can be told from
    // one with an empty value.
    std::string Key(const std::string& key, const std::string& path = {}) const {
        return platform::IniFile(path.empty() ? dirs.SettingsPath : path)
            .ReadString("Quorrin", key, "<absent>");
    }

    // Removes the directory and its files when the fixture is destroyed. Each test has its own
    // fixture object, so no files carry over.
    QTemporaryDir dir;
    ReceiverDirs dirs;
    // Not const, because the French test swaps some lists before loading.
    OptionsCaptions captions = GermanCaptions();
};

TEST_F(OptionsModelTest, DefaultsWithoutAnyFile) {
    const OptionsControls c = Load();
    EXPECT_EQ(c.Umlaute, 2);
    EXPECT_EQ(c.BytesEdit, "128");
    EXPECT_EQ(c.Datensatz, 0);
    EXPECT_EQ(c.Receivelog, "quorrin.log");
    EXPECT_EQ(c.Recpfad, dirs.ProgramDir); // "Daten" does not exist
    EXPECT_EQ(c.COM, 0);
    // Compared through the caption rather than the index, so the check states the default word and
    // not its place in the list.
    EXPECT_EQ(captions.Baudrate[c.Baudrate], "38400");
    EXPECT_EQ(captions.Bytesize[c.Bytesize], "8");
    EXPECT_EQ(captions.StopBits[c.StopBits], "1");
    EXPECT_EQ(c.Parity, 0);
    EXPECT_EQ(c.Empfang, 0);
    EXPECT_EQ(c.Methode, 0);
    EXPECT_EQ(c.Handshake, 0);
    EXPECT_EQ(c.hours, "22");
    EXPECT_EQ(c.mins, "00");
    EXPECT_EQ(captions.Dateiname[c.Dateiname], "QALNAME");
    EXPECT_EQ(c.Init, "ATX3S0=2");
    EXPECT_EQ(c.Hook, "ATH");
    EXPECT_FALSE(c.CheckBox1);
    EXPECT_EQ(c.Edit1, Path("QUORRIN.INI"));
    EXPECT_EQ(c.Edit2, dirs.SettingsPath);
    // Loading only reads: the defaults shown above must not bring the file into being.
    EXPECT_FALSE(std::filesystem::exists(dirs.SettingsPath));

    std::filesystem::create_directory(Path("Daten"));
    EXPECT_EQ(Load().Recpfad, Path("Daten"));
    EXPECT_FALSE(Load().ReceivepathKept);
}

// What one stored line shows in a choice; `before` is the choice the dialog held already.
struct ChoiceCase {
    std::string line;
    // A pointer to member lets one table cover every integer choice with the same loop.
    int OptionsControls::*field;
    int before;
    int expected;
};

// Words match without regard to case, and a value that matches nothing goes one of two ways. ANSI,
// Receivemode and Methode leave the former choice alone, so "ANSI=7" over 0 stays 0. The other
// choices are cleared, so "Bytesize=9" over 0 becomes -1.
TEST_F(OptionsModelTest, ShowsEachChoiceByTheKeyTable) {
    using C = OptionsControls;
    // Numeric keys are compared by value, not by text: 0x2580 is 9600 and so finds index 4.
    // Unreadable text counts as the default, so "ANSI=abc" shows 2 just as "ANSI=0" does.
    // Einheitlich has its upper end capped: 5 shows 1, while -1 shows nothing.
    const ChoiceCase cases[] = {
        {"ANSI=1", &C::Umlaute, -1, 0},
        {"ANSI=2", &C::Umlaute, -1, 1},
        {"ANSI=0", &C::Umlaute, -1, 2},
        {"ANSI=abc", &C::Umlaute, -1, 2},
        {"ANSI=7", &C::Umlaute, -1, -1},
        {"ANSI=7", &C::Umlaute, 0, 0},
        {"Einheitlich=0", &C::Datensatz, -1, 0},
        {"Einheitlich=1", &C::Datensatz, -1, 1},
        {"Einheitlich=5", &C::Datensatz, -1, 1},
        {"Einheitlich=-1", &C::Datensatz, 0, -1},
        {"Comaddress=COM3", &C::COM, -1, 2},
        {"Comaddress=com10", &C::COM, -1, 9},
        {"Comaddress=activesync", &C::COM, 0, 10},
        {"Baudrate=9600", &C::Baudrate, -1, 4},
        {"Baudrate=0x2580", &C::Baudrate, -1, 4},
        {"Baudrate=14400", &C::Baudrate, 4, -1},
        {"Bytesize=7", &C::Bytesize, -1, 0},
        {"Bytesize=9", &C::Bytesize, 0, -1},
        {"Stopbits=2", &C::StopBits, -1, 1},
        {"Stopbits=0", &C::StopBits, 0, -1},
        {"Parity=odd", &C::Parity, -1, 1},
        {"Parity=SPACE", &C::Parity, -1, 3},
        {"Parity=MARK", &C::Parity, 1, -1},
        {"Receivemode=automatisch um:", &C::Empfang, 0, 2},
        {"Receivemode=AUTOMATISCH NACH EMPFANG", &C::Empfang, 0, 1},
        {"Receivemode=sofort", &C::Empfang, 2, 2},
        {"Receivemode=manuelle", &C::Empfang, 1, 1},
        {"Methode=modem", &C::Methode, 0, 2},
        {"Methode=Infrarot", &C::Methode, 0, 1},
        {"Methode=C\xE2"
         "ble",
         &C::Methode, 2, 2},
        {"Handshake=xon/xoff", &C::Handshake, -1, 1},
        {"Handshake=RTS", &C::Handshake, 2, -1},
        {"Filename=zemrec", &C::Dateiname, -1, 0},
        {"Filename=NUMMER", &C::Dateiname, -1, 2},
        {"Filename=DATUM", &C::Dateiname, 1, -1},
    };
    for (const ChoiceCase& test : cases) {
        Settings(test.line + "\r\n");
        OptionsControls before;
        // `.` binds tighter than `.*`, so this reads as `before.*(test.field)` and sets the one
        // field named by the case.
        before.*test.field = test.before;
        EXPECT_EQ(Load(before).*test.field, test.expected) << test.line;
    }
}

TEST_F(OptionsModelTest, ShowsNumbersAndTexts) {
    struct TextCase {
        std::string line;
        std::string OptionsControls::*field;
        std::string expected;
    };
    using C = OptionsControls;
    // The time is one number, split by 100 into hours and minutes and padded to two characters:
    // 705 gives "07" and "05", 12345 gives "123" and "45". Division truncates toward zero, so -705
    // gives "-7" and "-5". An unreadable or empty record length falls back to 128, but an empty
    // text key stays empty and doesn't take its default.
    const TextCase cases[] = {
        {"Satzl\xE4nge=0x80", &C::BytesEdit, "128"},
        {"Satzl\xE4nge=$FF", &C::BytesEdit, "255"},
        {"Satzl\xE4nge=12abc", &C::BytesEdit, "128"},
        {"Satzl\xE4nge=", &C::BytesEdit, "128"},
        {"Satzl\xE4nge=-5", &C::BytesEdit, "-5"},
        {"Automatictime=705", &C::hours, "07"},
        {"Automatictime=705", &C::mins, "05"},
        {"Automatictime=2400", &C::hours, "24"},
        {"Automatictime=2400", &C::mins, "00"},
        {"Automatictime=12345", &C::hours, "123"},
        {"Automatictime=12345", &C::mins, "45"},
        {"Automatictime=-705", &C::hours, "-7"},
        {"Automatictime=-705", &C::mins, "-5"},
        {"Automatictime=5", &C::hours, "00"},
        {"Receivelog=", &C::Receivelog, ""},
        {"Receivelog=Logs/Empfang.LOG", &C::Receivelog, "Logs/Empfang.LOG"},
        {"Init=ATZ", &C::Init, "ATZ"},
        {"Hook=", &C::Hook, ""},
    };
    for (const TextCase& test : cases) {
        Settings(test.line + "\r\n");
        EXPECT_EQ(Load().*test.field, test.expected) << test.line;
    }
    // Only the value 1 ticks the box; other non-zero numbers such as 2 do not count as true.
    for (const auto& [line, checked] :
         {std::pair{"Directories=1", true}, {"Directories=2", false}}) {
        Settings(std::string(line) + "\r\n");
        EXPECT_EQ(Load().CheckBox1, checked) << line;
    }
}

// Compares the complete file, so it pins the key order, the line ends and the stored form of each
// default. The ANSI index is mapped back on the way out: index 2 is stored as 0.
TEST_F(OptionsModelTest, SaveIntoNewFileWritesTheKeysInOrder) {
    // Needed for the expected Receivepath: without this directory the load would show the program
    // directory instead.
    std::filesystem::create_directory(Path("Daten"));
    OptionsControls c = Load();
    // `Edit2` names the file that is saved into, even though the values were loaded from another
    // path.
    c.Edit2 = Path("new.ini");
    const SaveOutcome out = SaveOptions(c, captions, dirs, c.Edit1);
    EXPECT_EQ(out.error, SaveError::None);
    EXPECT_TRUE(out.keysWritten);
    EXPECT_EQ(out.settingsPath, Path("new.ini"));
    EXPECT_EQ(Get(Path("new.ini")), "[Quorrin]\r\n"
                                    "ANSI=0\r\n"
                                    "Satzl\xE4nge=128\r\n"
                                    "Einheitlich=0\r\n"
                                    "Receivelog=quorrin.log\r\n"
                                    "Receivepath=" +
                                        Path("Daten") +
                                        "\r\n"
                                        "Comaddress=COM1\r\n"
                                        "Baudrate=38400\r\n"
                                        "Bytesize=8\r\n"
                                        "Stopbits=1\r\n"
                                        "Parity=NO\r\n"
                                        "Receivemode=manuell\r\n"
                                        "Methode=Kabel\r\n"
                                        "Handshake=NO\r\n"
                                        "Automatictime=2200\r\n"
                                        "Filename=QALNAME\r\n"
                                        "Init=ATX3S0=2\r\n"
                                        "Hook=ATH\r\n"
                                        "Directories=0\r\n");
    // `Edit1` unchanged: the bootstrap file is neither written nor created.
    EXPECT_FALSE(std::filesystem::exists(Path("QUORRIN.INI")));
}

// A load followed by a save rewrites known keys in their normal form: 5 becomes 1, "odd" becomes
// "ODD", 0x80 becomes 128 and the trailing slash of the path goes. The odd time 12345 survives
// because 123 and 45 are joined again. Comments, other keys and other sections must come through
// untouched.
TEST_F(OptionsModelTest, SaveWritesTheShownChoicesAndKeepsTheRestOfTheFile) {
    std::filesystem::create_directory(Path("in"));
    Put(dirs.SettingsPath, "; by hand\r\n"
                           "[Quorrin]\r\n"
                           "TestPause=50\r\n"
                           "Einheitlich=5\r\n"
                           "Parity=odd\r\n"
                           "Automatictime=12345\r\n"
                           "Comaddress=activesync\r\n"
                           "Satzl\xE4nge=0x80\r\n"
                           "Receivepath=" +
                               Path("in") +
                               "/\r\n"
                               "Receivelog=Logs/Empfang.LOG\r\n"
                               "Convert=3\r\n"
                               "Nummer=17\r\n"
                               "[Konvert]\r\n"
                               "Status=Running\r\n");
    const OptionsControls c = Load();
    ASSERT_EQ(SaveOptions(c, captions, dirs, c.Edit1).error, SaveError::None);
    EXPECT_EQ(Key("Einheitlich"), "1");
    EXPECT_EQ(Key("Parity"), "ODD");
    EXPECT_EQ(Key("Automatictime"), "12345");
    EXPECT_EQ(Key("Comaddress"), "ActiveSync");
    EXPECT_EQ(Key("Satzl\xE4nge"), "128");
    EXPECT_EQ(Key("Receivepath"), Path("in"));
    EXPECT_EQ(Key("Receivelog"), "Logs/Empfang.LOG");
    const std::string after = Get(dirs.SettingsPath);
    // Each fragment spans several lines, so the check covers their order and neighbours as well as
    // their text.
    for (const char* kept : {"; by hand\r\n[Quorrin]\r\nTestPause=50\r\n",
                             "Convert=3\r\nNummer=17\r\n", "[Konvert]\r\nStatus=Running\r\n"})
        EXPECT_NE(after.find(kept), std::string::npos) << kept;
}

// An index of -1 means that no item matched, and saving then leaves the key alone rather than
// storing an empty word. Opening the dialog and confirming it must not lose values it can't
// display.
TEST_F(OptionsModelTest, UnmatchedChoicesKeepTheirKeys) {
    const std::string unmatched = "ANSI=7\r\n"
                                  "Einheitlich=-3\r\n"
                                  "Bytesize=9\r\n"
                                  "Stopbits=3\r\n"
                                  "Parity=MARK\r\n"
                                  "Handshake=RTS\r\n"
                                  "Filename=DATUM\r\n"
                                  "Comaddress=/dev/ttyUSB0\r\n"
                                  "Receivepath=%TEMP%/in\r\n";
    Settings(unmatched);
    OptionsControls c = Load();
    EXPECT_EQ(c.COM, -1);
    // The stored path can't be shown as it is, so the field falls back to the program directory
    // while the original text is kept for the save.
    EXPECT_EQ(c.Recpfad, dirs.ProgramDir);
    ASSERT_EQ(SaveOptions(c, captions, dirs, c.Edit1).error, SaveError::None);
    // Position 0 proves that all nine lines kept both their values and their places.
    EXPECT_EQ(Get(dirs.SettingsPath).find("[Quorrin]\r\n" + unmatched), 0u);
    EXPECT_EQ(Key("Automatictime"), "2200"); // the keys after them are written

    // Once the user picks an address and a directory, those are written.
    c.COM = 1;
    // While a kept value is set, the save leaves its key alone. `Recpfad` holds the same text in
    // both saves, so it is clearing `ReceivepathKept` that gets the program directory written the
    // second time.
    c.ComaddressKept.reset();
    c.ReceivepathKept.reset();
    ASSERT_EQ(SaveOptions(c, captions, dirs, c.Edit1).error, SaveError::None);
    EXPECT_EQ(Key("Comaddress"), "COM2");
    EXPECT_EQ(Key("Receivepath"), dirs.ProgramDir);
}

// Numbers are checked before the first key is written, so one bad field leaves the whole file as
// it was instead of half updated.
TEST_F(OptionsModelTest, ANumberThatIsNoneWritesNothing) {
    const std::string before = "[Quorrin]\r\nANSI=1\r\n";
    struct BadCase {
        const char* name;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        void (*spoil)(OptionsControls&);
        std::string detail;
    };
    // An unselected baud rate fails here, unlike the other choices at -1, because the rate is
    // saved as a number and no selection yields empty text. 2147483648 is one above the largest
    // `int`.
    const BadCase cases[] = {
        {"record length", [](OptionsControls& c) { c.BytesEdit = "abc"; }, "abc"},
        {"empty record length", [](OptionsControls& c) { c.BytesEdit.clear(); }, ""},
        {"no rate", [](OptionsControls& c) { c.Baudrate = -1; }, ""},
        {"hours", [](OptionsControls& c) { c.hours = "2x"; }, "2x"},
        {"minutes", [](OptionsControls& c) { c.mins = ""; }, ""},
        {"too large", [](OptionsControls& c) { c.BytesEdit = "2147483648"; }, "2147483648"},
    };
    for (const BadCase& test : cases) {
        Put(dirs.SettingsPath, before);
        OptionsControls c = Load();
        c.Edit1 = Path("other.ini"); // activeINI would be written by a complete save
        test.spoil(c);
        const SaveOutcome out = SaveOptions(c, captions, dirs, Path("QUORRIN.INI"));
        EXPECT_EQ(out.error, SaveError::NotANumber) << test.name;
        // For this error the detail is the offending text itself, which may be empty; for a failed
        // write it is the path.
        EXPECT_EQ(out.detail, test.detail) << test.name;
        EXPECT_FALSE(out.keysWritten) << test.name;
        EXPECT_EQ(Get(dirs.SettingsPath), before) << test.name;
    }
    EXPECT_EQ(ConversionErrorText("abc"), "'abc' ist kein g\xFCltiger ganzzahliger Wert");
}

TEST_F(OptionsModelTest, ActiveIniIsWrittenOnlyWhenEdit1Changed) {
    Put(Path("QUORRIN.INI"), "[Quorrin]\r\nLanguage=DE\r\n");
    // Moves the settings away from QUORRIN.INI, so that writes to the two files can be told apart.
    dirs.SettingsPath = Path("site.ini");
    OptionsControls c = Load();
    // Taken before `Edit1` changes: the save compares the field with this text to decide whether
    // to write activeINI.
    const std::string shown = c.Edit1;
    ASSERT_EQ(SaveOptions(c, captions, dirs, shown).error, SaveError::None);
    EXPECT_EQ(Get(Path("QUORRIN.INI")), "[Quorrin]\r\nLanguage=DE\r\n");

    c.Edit1 = c.Edit2;
    ASSERT_EQ(SaveOptions(c, captions, dirs, shown).error, SaveError::None);
    // The new key joins the existing section after Language, which stays in place.
    EXPECT_EQ(Get(Path("QUORRIN.INI")),
              "[Quorrin]\r\nLanguage=DE\r\nactiveINI=" + Path("site.ini") + "\r\n");
}

TEST_F(OptionsModelTest, TheFileToSaveInto) {
    OptionsControls c = Load();
    c.Edit2.clear();
    // With no file name the save stops with its own error and doesn't fall back to the path that
    // was loaded.
    EXPECT_EQ(SaveOptions(c, captions, dirs, c.Edit1).error, SaveError::NoSettingsFile);
    EXPECT_FALSE(std::filesystem::exists(dirs.SettingsPath));

    c.Edit2 = "site.ini"; // relative: beside the program, whatever the current directory is
    const SaveOutcome relative = SaveOptions(c, captions, dirs, c.Edit1);
    EXPECT_EQ(relative.settingsPath, Path("site.ini"));
    EXPECT_EQ(Key("Init", Path("site.ini")), "ATX3S0=2");

    // Two ways for a write to fail: the parent directory doesn't exist, and saving doesn't create
    // it, or the name belongs to a directory.
    for (const std::string& unwritable : {Path("missing/site.ini"), Path("folder")}) {
        // Harmless on the second round, as `create_directory` reports no error for a directory
        // that already exists.
        std::filesystem::create_directory(Path("folder"));
        c.Edit2 = unwritable;
        const SaveOutcome out = SaveOptions(c, captions, dirs, c.Edit1);
        EXPECT_EQ(out.error, SaveError::WriteFailed) << unwritable;
        EXPECT_EQ(out.detail, unwritable);
        EXPECT_FALSE(out.keysWritten);
    }
}

// The settings file is written first and the bootstrap file second. A failure in the first stops
// the save before the second is touched, and `keysWritten` tells the caller which of the two
// failed.
TEST_F(OptionsModelTest, WriteProtectedFilesStayAsTheyAre) {
    namespace fs = std::filesystem;
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read;
    dirs.SettingsPath = Path("site.ini");
    const std::string settings = "[Quorrin]\r\nParity=ODD\r\n";
    Put(dirs.SettingsPath, settings);
    fs::permissions(dirs.SettingsPath, readOnly);
    OptionsControls c = Load();
    // Differs from the text passed as shown, so a save that got past the settings file would go on
    // to write QUORRIN.INI.
    c.Edit1 = Path("other.ini");
    SaveOutcome out = SaveOptions(c, captions, dirs, Path("QUORRIN.INI"));
    EXPECT_EQ(out.error, SaveError::WriteFailed);
    EXPECT_EQ(out.detail, dirs.SettingsPath);
    EXPECT_FALSE(out.keysWritten);
    EXPECT_EQ(Get(dirs.SettingsPath), settings);
    EXPECT_FALSE(fs::exists(Path("QUORRIN.INI")));

    // A protected bootstrap file fails after every key of the settings file is written.
    fs::permissions(dirs.SettingsPath, fs::perms::owner_write, fs::perm_options::add);
    const std::string bootstrap = "[Quorrin]\r\nLanguage=DE\r\n";
    Put(Path("QUORRIN.INI"), bootstrap);
    fs::permissions(Path("QUORRIN.INI"), readOnly);
    out = SaveOptions(c, captions, dirs, Path("QUORRIN.INI"));
    EXPECT_EQ(out.error, SaveError::WriteFailed);
    EXPECT_EQ(out.detail, Path("QUORRIN.INI"));
    EXPECT_TRUE(out.keysWritten);
    // Directories is the last key in the saving order, so finding it shows that the whole set was
    // written.
    EXPECT_EQ(Key("Directories"), "0");
    EXPECT_EQ(Get(Path("QUORRIN.INI")), bootstrap);
}

// A missing key and an unknown word behave differently: the first selects the default, the second
// keeps the former choice.
TEST_F(OptionsModelTest, FrenchDefaultsAndWords) {
    dirs.UiLanguage = "FRA";
    captions.Empfang = {"manuelle",
                        "automatique apr\xE8s r\xE9"
                        "ception",
                        "automatique \xE0:"};
    // The literal is split because a hex escape takes in every hex digit that follows, and the "b"
    // would otherwise become part of it.
    captions.Methode = {"C\xE2"
                        "ble",
                        "Infrarouge", "Modem"};
    OptionsControls before;
    // Starts away from the expected 0, so the test fails if the defaults are not applied.
    before.Empfang = 2;
    before.Methode = 2;
    OptionsControls c = Load(before);
    EXPECT_EQ(c.Empfang, 0);
    EXPECT_EQ(c.Methode, 0);

    // A German word left from another language setting, and a French one in capitals: case is
    // ignored for accented letters too, so \xC0 matches \xE0.
    Settings("Methode=Kabel\r\nReceivemode=AUTOMATIQUE \xC0:\r\n");
    before.Empfang = 1;
    c = Load(before);
    EXPECT_EQ(c.Methode, 2); // the German word is none of the French items
    EXPECT_EQ(c.Empfang, 2);
    c.Methode = 0;
    ASSERT_EQ(SaveOptions(c, captions, dirs, c.Edit1).error, SaveError::None);
    EXPECT_EQ(Key("Methode"), "C\xE2"
                              "ble");
    // The caption's own spelling replaces the capitals that were in the file.
    EXPECT_EQ(Key("Receivemode"), "automatique \xE0:");
}

// Outer blanks, a sign and the hex prefixes "0x" and "$" are accepted, with the sign before the
// prefix: "-$10" is -16. A prefix or sign without digits, trailing letters, inner blanks and
// values beyond `int` give no number, rather than a partial or clipped one.
TEST(OptionsNumbers, WholeNumbers) {
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"12", 12},
        {" 12 ", 12},
        {"-5", -5},
        {"+7", 7},
        {"0x1F", 31},
        {"$ff", 255},
        {"-$10", -16},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"12a", std::nullopt},
        {"1 2", std::nullopt},
        {"0x", std::nullopt},
        {"$", std::nullopt},
        {"-", std::nullopt},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ParseWholeNumber(text), value) << '"' << text << '"';
}

// Hours run from 00 to 24 and minutes from 00 to 59, wrapping only at the exact end: 24 goes up to
// 00, but 30 goes on to 31. Results are decimal and padded to two characters, so "$A" steps up to
// "11" and "5" down to "04". Text that is no number gives no result.
TEST(OptionsNumbers, SpinSteps) {
    struct Step {
        const char* text;
        bool up;
        bool hours;
        std::optional<std::string> result;
    };
    const Step steps[] = {
        {"24", true, true, "00"},        {"00", false, true, "24"},
        {"0", false, true, "24"},        {"23", true, true, "24"},
        {"30", true, true, "31"},        {"59", true, false, "00"},
        {"00", false, false, "59"},      {"9", true, false, "10"},
        {"5", false, false, "04"},       {"24", true, false, "25"},
        {"-5", true, false, "-4"},       {"$A", true, true, "11"},
        {"x", true, true, std::nullopt}, {"", false, false, std::nullopt},
    };
    for (const Step& s : steps)
        EXPECT_EQ(SpinStep(s.text, s.up, s.hours), s.result)
            << s.text << (s.up ? " up" : " down") << (s.hours ? " hours" : " mins");
}

// 26 characters is the longest path left whole. At 27 the leading slash is dropped and three dots
// go before the remaining 26, so the result can be longer than the input.
TEST(OptionsNumbers, ShortenedDirectory) {
    const QString d26 = "/" + QString(25, 'a');
    EXPECT_EQ(ShortenedDirectory(d26), d26);
    EXPECT_EQ(ShortenedDirectory("/" + QString(26, 'a')), "..." + QString(26, 'a'));
}

} // namespace
