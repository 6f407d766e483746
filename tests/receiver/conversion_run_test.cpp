// The conversion run against a receiver context with a fake main window and virtual time; the
// additional converter is a script of the test's own in place of KONVERT.EXE.
#include "conversion/DescriptionLookup.h"
#include "platform/Dialogs.h"
#include "platform/EventPump.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "receiver/ConversionRun.h"
#include "receiver/common/ReceiverContext.h"
#include "receiver/storing/StoreReceivedData.h"
#include "support/ConfigLines.h"
#include "support/DirectorySyncs.h"
#include "support/FakeMainView.h"
#include "support/Files.h"
#include "support/InventurExample.h"

#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

using inventur::kDescription;
using testfiles::Crlf;

// Data of the device program INVENTUR 1.0 the example describes: its name in characters 21-41 of
// line 1.
const std::vector<std::string> kData = {"AD000000000000000000INVENTUR 1.0         0615",
                                        "AR4711 0012", "AR4712 0003"};

// The configuration assigned in the user-defined mode: Artikel's Nummer only, TAB, no quotes.
std::vector<std::string> UserConfig(const std::string& digits, const std::string& extension) {
    // The lists stay empty and the source is a bare name; the rows come from the section and its
    // one chosen field. Nummer starts at character 3 and is 4 long, so "AR4711 0012" becomes
    // "Artikel", the separator and "4711". The quantity is left out because no field is chosen for
    // it.
    return {"source: INVENT.DUE",
            " list1",
            " list2",
            configlines::Section("Artikel", 2, "AR"),
            configlines::Chosen("Nummer", 1, "3", "4"),
            configlines::Options(digits, " ", extension)};
}
// The digits are read by position. With the fourth set, as here, the separator is a TAB; the test
// of PrepareConversion sets the third instead and gets a semicolon. The three sets differ in the
// tenth and the last digit alone, so a difference between their tests comes from those options.
const char kPlainDigits[] = "1 0 0 1 0 0 0 0 0 0 1 0 0";
// The last digit deletes the stored file once its conversion has succeeded.
const char kDeleteDigits[] = "1 0 0 1 0 0 0 0 0 0 1 0 1";
// The tenth digit adds the external converter. Together with the last one, the stored file then
// goes when the converter has answered OK, not when the converted file is written.
const char kExtraDigits[] = "1 0 0 1 0 0 0 0 0 1 1 0 1";

// Gives each test its own directory tree, a receiver context wired to a fake window and a virtual
// clock, and recorded dialog boxes. Tests put files into the data directory, set a mode and an
// assignment, call the run, and then compare the boxes, the directories, the settings bytes and
// the log. Boxes() empties the record, so a comparison covers what was shown since the previous
// one. The log is not emptied, so its error counts add up over a test.
class ConversionRunTest : public testing::Test {
protected:
    // The site is asked for here and not in a constructor, because a virtual call made while the
    // base is being constructed would not reach a derived fixture's override.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Site() starts and ends with a slash, and the paths below are built on that. ProgramDir
        // has no slash at its end while the other directories do, so whoever appends a name to
        // ProgramDir must add one.
        root_ = dir_.path().toStdString() + Site();
        ReceiverDirs& dirs = ctx.dirs;
        dirs.ProgramDir = root_ + "prog";
        dirs.StartDir = root_ + "start/";
        dirs.DataDir = dirs.StartDir + "Daten/";
        dirs.ConvertDir = dirs.StartDir + "Konvert/";
        dirs.PresetDir = dirs.StartDir + "Vorgaben/";
        dirs.SettingsPath = dirs.ProgramDir + "/QUORRIN.INI";
        // StartDir is not in the list; it comes into being as the parent of its three folders. A
        // test that counts the entries of StartDir relies on there being just those three.
        for (const std::string& d :
             {dirs.ProgramDir, dirs.DataDir, dirs.ConvertDir, dirs.PresetDir})
            fs::create_directories(OnDisk(d));
        testfiles::Put(OnDisk(dirs.PresetDir + "INVENT.DUE"), Crlf(kDescription));
        // Several tests compare the whole settings file with this text, byte for byte, to show
        // that a finished handshake left nothing behind.
        testfiles::Put(OnDisk(dirs.SettingsPath), "[Quorrin]\r\nConvert=1\r\n");
        // The context holds plain pointers to the view and the pump, which must therefore outlive
        // it; the order of the fixture's members sees to that.
        ctx.view = &view;
        ctx.pump = &pump;
        ctx.storing.RecordPrefix = "AD";
        // A close of the fake window becomes the flag that ends the waits of a run. Tests with a
        // converter also set that flag directly from a timed callback.
        view.onClose = [this] { ctx.state.Closing = true; };
        ASSERT_TRUE(ctx.log.Open(root_ + "quorrin.log"));
        // The converter runs in real time while the run waits in virtual time.
        pump.SetOnDispatch([] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
        platform::DialogHook::Install();
        platform::DialogHook::Clear();
    }
    // The dialog hook is installed for the whole process, not for the fixture, so it has to be
    // taken out before another test starts.
    void TearDown() override {
        ctx.log.Close();
        platform::DialogHook::Uninstall();
    }
    // The directory the program, the start directory and its folders lie in (CP1252).
    virtual std::string Site() const { return "/with blank/"; }
    // The context keeps its paths in CP1252, while the files have UTF-8 names. Anything that goes
    // to the file system has to pass through here once. Plain ASCII paths are the same in both,
    // which is why tests with such names use them directly.
    static std::string OnDisk(const std::string& path) { return platform::paths::FromAnsi(path); }

    // Exactly one of the three items ends up checked, or none at all when the given item is not
    // among them. Mode(MenuItem::Info) uses this to get a window without a chosen mode.
    void Mode(MenuItem item) {
        for (MenuItem m : {MenuItem::keine1, MenuItem::automatischHarnveld1,
                           MenuItem::automatischbenutzerdefiniert1})
            view.SetMenuChecked(m, m == item);
    }
    // Replaces a file of that name if there is one. The path returned is the CP1252 one that the
    // run takes, so a test must send it through OnDisk() before looking for the file under a name
    // beyond ASCII.
    std::string Stored(const std::string& name, const std::vector<std::string>& lines = kData) {
        const std::string path = ctx.dirs.DataDir + name;
        testfiles::Put(OnDisk(path), Crlf(lines));
        return path;
    }
    // Writes the assignment file anew, so a second call replaces the earlier assignment; the
    // earlier configuration file itself stays where it was unless it has the same name.
    void Assign(const std::string& config, const std::vector<std::string>& lines) {
        testfiles::Put(OnDisk(ctx.dirs.ConvertDir + "Quorrin32.pkk"),
                       Crlf({"WZ: INVENT.DUE", " kfg: " + config}));
        testfiles::Put(OnDisk(ctx.dirs.ConvertDir + config), Crlf(lines));
    }
    // The boxes shown so far as "kind:text", then forgotten.
    std::vector<std::string> Boxes() {
        std::vector<std::string> boxes;
        for (const platform::DialogRecord& record : platform::DialogHook::Records()) {
            // A record of a kind other than error, information or warning is reported as
            // "confirm".
            const char* kind = record.kind == platform::MsgKind::Error         ? "error"
                               : record.kind == platform::MsgKind::Information ? "info"
                               : record.kind == platform::MsgKind::Warning     ? "warning"
                                                                               : "confirm";
            boxes.push_back(std::string(kind) + ":" + record.text.toStdString());
        }
        // Without this, the next comparison would see the boxes of the steps before it again.
        platform::DialogHook::Clear();
        return boxes;
    }
    std::string Settings() const { return testfiles::Get(OnDisk(ctx.dirs.SettingsPath)); }
    // What the store step does when a reception begins, before it converts the reception's files.
    void BeginReception() {
        // The names noted here decide whether an existing converted file belongs to the same
        // reception, which leads to a numbered name, or to an earlier one, which leads to a kept
        // copy. They must be forgotten before the first file of a new reception.
        ctx.conversion.ReceptionFiles.Clear();
        run.PrepareConversion(kData[0]);
    }
    // The texts of the receive log's error lines so far.
    std::vector<std::string> LogErrors() const {
        std::vector<std::string> errors;
        std::istringstream log(testfiles::Get(OnDisk(root_ + "quorrin.log")));
        // The mark is 11 characters long. The log has CRLF line ends and getline leaves the CR,
        // which the final minus 1 removes: a line of 11 + 5 + 1 = 17 characters gives 17 - 11 - 1
        // = 5 characters of text.
        const std::string mark = "  Fehler:  ";
        for (std::string line; std::getline(log, line);)
            if (line.rfind(mark, 0) == 0)
                errors.push_back(line.substr(mark.size(), line.size() - mark.size() - 1));
        return errors;
    }
    // The files kept beside `path` ("<path>.<yyyymmdd-hhmmss>[.n]"), in name order.
    std::vector<std::string> KeptBeside(const std::string& path) const {
        std::vector<std::string> kept;
        // The dot at the end keeps the file itself out of the result: "ZEMREC.TXT" does not begin
        // with "ZEMREC.TXT.". The 15 below is the length of the time stamp, 8 digits, a hyphen and
        // 6 digits, so a shorter suffix does not count as a kept file.
        const std::string name = fs::path(path).filename().string() + ".";
        for (const std::string& file : testfiles::Names(fs::path(path).parent_path()))
            if (file.rfind(name, 0) == 0 && file.size() >= name.size() + 15)
                kept.push_back(fs::path(path).parent_path() / file);
        return kept;
    }
    // A converter that writes its arguments beside itself and answers `answer` ("none": it ends
    // without one), with `waitFor` once a file of that name is beside it.
    void InstallConverter(const std::string& answer, const std::string& waitFor = "") {
        // The script writes its process number and arguments to scratch names and renames them, so
        // a reader finds either no file or a whole one. Its answer is an edit of the settings
        // file, the third argument: the line "Status=Running" is replaced by the result followed
        // by "Status=Not running". The CR is part of the pattern because the settings have CRLF
        // line ends. When the line is not there, nothing is changed.
        const std::string program = OnDisk(ctx.dirs.ProgramDir + "/KONVERT.EXE");
        testfiles::Put(program, "#!/bin/sh\n"
                                "dir=$(dirname \"$0\")\n"
                                "echo $$ > \"$dir/pid.tmp\" && mv \"$dir/pid.tmp\" \"$dir/pid\"\n"
                                "printf '%s\\n' \"$@\" > \"$dir/args.tmp\" && mv \"$dir/args.tmp\" "
                                "\"$dir/args.txt\"\n" +
                                    (waitFor.empty() ? ""
                                                     : "while [ ! -e \"$dir/" + waitFor +
                                                           "\" ]; do sleep 0.01; done\n") +
                                    "[ \"" + answer +
                                    "\" = none ] && exit 0\n"
                                    "cr=$(printf '\\r')\n"
                                    "sed -i \"s/^Status=Running$cr\\$/Result=" +
                                    answer + "$cr\\nStatus=Not running$cr/\" \"$3\"\n");
        // The execute permission is what makes the file startable; a freshly written file does not
        // have it.
        fs::permissions(program, fs::perms::owner_all);
    }
    std::string ConverterArgs() const {
        return testfiles::Get(OnDisk(ctx.dirs.ProgramDir + "/args.txt"));
    }
    int64_t ConverterPid() const {
        // The "0" in front lets an empty text be read as 0 where stoll would throw. It does not
        // change a real number, since the base is 10: "04711" is 4711.
        return std::stoll("0" + testfiles::Get(OnDisk(ctx.dirs.ProgramDir + "/pid")));
    }
    // Lets the converter go on from its wait for `waitFor` and, in real time, waits until it
    // has ended.
    void LetConverterEnd(const std::string& waitFor) {
        testfiles::Put(OnDisk(ctx.dirs.ProgramDir + "/" + waitFor), "");
        // Waits up to 2000 times 5 ms, about ten seconds of real time, while the virtual clock
        // stands still. A timed callback can thus place the converter's end at an exact virtual
        // moment.
        for (int i = 0; i < 2000 && platform::ProcessRunning(ConverterPid()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(platform::ProcessRunning(ConverterPid()));
    }

    // The order of these members matters. They are destroyed from the last to the first: the run
    // goes before the context it was given, the context before the pump and the view it points to,
    // and the temporary directory last, after the files in it are no longer needed.
    QTemporaryDir dir_;
    std::string root_;
    FakeMainView view;
    platform::VirtualPump pump;
    ReceiverContext ctx;
    ConversionRun run{ctx};
};

// The maker format needs no assignment: it builds a complete configuration from the description,
// writes it to ini.txt and converts by it. Fields are cut from the first character of the line, 5
// and then 4 long, so "AR4711 0012" gives "AR471" and "1 00". In the header the two characters
// "AD" are dropped and the rest is split into 12, 6 and 21 characters.
TEST_F(ConversionRunTest, MakerFormatBuildsTheCompleteConfigurationAndConverts) {
    Mode(MenuItem::automatischHarnveld1);
    // The options are put back to a plain object first, so that the comparison with
    // EditorDefaults() below looks at what the build assigned and not at what the fixture happened
    // to hold.
    ctx.konfig.Options = ConversionOptions{};
    const std::string stored = Stored("00000017.MDE");
    // With false as the second argument the run counts as one after a reception and does not
    // report success; a manual run would show an information box.
    run.ConvertFile(stored, false);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});

    EXPECT_EQ(testfiles::Get(ctx.dirs.ConvertDir + "ini.txt"),
              Crlf(inventur::CompleteConfig(ctx.dirs.PresetDir + "INVENT.DUE")));
    EXPECT_EQ(testfiles::Get(ctx.dirs.DataDir + "00000017.TXT"),
              Crlf({"\"000000000000\";\"000000\";\"INVENTUR 1.0         \"",
                    "\"///\";\"Nummer\";\"Menge\"", "\"Artikel\";\"AR471\";\"1 00\"",
                    "\"Artikel\";\"AR471\";\"2 00\""}));
    EXPECT_TRUE(fs::exists(stored));
    // The editor's state is what the build left, the maker options among it.
    EXPECT_EQ(ctx.konfig.WorkName, "Konvert/ini.txt");
    EXPECT_EQ(ctx.konfig.DescriptionPath(), ctx.dirs.PresetDir + "INVENT.DUE");
    EXPECT_FALSE(ctx.konfig.IsDts());
    EXPECT_TRUE(ctx.konfig.Unnamed);
    EXPECT_EQ(ctx.konfig.ListBox3.Items,
              (std::vector<std::string>{inventur::kKopf, inventur::kArtikel}));
    EXPECT_EQ(ctx.konfig.Options, ConversionOptions::EditorDefaults());
    EXPECT_FALSE(ctx.conversion.ActiveOptions.OneFile);
    EXPECT_EQ(run.Separator(), ";");
    EXPECT_GE(pump.Now(), 1000) << "every run ends with its wait";
    // The conversion's scratch files would lie in the start directory; none may be left there
    // after the run.
    EXPECT_FALSE(fs::exists(ctx.dirs.StartDir + "temp.txt"));
    EXPECT_FALSE(fs::exists(ctx.dirs.StartDir + "temp1.txt"));
}

// One row per combination of mode, assignment and kind of call. Success is announced to a user who
// started the run by hand, but not after a reception; missing presets are reported in both modes,
// even after a reception.
TEST_F(ConversionRunTest, MessagesOfTheRunsByMode) {
    struct Case {
        const char* what;
        MenuItem mode;
        bool assigned;
        bool manual;
        std::vector<std::string> data;
        std::vector<std::string> boxes;
        bool converted;
    };
    const std::string noPresets = "error:Konvertierung aufgrund fehlender Vorgaben nicht möglich !";
    const std::string done = "info:Datei wurde erfolgreich konvertiert.";
    // The program name begins at character 21, after "AD" and 18 zeros. No description names this
    // one, so the lookup finds nothing.
    const std::vector<std::string> unknown = {"AD000000000000000000UNBEKANNT", "AR1"};
    const Case cases[] = {
        {"maker, after a reception", MenuItem::automatischHarnveld1, false, false, kData, {}, true},
        {"maker, manual", MenuItem::automatischHarnveld1, false, true, kData, {done}, true},
        {"maker, no description",
         MenuItem::automatischHarnveld1,
         false,
         false,
         unknown,
         {noPresets},
         false},
        {"user-defined, no configuration",
         MenuItem::automatischbenutzerdefiniert1,
         false,
         false,
         kData,
         {noPresets},
         false},
        {"user-defined, after a reception",
         MenuItem::automatischbenutzerdefiniert1,
         true,
         false,
         kData,
         {},
         true},
        {"user-defined, manual",
         MenuItem::automatischbenutzerdefiniert1,
         true,
         true,
         kData,
         {done},
         true},
        {"no item checked converts by the assignment",
         MenuItem::Info,
         true,
         true,
         kData,
         {done},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one context and one directory tree, so each has to start clean. An
        // assignment or working copy left over from the row before would let a row that expects
        // missing presets convert after all.
        fs::remove_all(ctx.dirs.ConvertDir);
        fs::create_directories(ctx.dirs.ConvertDir);
        // A converted file from an earlier row would make the existence check below pass without
        // any conversion.
        fs::remove(ctx.dirs.DataDir + "A.TXT");
        // Within one reception a converted file whose name is already taken gets a numbered name
        // and a warning box. Forgetting the names keeps such a box out of the rows.
        ctx.conversion.ReceptionFiles.Clear();
        if (c.assigned)
            Assign("user.kfg", UserConfig(kPlainDigits, "TXT"));
        Mode(c.mode);
        run.ConvertFile(Stored("A.DAT", c.data), c.manual);
        EXPECT_EQ(Boxes(), c.boxes);
        EXPECT_EQ(fs::exists(ctx.dirs.DataDir + "A.TXT"), c.converted);
    }
    Assign("user.kfg", UserConfig(kPlainDigits, "TXT"));
    Mode(MenuItem::automatischbenutzerdefiniert1);
    run.ConvertFile(Stored("A.DAT"), true);
    EXPECT_EQ(
        testfiles::Get(ctx.dirs.DataDir + "A.TXT"),
        Crlf({"000000000000\t000000\tINVENTUR 1.0         ", "Artikel\t4711", "Artikel\t4712"}));
}

// PrepareConversion either replaces the active options as a whole or leaves them alone. The steps
// build on each other: each starts from the values the previous one left, and the configurations
// are chosen so that a load shows as a changed value.
TEST_F(ConversionRunTest, PrepareConversionLoadsTheOptionsOrKeepsTheOldOnes) {
    Mode(MenuItem::automatischbenutzerdefiniert1);
    // The twelfth digit puts the lists into one file and the fourth makes the separator a TAB;
    // both differ from the configuration loaded further down.
    Assign("user.kfg", UserConfig("1 0 0 1 0 0 0 0 0 0 1 1 0", "CSV"));
    run.PrepareConversion(kData[0]);
    EXPECT_TRUE(run.OneFile());
    EXPECT_EQ(run.Separator(), "\t");
    EXPECT_EQ(ctx.conversion.ActiveOptions.Extension, "CSV");
    EXPECT_EQ(Boxes(), std::vector<std::string>{});

    // No configuration: nothing loaded, nothing shown; no description: 65321 unless none.
    fs::remove(ctx.dirs.ConvertDir + "Quorrin32.pkk");
    // OneFile() is still true afterwards, which shows that the options loaded before were kept and
    // not reset.
    run.PrepareConversion(kData[0]);
    EXPECT_TRUE(run.OneFile());
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    // A missing description is reported in this mode, unlike the missing assignment just before.
    // The same call with "keine" checked shows nothing.
    run.PrepareConversion("AD000000000000000000UNBEKANNT");
    EXPECT_EQ(Boxes().size(), 1u);
    Mode(MenuItem::keine1);
    run.PrepareConversion("AD000000000000000000UNBEKANNT");
    EXPECT_EQ(Boxes(), std::vector<std::string>{});

    // In "keine" the lookups still run and load silently.
    Assign("user.kfg", UserConfig("1 0 1 0 0 0 0 0 0 0 1 0 0", "CSV"));
    // The digits now ask for separate files and a semicolon. Both values change from those of the
    // first load, so the configuration was read although no conversion is set.
    run.PrepareConversion(kData[0]);
    EXPECT_FALSE(run.OneFile());
    EXPECT_EQ(run.Separator(), ";");

    // A configuration that cannot be read is shown; the options stay.
    fs::remove(ctx.dirs.ConvertDir + "user.kfg");
    // A directory under the configuration's name makes reading fail, while the assignment still
    // leads to it. This gives an input/output error and not the case of a missing assignment.
    fs::create_directory(ctx.dirs.ConvertDir + "user.kfg");
    Mode(MenuItem::automatischbenutzerdefiniert1);
    run.PrepareConversion(kData[0]);
    const std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    // Only the beginning of the message is compared; the error number and text after it come from
    // the system.
    EXPECT_EQ(boxes[0].rfind("error:E/A-Fehler", 0), 0u) << boxes[0];
    EXPECT_EQ(run.Separator(), ";");

    // The maker build in PrepareConversion: its options, one file off.
    Mode(MenuItem::automatischHarnveld1);
    // Set by hand so that the maker build has something to switch off.
    ctx.conversion.ActiveOptions.OneFile = true;
    run.PrepareConversion(kData[0]);
    EXPECT_FALSE(run.OneFile());
    EXPECT_TRUE(fs::exists(ctx.dirs.ConvertDir + "ini.txt"));
}

// Failures of files end in one box, and the run still returns normally. The first case has no
// input, the second has an input but no place for the working copy.
TEST_F(ConversionRunTest, FileFailuresAreShownAndEndTheRun) {
    Mode(MenuItem::automatischHarnveld1);
    run.ConvertFile(ctx.dirs.DataDir + "MISSING.DAT", true);
    std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("error:E/A-Fehler", 0), 0u) << boxes[0];
    // The closing wait is kept even when the input could not be opened.
    EXPECT_GE(pump.Now(), 1000);

    // The maker working copy cannot be written: its directory is missing.
    fs::remove_all(ctx.dirs.ConvertDir);
    run.ConvertFile(Stored("A.DAT"), true);
    boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("error:E/A-Fehler", 0), 0u) << boxes[0];
    EXPECT_FALSE(fs::exists(ctx.dirs.DataDir + "A.TXT"));
}

// With the extension TXT, the converted name of NAME.TXT is NAME.TXT itself. Writing it would
// destroy the received records, and the deletion afterwards would remove even the result. The run
// refuses before it touches the file.
TEST_F(ConversionRunTest, ConvertedFileNeverReplacesTheStoredOne) {
    Mode(MenuItem::automatischbenutzerdefiniert1);
    Assign("user.kfg", UserConfig(kDeleteDigits, "TXT"));
    const std::string stored = Stored("NAME.TXT");
    run.ConvertFile(stored, true);
    EXPECT_EQ(Boxes(), std::vector<std::string>{
                           "error:Konvertierung aufgrund fehlender Vorgaben nicht möglich !"});
    EXPECT_EQ(testfiles::Get(stored), Crlf(kData));

    // Nor does an extension lead anywhere else.
    Assign("user.kfg", UserConfig("1 0 0 1 0 0 0 0 0 0 1 0 1", "../"));
    const std::string other = Stored("OTHER.DAT");
    run.ConvertFile(other, false);
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_TRUE(fs::exists(other));
    // The three entries are the folders made in SetUp; a fourth would mean that the extension
    // "../" had put something beside them.
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(ctx.dirs.StartDir), {}).size(), 3u);
}

// The first file takes ZEMREC.TXT. For the second that name is taken by the reception and
// ZEMREC_2.TXT exists already, so it gets ZEMREC_3.TXT; the third gets ZEMREC_4.TXT. A foreign
// file thus blocks a number even though this reception did not write it.
TEST_F(ConversionRunTest, WithinAReceptionNoConvertedFileReplacesAnEarlierOne) {
    Mode(MenuItem::automatischbenutzerdefiniert1);
    Assign("user.kfg", UserConfig(kDeleteDigits, "TXT"));
    const std::vector<std::string> second = {kData[0], "AR0002 0001"};
    const std::vector<std::string> third = {kData[0], "AR0003 0001"};
    testfiles::Put(ctx.dirs.DataDir + "ZEMREC_2.TXT", "somebody's file\r\n");
    // Called once for the three files. A call before each of them would make each the first of a
    // new reception, and the names would not be numbered.
    BeginReception();
    run.ConvertFile(Stored("ZEMREC.001"), false);
    run.ConvertFile(Stored("ZEMREC.002", second), false);
    run.ConvertFile(Stored("ZEMREC.003", third), false);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"warning:Dateiname ZEMREC_3.TXT wird benutzt",
                                                 "warning:Dateiname ZEMREC_4.TXT wird benutzt"}));
    const std::string header = "000000000000\t000000\tINVENTUR 1.0         ";
    EXPECT_EQ(testfiles::Get(ctx.dirs.DataDir + "ZEMREC.TXT"),
              Crlf({header, "Artikel\t4711", "Artikel\t4712"}));
    EXPECT_EQ(testfiles::Get(ctx.dirs.DataDir + "ZEMREC_3.TXT"), Crlf({header, "Artikel\t0002"}));
    EXPECT_EQ(testfiles::Get(ctx.dirs.DataDir + "ZEMREC_4.TXT"), Crlf({header, "Artikel\t0003"}));
    EXPECT_EQ(testfiles::Get(ctx.dirs.DataDir + "ZEMREC_2.TXT"), "somebody's file\r\n");
    EXPECT_FALSE(fs::exists(ctx.dirs.DataDir + "ZEMREC.001")) << "deleted after its conversion";

    // Choosing another name is not a case for the log; an entry is written when an existing file
    // is moved aside.
    EXPECT_EQ(LogErrors(), std::vector<std::string>{});
}

// Across receptions the converted file gets its plain name, and a different file already there is
// moved aside under a time stamp. The steps follow one name through an earlier conversion, equal
// contents, a file of the user's and a link; the log grows by one line for each file kept.
TEST_F(ConversionRunTest, AnEarlierFileUnderTheConvertedNameIsKeptBesideIt) {
    Mode(MenuItem::automatischbenutzerdefiniert1);
    Assign("user.kfg", UserConfig(kDeleteDigits, "TXT"));
    const std::string header = "000000000000\t000000\tINVENTUR 1.0         ";
    const std::string first = Crlf({header, "Artikel\t4711", "Artikel\t4712"});
    const std::vector<std::string> other = {kData[0], "AR0002 0001"};
    const std::string converted = ctx.dirs.DataDir + "ZEMREC.TXT";
    BeginReception();
    run.ConvertFile(Stored("ZEMREC.001"), false);
    ASSERT_EQ(testfiles::Get(converted), first);

    // The next reception's file of that name: the earlier one, whose original is gone, is kept.
    BeginReception();
    run.ConvertFile(Stored("ZEMREC.002", other), false);
    EXPECT_EQ(Boxes(), std::vector<std::string>{}) << "the unattended cycle goes on";
    EXPECT_EQ(testfiles::Get(converted), Crlf({header, "Artikel\t0002"}));
    std::vector<std::string> kept = KeptBeside(converted);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(testfiles::Get(kept[0]), first);
    EXPECT_EQ(LogErrors(),
              std::vector<std::string>{"Vorhandene Datei " + converted +
                                       " vor der Konvertierung aufbewahrt in " + kept[0]});
    // Keeping the earlier file does not count as a failure, so the stored file is deleted as
    // usual.
    EXPECT_FALSE(fs::exists(ctx.dirs.DataDir + "ZEMREC.002"));

    // Exactly the new contents: simply replaced. A manual run keeps what differs as well.
    run.ConvertFile(Stored("ZEMREC.003", other), true);
    // The new conversion gives the same bytes as the file already there, so no second copy is made
    // and the log does not grow.
    EXPECT_EQ(KeptBeside(converted), kept);
    EXPECT_EQ(LogErrors().size(), 1u);
    // The kept file is removed so that the next search beside the name finds at most the copy made
    // by the following run.
    fs::remove(kept[0]);
    testfiles::Put(converted, "a file of the user's\r\n");
    run.ConvertFile(Stored("ZEMREC.004"), true);
    EXPECT_EQ(testfiles::Get(converted), first);
    kept = KeptBeside(converted);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(testfiles::Get(kept[0]), "a file of the user's\r\n");
    EXPECT_EQ(LogErrors().size(), 2u);

    // A link under the name is kept as the link; what it names stays untouched.
    testfiles::Put(root_ + "elsewhere.txt", "not ours\r\n");
    fs::remove(kept[0]);
    fs::remove(converted);
    // Writing through the link would overwrite a file outside the data directory. The link itself
    // is moved aside, and a regular file takes its place.
    fs::create_symlink(root_ + "elsewhere.txt", converted);
    run.ConvertFile(Stored("ZEMREC.005"), true);
    EXPECT_FALSE(fs::is_symlink(converted));
    EXPECT_EQ(testfiles::Get(converted), first);
    EXPECT_EQ(testfiles::Get(root_ + "elsewhere.txt"), "not ours\r\n");
    kept = KeptBeside(converted);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(fs::is_symlink(kept[0]));
    EXPECT_EQ(LogErrors().size(), 3u);
}

// The store step and the run together: names carried in the data, each file converted and
// deleted right after it is stored.
TEST_F(ConversionRunTest, StoredAndConvertedFilesOfAReceptionTakeTheirNamesFromEachOther) {
    Mode(MenuItem::automatischbenutzerdefiniert1);
    Assign("user.kfg", UserConfig(kDeleteDigits, "TXT"));
    // With this naming, the stored files take the name carried in characters 3 to 14 of their
    // header line.
    ctx.settings.FileNaming = fnQalname;
    ctx.settings.ReceivePath = ctx.dirs.DataDir + "in";
    ctx.settings.TempFilePath = root_ + "quorrin.$$$";
    fs::create_directories(OnDisk(ctx.settings.ReceivePath));
    // Pads the name to 12 characters; with "AD" before it and six zeros after it, the program name
    // begins at character 21, where the description lookup expects it.
    const auto header = [](const std::string& name) {
        return "AD" + configlines::Pad(name, 12) + "000000INVENTUR 1.0         0615";
    };
    // One call is one reception: the lines are put where the store step reads the received data,
    // and the step then splits them at the header lines, stores each file and calls the run for
    // it.
    const auto receive = [&](const std::vector<std::string>& lines) {
        testfiles::Put(OnDisk(ctx.settings.TempFilePath), Crlf(lines));
        ctx.storing.DeviceType = 8;
        EXPECT_TRUE(StoreReceivedData(ctx, run, "AD"));
    };
    const std::string in = ctx.settings.ReceivePath + "/";
    // KUNDE.DAT is stored, converted to KUNDE.TXT and deleted. The second file carries the name
    // KUNDE.TXT, now taken, and is stored as KUNDE_2.TXT with a warning. Its own converted name
    // would again be KUNDE_2.TXT, so that conversion is refused and the stored records stay.
    receive({header("KUNDE.DAT"), "AR0001 0001", header("KUNDE.TXT"), "AR0002 0001"});
    EXPECT_EQ(testfiles::Names(in), (std::vector<std::string>{"KUNDE.TXT", "KUNDE_2.TXT"}));
    EXPECT_EQ(testfiles::Get(in + "KUNDE.TXT"),
              Crlf({"KUNDE.DAT   \t000000\tINVENTUR 1.0         ", "Artikel\t0001"}));
    EXPECT_EQ(testfiles::Get(in + "KUNDE_2.TXT"), Crlf({header("KUNDE.TXT"), "AR0002 0001"}));
    EXPECT_EQ(Boxes(), (std::vector<std::string>{
                           "warning:Dateiname KUNDE_2.TXT wird benutzt",
                           "error:Konvertierung aufgrund fehlender Vorgaben nicht möglich !"}));

    // The next reception has taken no name yet: its converted file keeps the earlier one.
    receive({header("KUNDE.DAT"), "AR0003 0001"});
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(testfiles::Get(in + "KUNDE.TXT"),
              Crlf({"KUNDE.DAT   \t000000\tINVENTUR 1.0         ", "Artikel\t0003"}));
    // The file from the first reception may be the last copy of its records, since its original is
    // deleted; it lies beside the new one and not under it.
    ASSERT_EQ(KeptBeside(in + "KUNDE.TXT").size(), 1u);
    EXPECT_EQ(testfiles::Get(KeptBeside(in + "KUNDE.TXT")[0]),
              Crlf({"KUNDE.DAT   \t000000\tINVENTUR 1.0         ", "Artikel\t0001"}));
}

TEST_F(ConversionRunTest, DeletionOnlyAfterASuccessfulConversion) {
    Mode(MenuItem::automatischbenutzerdefiniert1);
    Assign("user.kfg", UserConfig(kDeleteDigits, "TXT"));
    const std::string kept = Stored("KEPT.DAT");
    // A directory under the converted name makes the conversion fail at its output. The option to
    // delete is on, yet the stored file has to survive.
    fs::create_directory(ctx.dirs.DataDir + "KEPT.TXT");
    run.ConvertFile(kept, false);
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_TRUE(fs::exists(kept));
    const std::string gone = Stored("GONE.DAT");
    // Drops what was recorded up to here, so that a match below comes from the conversion of
    // GONE.DAT.
    directorysyncs::Recorded().clear();
    run.ConvertFile(gone, false);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_TRUE(fs::exists(ctx.dirs.DataDir + "GONE.TXT"));
    // The converted file's name was on the disk while the stored file was still there.
    const std::string dataDir = fs::canonical(OnDisk(ctx.dirs.DataDir)).string();
    // Each record holds the directory and the names in it at the moment of the sync. A record with
    // both GONE.DAT and GONE.TXT shows the order: the new name was made durable before the old
    // file was removed, so a power failure between the two steps does not lose the records.
    const std::vector<directorysyncs::Sync>& syncs = directorysyncs::Recorded();
    EXPECT_TRUE(std::any_of(syncs.begin(), syncs.end(), [&](const directorysyncs::Sync& sync) {
        const auto has = [&](const char* name) {
            return std::count(sync.names.begin(), sync.names.end(), name) == 1;
        };
        return sync.dir == dataDir && has("GONE.TXT") && has("GONE.DAT") &&
               sync.names.size() == 4; // and KEPT.DAT, KEPT.TXT: no scratch file left
    }));
}

// A click on the item already checked leaves the settings alone; another item is checked, the old
// one unchecked and the mode written at once, 2 for the maker format and 3 for the user-defined
// one. With none of the items checked, saving leaves the stored value as it is.
TEST_F(ConversionRunTest, ModeItemsAndTheManualCommand) {
    Mode(MenuItem::keine1);
    const std::string before = Settings();
    run.ModeItemClick(MenuItem::keine1, true);
    EXPECT_EQ(Settings(), before) << "the checked item writes nothing";
    EXPECT_TRUE(view.MenuChecked(MenuItem::keine1));
    run.ModeItemClick(MenuItem::automatischHarnveld1, false);
    EXPECT_EQ(Settings(), "[Quorrin]\r\nConvert=2\r\n");
    EXPECT_FALSE(view.MenuChecked(MenuItem::keine1));
    EXPECT_TRUE(view.MenuChecked(MenuItem::automatischHarnveld1));
    run.ModeItemClick(MenuItem::automatischbenutzerdefiniert1, false);
    EXPECT_EQ(Settings(), "[Quorrin]\r\nConvert=3\r\n");
    Mode(MenuItem::Info);
    run.SaveConvertMode();
    EXPECT_EQ(Settings(), "[Quorrin]\r\nConvert=3\r\n");

    Mode(MenuItem::keine1);
    // The manual command takes its file from the dialog, so the answer has to be queued before the
    // command is called.
    platform::DialogHook::QueueFile(QString::fromStdString(Stored("M.DAT")));
    run.ManualConversion(nullptr);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{
                           "error:Keine Konvertierung eingestellt!\n\rBitte wählen Sie den "
                           "Konvertierungstyp."}));
    Mode(MenuItem::automatischHarnveld1);
    platform::DialogHook::QueueFile(QString::fromStdString(ctx.dirs.DataDir + "M.DAT"));
    run.ManualConversion(nullptr);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"info:Datei wurde erfolgreich konvertiert."});
    EXPECT_TRUE(fs::exists(ctx.dirs.DataDir + "M.TXT"));
    EXPECT_EQ(ctx.conversion.ManualFile, ctx.dirs.DataDir + "M.DAT");
    // Stands for a dialog that ends without a file; the command then returns without a box.
    platform::DialogHook::QueueFile(std::nullopt);
    run.ManualConversion(nullptr);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

// Adds the external converter and the deletion to the user-defined mode. The run writes the
// converted file, sets "Status=Running" in the settings, starts the program and polls the settings
// in virtual time until an answer stands there.
class ConverterTest : public ConversionRunTest {
protected:
    void SetUp() override {
        // Has to come first: the mode needs the view, and the assignment needs the directories
        // made there.
        ConversionRunTest::SetUp();
        Mode(MenuItem::automatischbenutzerdefiniert1);
        Assign("user.kfg", UserConfig(kExtraDigits, "TXT"));
    }
};

// The script prints one argument per line. The blanks in "A B.TXT" and in the site's directory
// would show as extra lines if the arguments were joined into a command line and split again.
TEST_F(ConverterTest, StartedWithItsFourArgumentsAndOkDeletes) {
    InstallConverter("OK");
    const std::string stored = Stored("A B.DAT");
    run.ConvertFile(stored, true);
    EXPECT_EQ(ConverterArgs(), ctx.dirs.DataDir + "A B.TXT\n" + ctx.dirs.ConvertDir + "user.kfg\n" +
                                   ctx.dirs.SettingsPath + "\n1\n");
    EXPECT_EQ(Boxes(), std::vector<std::string>{"info:Datei wurde erfolgreich konvertiert."});
    EXPECT_FALSE(fs::exists(stored));
    EXPECT_EQ(Settings(), "[Quorrin]\r\nConvert=1\r\n") << "the handshake's section is erased";

    // After a reception: no message.
    const std::string second = Stored("B.DAT");
    run.ConvertFile(second, false);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(second));
}

// The wait dispatches events, so a second run can start inside the first. That run finds
// "Status=Running", converts B but starts no converter and deletes nothing. When A is answered,
// the outer run must delete A, although ManualFile now names B; it therefore has to hold its own
// path across the wait.
TEST_F(ConverterTest, ARunNestedInTheWaitLeavesTheWaitingRunItsOwnStoredFile) {
    InstallConverter("OK", "go");
    const std::string first = Stored("A.DAT");
    const std::string second = Stored("B.DAT");
    // While the converter works on A, the user converts B by hand; then A's converter answers.
    pump.At(2000, [&] {
        platform::DialogHook::QueueFile(QString::fromStdString(second));
        run.ManualConversion(nullptr);
        testfiles::Put(OnDisk(ctx.dirs.ProgramDir + "/go"), "");
    });
    // A way out should the answer not be seen: the flag ends the wait, and the check after the run
    // reports it.
    pump.At(120000, [this] { ctx.state.Closing = true; });
    platform::DialogHook::QueueFile(QString::fromStdString(first));
    run.ManualConversion(nullptr);
    ASSERT_FALSE(ctx.state.Closing);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"info:Zusätzliche Konvertierung läuft bereits\n\r"
                                                 "bzw. wurde nicht korrekt beendet!",
                                                 "info:Datei wurde erfolgreich konvertiert."}));
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::exists(second));
    EXPECT_TRUE(fs::exists(ctx.dirs.DataDir + "A.TXT"));
    EXPECT_TRUE(fs::exists(ctx.dirs.DataDir + "B.TXT"));
    EXPECT_EQ(ctx.conversion.ManualFile, second) << "the dialog proposes the file chosen last";
}

// An answer other than OK ends the wait and clears the section like OK does, but the stored file
// stays and even a manual run shows no message. The converted file is not taken back.
TEST_F(ConverterTest, AnotherResultKeepsTheStoredFileSilently) {
    InstallConverter("Failed");
    const std::string stored = Stored("A.DAT");
    run.ConvertFile(stored, true);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(stored));
    EXPECT_TRUE(fs::exists(ctx.dirs.DataDir + "A.TXT"));
    EXPECT_EQ(Settings(), "[Quorrin]\r\nConvert=1\r\n");
}

TEST_F(ConverterTest, AConverterThatEndedWithoutAnAnswerIsGivenUpTenSecondsLater) {
    InstallConverter("none", "go");
    const std::string stored = Stored("A.DAT");
    // The converter ends at 30 s, without an answer. Should the run wait on, 120 s end it.
    pump.At(30000, [this] { LetConverterEnd("go"); });
    pump.At(120000, [this] { ctx.state.Closing = true; });
    run.ConvertFile(stored, true);
    EXPECT_FALSE(ctx.state.Closing);
    // Given up at the first poll 10 s after the end was seen, then the run's closing wait.
    EXPECT_GE(pump.Now(), 40000 + 1000);
    // The upper bound allows one late poll for noticing the end and another for the end of the ten
    // seconds: seen by 30500, given up by 41000, finished by 42000.
    EXPECT_LE(pump.Now(), 40000 + 500 + 500 + 1000);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    // The log is CP1252 text.
    EXPECT_EQ(LogErrors(),
              std::vector<std::string>{"Zus\xE4tzliche Konvertierung von " + ctx.dirs.DataDir +
                                       "A.TXT ohne Antwort beendet"});
    EXPECT_TRUE(fs::exists(stored));
    // The run does not clean up after a converter that gave no answer; the entry stays and blocks
    // the next additional conversion.
    EXPECT_EQ(platform::IniFile(ctx.dirs.SettingsPath).ReadString("Konvert", "Status", ""),
              "Running")
        << "as the converter left it";
    // The next additional conversion says that this one did not end correctly.
    InstallConverter("OK");
    // The converter would now answer, but it is not started because of the entry left behind. The
    // conversion itself is done, and the stored file is kept.
    run.ConvertFile(stored, true);
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_TRUE(fs::exists(stored));
}

// There is no limit on the time of a converter that is still alive; the ten seconds count from its
// end. Closing the program ends the wait without stopping the converter, without a log line and
// without deleting the stored file.
TEST_F(ConverterTest, AConverterThatKeepsRunningIsWaitedForUntilTheProgramCloses) {
    InstallConverter("OK", "never");
    const std::string stored = Stored("A.DAT");
    pump.At(120000, [this] { ctx.state.Closing = true; });
    run.ConvertFile(stored, true);
    EXPECT_TRUE(platform::ProcessRunning(ConverterPid()));
    // The script would go on waiting for its file after the test, so it is ended here.
    platform::EndProcess(ConverterPid());
    EXPECT_GE(pump.Now(), 120000);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(LogErrors(), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(stored));
    EXPECT_EQ(platform::IniFile(ctx.dirs.SettingsPath).ReadString("Konvert", "Status", ""),
              "Running");
}

// A start that fails has to leave the section as it was before, otherwise the entry "Running"
// would block later conversions. The last step covers the opposite case, a section that says a
// converter is at work.
TEST_F(ConverterTest, ARunningConversionOrAConverterThatCannotStart) {
    const std::string stored = Stored("A.DAT");
    // No converter at all, then one that cannot be run: the section is as it was.
    run.ConvertFile(stored, true);
    EXPECT_EQ(Boxes(), std::vector<std::string>{
                           "error:Zusätzliche Konvertierung konnte nicht gestartet werden!"});
    testfiles::Put(ctx.dirs.ProgramDir + "/KONVERT.EXE", "not a program");
    // Readable but not executable, so the file is there and still cannot be started.
    fs::permissions(ctx.dirs.ProgramDir + "/KONVERT.EXE", fs::perms::owner_read);
    run.ConvertFile(stored, true);
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Settings(), "[Quorrin]\r\nConvert=1\r\n");
    // Executable, but its interpreter is missing: the start fails after "Running" was written.
    testfiles::Put(ctx.dirs.ProgramDir + "/KONVERT.EXE", "#!/no/such/shell\n");
    fs::permissions(ctx.dirs.ProgramDir + "/KONVERT.EXE", fs::perms::owner_all);
    // With an earlier status in the file, restoring means writing the old value back; erasing the
    // section would not be enough.
    platform::IniFile(ctx.dirs.SettingsPath).WriteString("Konvert", "Status", "Not running");
    const std::string withStatus = Settings();
    run.ConvertFile(stored, true);
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Settings(), withStatus);
    EXPECT_TRUE(fs::exists(stored));

    InstallConverter("OK");
    // The lower-case "n" is deliberate: the text is compared exactly, and a status other than "Not
    // running" counts as a conversion at work.
    platform::IniFile(ctx.dirs.SettingsPath).WriteString("Konvert", "Status", "not running");
    run.ConvertFile(stored, true);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{
                           "info:Zusätzliche Konvertierung läuft bereits\n\rbzw. wurde nicht "
                           "korrekt beendet!"}));
    EXPECT_FALSE(fs::exists(ctx.dirs.ProgramDir + "/args.txt")) << "nothing started";
    EXPECT_TRUE(fs::exists(stored));
}

// A site beyond ASCII: every directory of the run lies in "Außendienst", the description is
// "Größe.due", its configuration "Größe.kfg", the stored file "Données.DAT". The assignment file
// holds the CP1252 names, the files have UTF-8 names, and the external converter gets its
// arguments as the system's names.
class ConversionBeyondAsciiTest : public ConverterTest {
protected:
    // The literal is split after \xDF because a hexadecimal escape takes in as many hexadecimal
    // digits as follow, and the "e" of "endienst" is one. The same holds for the other split names
    // in this fixture and its test.
    std::string Site() const override {
        return "/Au\xDF"
               "endienst/";
    }
    void SetUp() override {
        ConverterTest::SetUp();
        // The example's description is removed so that the lookup cannot settle on it and has to
        // return the name beyond ASCII.
        fs::remove(OnDisk(ctx.dirs.PresetDir + "INVENT.DUE"));
        testfiles::Put(OnDisk(ctx.dirs.PresetDir + kDescriptionName), Crlf(kDescription));
        testfiles::Put(OnDisk(ctx.dirs.PresetDir + "\u03a9.due"), Crlf(kDescription));
        testfiles::Put(OnDisk(ctx.dirs.ConvertDir + "Quorrin32.pkk"),
                       Crlf({"WZ: " + kDescriptionName, " kfg: " + kConfigName}));
        testfiles::Put(OnDisk(ctx.dirs.ConvertDir + kConfigName),
                       Crlf(UserConfig(kExtraDigits, "TXT")));
    }
    const std::string kDescriptionName = "Gr\xF6\xDF"
                                         "e.due";
    const std::string kConfigName = "Gr\xF6\xDF"
                                    "e.kfg";
};

TEST_F(ConversionBeyondAsciiTest, DescriptionConfigurationFilesAndTheConvertersArguments) {
    // Confirms that the override of Site() took effect: the directory begins right after the
    // temporary path.
    ASSERT_EQ(ctx.dirs.DataDir.find("/Au\xDF"
                                    "endienst/"),
              dir_.path().size());
    // The lookup returns the CP1252 name, the form in which the assignment file holds it; the next
    // call can therefore compare the two directly.
    EXPECT_EQ(FindDeviceDescription(ctx.dirs.PresetDir, "*.due", "INVENTUR 1.0", 21),
              kDescriptionName);
    EXPECT_EQ(FindAssignedConfig(ctx.dirs.ConvertDir, kDescriptionName), kConfigName);

    InstallConverter("OK");
    const std::string stored = Stored("Donn\xE9"
                                      "es.DAT");
    run.ConvertFile(stored, true);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"info:Datei wurde erfolgreich konvertiert."});
    // The expected text is converted as a whole: the context's paths are CP1252, but the converter
    // has to get names it can open on the disk.
    EXPECT_EQ(ConverterArgs(),
              OnDisk(ctx.dirs.DataDir + "Donn\xE9" + "es.TXT\n" + ctx.dirs.ConvertDir +
                     kConfigName + "\n" + ctx.dirs.SettingsPath + "\n1\n"));
    EXPECT_EQ(
        testfiles::Get(OnDisk(ctx.dirs.DataDir + "Donn\xE9" + "es.TXT")),
        Crlf({"000000000000\t000000\tINVENTUR 1.0         ", "Artikel\t4711", "Artikel\t4712"}));
    EXPECT_FALSE(fs::exists(OnDisk(stored)));
    EXPECT_EQ(Settings(), "[Quorrin]\r\nConvert=1\r\n");

    // The maker format names the description in its working copy as the site's files hold it.
    Mode(MenuItem::automatischHarnveld1);
    run.ConvertFile(Stored("Gr\xF6\xDF"
                           "e.MDE"),
                    false);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    // The first line is compared without conversion, because the working copy holds the path in
    // CP1252, as the context does.
    const std::string workingCopy = testfiles::Get(OnDisk(ctx.dirs.ConvertDir + "ini.txt"));
    EXPECT_EQ(workingCopy.substr(0, workingCopy.find("\r\n")),
              "source: " + ctx.dirs.PresetDir + kDescriptionName);
    EXPECT_TRUE(fs::exists(OnDisk(ctx.dirs.DataDir + "Gr\xF6\xDF" + "e.TXT")));

    // A file chosen for the manual conversion whose name CP1252 cannot hold is refused.
    const QString unheld = QString::fromStdString(OnDisk(ctx.dirs.DataDir) + "\u03a9.DAT");
    // Written under its UTF-8 name without OnDisk(), since there is no CP1252 form of it to start
    // from.
    testfiles::Put(unheld.toStdString(), Crlf(kData));
    platform::DialogHook::QueueFile(unheld);
    run.ManualConversion(nullptr);
    EXPECT_EQ(Boxes(),
              std::vector<std::string>{"error:" + platform::UnheldPathText(unheld).toStdString()});
    EXPECT_FALSE(fs::exists(OnDisk(ctx.dirs.DataDir) + "\u03a9.TXT"));
    // The refusal comes before the choice is remembered. The conversions above went through
    // ConvertFile directly and set nothing here.
    EXPECT_EQ(ctx.conversion.ManualFile, "");
}

} // namespace
