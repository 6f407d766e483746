/*
 * Checks the functions that keep the assignment file: a "WZ: " line holds a program's key, and a "
 * kfg: " line directly below it names the configuration chosen for that program.
 * EnsureAssignmentFile has to run first, because the other functions throw InOutError when the
 * file is missing. AddNewPrograms then appends programs not yet present, StoreAssignment changes
 * the line below a program, and ReadAssignment reads it back. Most tests set the file's bytes,
 * make one call and compare the whole file, since lines the functions do not understand must be
 * kept too. The last tests make rewrites fail or go through a link.
 */
#include "AssignmentFixture.h"

#include "conversion/AssignmentFile.h"
#include "conversion/AssignmentListing.h"
#include "platform/InOutError.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The program name is filler here; the file is searched by the key taken from the end of the
// entry.
std::string Entry(const std::string& file) {
    return ProgramEntry("Programm", file);
}

// The files of the conversion folder besides the assignment file, hidden ones included.
std::vector<std::string> OtherFiles(const AssignmentFixture& fx) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fx.convertDir)) {
        const std::string name = entry.path().filename().string();
        // The fixture's own configurations end in .KFG. Whatever else is found is a scratch file
        // left by a rewrite or a file the test put there.
        if (name != kAssignmentFileName && entry.path().extension() != ".KFG")
            names.push_back(name);
    }
    return names;
}

TEST(ProgramEntry, NameFilledToFiftyThenTheFileName) {
    // "Inventur" has 8 characters, so 42 blanks bring the file name to column 51.
    EXPECT_EQ(ProgramEntry("Inventur", "PROG1.DUE"),
              "Inventur" + std::string(42, ' ') + "PROG1.DUE");
    EXPECT_EQ(ProgramEntry("", "A.DUE"), std::string(50, ' ') + "A.DUE");
    // This name has 25 characters; 21 are kept and 29 blanks fill the column up to 50.
    const std::string longName = "Inventur mit Lagerbestand";
    EXPECT_EQ(ProgramEntry(longName, "A.DUE").substr(0, 50),
              longName.substr(0, 21) + std::string(29, ' '));

    // A key is the first word of the file name, cut after twelve characters: LANGERNAME12.DUE
    // loses its extension and "MIT BLANK.DUE" all from the blank on. Two files can therefore share
    // one key.
    const std::pair<const char*, const char*> keys[] = {{"PROG1.DUE", "PROG1.DUE"},
                                                        {"LANGERNAME12.DUE", "LANGERNAME12"},
                                                        {"MIT BLANK.DUE", "MIT"},
                                                        {"", ""}};
    for (const auto& [file, key] : keys) {
        EXPECT_EQ(DescriptionKey(file), key) << file;
        // The key from the file name and the key from the dialog's entry must agree, or a line
        // written for one would not be found with the other.
        EXPECT_EQ(EntryKey(ProgramEntry("x", file)), key) << file;
    }
}

// The sequence of the worked example: first show, a choice stored, a description added.
TEST(AssignmentFile, FirstShowStoreAndAnAddedDescription) {
    AssignmentFixture fx;
    std::vector<std::string> entries;
    ListDevicePrograms(fx.presetDir, entries);
    ASSERT_EQ(entries, (std::vector<std::string>{fx.Prog1(), fx.Prog2()}));

    EnsureAssignmentFile(fx.convertDir, entries);
    AddNewPrograms(fx.convertDir, entries);
    EXPECT_EQ(fx.Pkk(), "WZ: PROG1.DUE\r\nWZ: PROG2.DTS\r\n");

    StoreAssignment(fx.convertDir, fx.Prog1(), "PROG1B.KFG");
    EXPECT_EQ(fx.Pkk(), "WZ: PROG1.DUE\r\n kfg: PROG1B.KFG\r\nWZ: PROG2.DTS\r\n");

    fx.Description("PROG3.DUE", "Neu");
    entries.clear();
    ListDevicePrograms(fx.presetDir, entries);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(EntryKey(entries[1]), "PROG3.DUE"); // listed before PROG2.DTS
    EnsureAssignmentFile(fx.convertDir, entries);
    AddNewPrograms(fx.convertDir, entries);
    // PROG3.DUE is second in the list but last in the file: new programs are appended, so the
    // pairs of lines already there stay together and in place.
    EXPECT_EQ(fx.Pkk(), "WZ: PROG1.DUE\r\n kfg: PROG1B.KFG\r\nWZ: PROG2.DTS\r\nWZ: PROG3.DUE\r\n");

    EXPECT_EQ(ReadAssignment(fx.convertDir, fx.Prog1()), "PROG1B.KFG");
    EXPECT_EQ(ReadAssignment(fx.convertDir, fx.Prog2()), "");
    EXPECT_EQ(ReadAssignment(fx.convertDir, entries[1]), "");

    // A description that has gone keeps its lines.
    fs::remove(fx.presetDir + "PROG1.DUE");
    entries.clear();
    ListDevicePrograms(fx.presetDir, entries);
    EnsureAssignmentFile(fx.convertDir, entries);
    AddNewPrograms(fx.convertDir, entries);
    EXPECT_EQ(fx.Pkk(), "WZ: PROG1.DUE\r\n kfg: PROG1B.KFG\r\nWZ: PROG2.DTS\r\nWZ: PROG3.DUE\r\n");
    EXPECT_TRUE(OtherFiles(fx).empty());
}

TEST(EnsureAssignmentFile, KeepsAValidFileAndRebuildsAnyOther) {
    // The first three characters of the first line decide. With "WZ:" the file is kept byte for
    // byte, whatever follows; otherwise it is rebuilt from the entries, and its assignments are
    // lost, as with X.KFG in "empty first line".
    const std::vector<std::string> entries = {Entry("A.DUE"), Entry("B.DTS")};
    const std::string rebuilt = "WZ: A.DUE\r\nWZ: B.DTS\r\n";
    const struct {
        const char* name;
        const char* before; // nullptr: no file
        std::string after;
    } cases[] = {
        {"missing", nullptr, rebuilt},
        {"empty", "", rebuilt},
        {"empty first line", "\r\nWZ: A.DUE\r\n kfg: X.KFG\r\n", rebuilt},
        {"lower case", "wz: A.DUE\r\n", rebuilt},
        {"assignment first", " kfg: X.KFG\r\nWZ: A.DUE\r\n", rebuilt},
        {"blank before", " WZ: A.DUE\r\n", rebuilt},
        {"valid", "WZ: A.DUE\r\n kfg: X.KFG\r\n", "WZ: A.DUE\r\n kfg: X.KFG\r\n"},
        {"fourth character not looked at", "WZ:xOLD\r\nnotes\r\n", "WZ:xOLD\r\nnotes\r\n"},
        {"valid without line end", "WZ: OLD", "WZ: OLD"},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so that "missing" really starts without a file and no case
        // sees the bytes of another.
        AssignmentFixture fx(false);
        if (c.before != nullptr)
            fx.SetPkk(c.before);
        EnsureAssignmentFile(fx.convertDir, entries);
        EXPECT_EQ(fx.Pkk(), c.after) << c.name;
    }

    // Without entries an invalid file is still replaced, by an empty one. An empty file counts as
    // invalid in turn, so a later call with entries fills it.
    AssignmentFixture fx(false);
    fx.SetPkk("invalid\r\n");
    EnsureAssignmentFile(fx.convertDir, {});
    EXPECT_TRUE(fx.PkkExists());
    EXPECT_EQ(fx.Pkk(), "");
}

TEST(EnsureAssignmentFile, MissingConvertDirFailsWithTheFileNamed) {
    AssignmentFixture fx(false);
    // A plain remove is enough, as the fixture made without files leaves this folder empty.
    fs::remove(fx.convertDir);
    try {
        EnsureAssignmentFile(fx.convertDir, {Entry("A.DUE")});
        ADD_FAILURE() << "no error";
    } catch (const platform::InOutError& error) {
        EXPECT_NE(std::string(error.what()).find(fx.PkkPath()), std::string::npos) << error.what();
    }
}

TEST(AddNewPrograms, AppendsTheKeysNotYetPresent) {
    // A key counts as present if it equals, case included, the first word from column 5 of a WZ
    // line; kfg lines and other text do not count. What was there is kept. A last line without a
    // line end gets one just when something is appended: "WZ: A.DUE" stays as it is for A.DUE
    // alone, while the case with C.DUE gains the line end and the new line.
    const struct {
        const char* name;
        const char* before;
        std::vector<std::string> files;
        const char* after;
    } cases[] = {
        {"nothing new",
         "WZ: A.DUE\r\nWZ: B.DTS\r\n",
         {"A.DUE", "B.DTS"},
         "WZ: A.DUE\r\nWZ: B.DTS\r\n"},
        {"nothing new, no line end", "WZ: A.DUE", {"A.DUE"}, "WZ: A.DUE"},
        {"last line without line end",
         "WZ: A.DUE\r\n kfg: X.KFG",
         {"A.DUE", "C.DUE"},
         "WZ: A.DUE\r\n kfg: X.KFG\r\nWZ: C.DUE\r\n"},
        {"first word from column 5",
         "WZ: A.DUE old notes\r\n",
         {"A.DUE", "C.DUE"},
         "WZ: A.DUE old notes\r\nWZ: C.DUE\r\n"},
        {"case matters", "WZ: a.due\r\n", {"A.DUE"}, "WZ: a.due\r\nWZ: A.DUE\r\n"},
        {"only program lines count",
         "WZ: A.DUE\r\n kfg: C.DUE\r\nC.DUE\r\n",
         {"C.DUE"},
         "WZ: A.DUE\r\n kfg: C.DUE\r\nC.DUE\r\nWZ: C.DUE\r\n"},
        // Both keys are tested against the file as it was.
        {"two new with one key",
         "WZ: A.DUE\r\n",
         {"LANGERNAME12.DUE", "LANGERNAME12.DTS"},
         "WZ: A.DUE\r\nWZ: LANGERNAME12\r\nWZ: LANGERNAME12\r\n"},
        {"one key already present",
         "WZ: LANGERNAME12\r\n",
         {"LANGERNAME12.DTS"},
         "WZ: LANGERNAME12\r\n"},
    };
    for (const auto& c : cases) {
        AssignmentFixture fx(false);
        fx.SetPkk(c.before);
        std::vector<std::string> entries;
        for (const std::string& file : c.files)
            entries.push_back(Entry(file));
        AddNewPrograms(fx.convertDir, entries);
        EXPECT_EQ(fx.Pkk(), c.after) << c.name;
        EXPECT_TRUE(OtherFiles(fx).empty()) << c.name;
    }
}

TEST(AddNewPrograms, LeavesAUsersTempFileAlone) {
    AssignmentFixture fx(false);
    // A scratch file under this name in the same folder would overwrite the user's notes, so both
    // kinds of rewrite are run beside it.
    testfiles::Put(fx.convertDir + "temp.txt", "meine Notizen\r\n");
    fx.SetPkk("WZ: A.DUE\r\n");
    AddNewPrograms(fx.convertDir, {Entry("B.DUE")});
    StoreAssignment(fx.convertDir, Entry("B.DUE"), "B.KFG");
    EXPECT_EQ(fx.Pkk(), "WZ: A.DUE\r\nWZ: B.DUE\r\n kfg: B.KFG\r\n");
    EXPECT_EQ(testfiles::Get(fx.convertDir + "temp.txt"), "meine Notizen\r\n");
    EXPECT_EQ(OtherFiles(fx), std::vector<std::string>{"temp.txt"});
}

TEST(IsProgramAssigned, FirstWordOfTheProgramLinesFromColumnFive) {
    AssignmentFixture fx(false);
    // The fourth character is not examined, so "WZ:xC.DUE" counts as C.DUE. The whole word has to
    // match: B.DU is not found although B.DUE begins with it.
    fx.SetPkk(
        "WZ: A.DUE\r\nWZ: B.DUE more\r\nWZ:xC.DUE\r\nD.DUE\r\n kfg: E.DUE\r\nWZ: LANGERNAME12\r\n");
    const std::pair<const char*, bool> cases[] = {
        {"A.DUE", true},  {"B.DUE", true},  {"C.DUE", true},        {"D.DUE", false},
        {"E.DUE", false}, {"a.due", false}, {"LANGERNAME12", true}, {"B.DU", false}};
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(IsProgramAssigned(fx.convertDir, key), expected) << key;
}

TEST(StoreAssignment, ReplacesAddsOrRemovesTheLineAfterTheProgram) {
    // Stands for "no configuration": the kfg line below the program is removed, or nothing changes
    // if there is none.
    const std::optional<std::string> none;
    const struct {
        const char* name;
        const char* before;
        std::optional<std::string> config;
        const char* after;
    } cases[] = {
        {"replaced", "WZ: A.DUE\r\n kfg: OLD.KFG\r\nWZ: B.DUE\r\n", "NEW.KFG",
         "WZ: A.DUE\r\n kfg: NEW.KFG\r\nWZ: B.DUE\r\n"},
        {"added", "WZ: B.DUE\r\nWZ: A.DUE\r\nWZ: C.DUE\r\n", "NEW.KFG",
         "WZ: B.DUE\r\nWZ: A.DUE\r\n kfg: NEW.KFG\r\nWZ: C.DUE\r\n"},
        {"added at the end", "WZ: A.DUE", "NEW.KFG", "WZ: A.DUE\r\n kfg: NEW.KFG\r\n"},
        {"removed", "WZ: A.DUE\r\n kfg: OLD.KFG\r\nWZ: B.DUE\r\n kfg: B.KFG\r\n", none,
         "WZ: A.DUE\r\nWZ: B.DUE\r\n kfg: B.KFG\r\n"},
        {"sixth character not looked at", "WZ: A.DUE\r\n kfg:OLD.KFG\r\n", none, "WZ: A.DUE\r\n"},
        {"other line kept after it", "WZ: A.DUE\r\nNotiz\r\n kfg: X.KFG\r\n", "NEW.KFG",
         "WZ: A.DUE\r\n kfg: NEW.KFG\r\nNotiz\r\n kfg: X.KFG\r\n"},
        {"no program line", "WZ: B.DUE\r\n kfg: B.KFG\r\nA.DUE\r\n", "NEW.KFG",
         "WZ: B.DUE\r\n kfg: B.KFG\r\nA.DUE\r\n"},
        {"columns 5 to 25 must equal the key", "WZ: A.DUE notes\r\n kfg: OLD.KFG\r\n", none,
         "WZ: A.DUE notes\r\n kfg: OLD.KFG\r\n"},
        {"every matching line", "WZ: A.DUE\r\n kfg: X.KFG\r\nWZ: B.DUE\r\nWZ: A.DUE\r\n", "NEW.KFG",
         "WZ: A.DUE\r\n kfg: NEW.KFG\r\nWZ: B.DUE\r\nWZ: A.DUE\r\n kfg: NEW.KFG\r\n"},
        // The line after a matching program line is never a program line of its own.
        {"partner not examined", "WZ: A.DUE\r\nWZ: A.DUE\r\n kfg: X.KFG\r\n", "NEW.KFG",
         "WZ: A.DUE\r\n kfg: NEW.KFG\r\nWZ: A.DUE\r\n kfg: X.KFG\r\n"},
        {"blanks of the name kept", "WZ: A.DUE\r\n", "NEW.KFG  ",
         "WZ: A.DUE\r\n kfg: NEW.KFG  \r\n"},
    };
    // A matching WZ line is handled together with the line after it: a kfg line there is replaced
    // or dropped, any other line is written back below the new one. In "partner not examined" the
    // second WZ line is the partner of the first, so it is copied unseen and its X.KFG stays.
    // Matching is stricter than in IsProgramAssigned: "WZ: A.DUE notes" has the key as its first
    // word, but more text after it, and is left alone.
    for (const auto& c : cases) {
        AssignmentFixture fx(false);
        fx.SetPkk(c.before);
        StoreAssignment(fx.convertDir, Entry("A.DUE"), c.config);
        EXPECT_EQ(fx.Pkk(), c.after) << c.name;
        EXPECT_TRUE(OtherFiles(fx).empty()) << c.name;
    }
}

// Reading goes on after a match, and a later one with a kfg line wins: X.KFG then Y.KFG gives
// Y.KFG. A later match without a kfg line does not clear the earlier name. The name starts at
// column 7 whatever stands in column 6, and its trailing blanks are kept. An empty result means
// that no assignment was found.
TEST(ReadAssignment, TheLastMatchingProgramLineWithAnAssignmentDecides) {
    const std::pair<const char*, const char*> cases[] = {
        {"WZ: A.DUE\r\n kfg: X.KFG\r\n", "X.KFG"},
        {"WZ: A.DUE\r\n kfg: X.KFG  \r\n", "X.KFG  "},
        {"WZ: A.DUE\r\n kfg:_X.KFG\r\n", "X.KFG"},
        {"WZ: A.DUE\r\n", ""},
        {"WZ: A.DUE\r\nNotiz\r\n kfg: X.KFG\r\n", ""},
        {"WZ: A.DUE\r\n kfg: X.KFG\r\nWZ: A.DUE\r\n kfg: Y.KFG\r\n", "Y.KFG"},
        {"WZ: A.DUE\r\n kfg: X.KFG\r\nWZ: A.DUE\r\n", "X.KFG"},
        {"WZ: A.DUE more\r\n kfg: X.KFG\r\n", ""},
        {"WZ: a.due\r\n kfg: X.KFG\r\n", ""},
        {"WZ: B.DUE\r\n kfg: X.KFG\r\n", ""},
    };
    for (const auto& [file, expected] : cases) {
        AssignmentFixture fx(false);
        fx.SetPkk(file);
        EXPECT_EQ(ReadAssignment(fx.convertDir, Entry("A.DUE")), expected) << file;
    }
}

TEST(AssignmentFile, ReadersAndStoreFailOnAMissingFile) {
    AssignmentFixture fx(false);
    EXPECT_THROW(ReadAssignment(fx.convertDir, Entry("A.DUE")), platform::InOutError);
    EXPECT_THROW(IsProgramAssigned(fx.convertDir, "A.DUE"), platform::InOutError);
    EXPECT_THROW(AddNewPrograms(fx.convertDir, {Entry("A.DUE")}), platform::InOutError);
    EXPECT_THROW(StoreAssignment(fx.convertDir, Entry("A.DUE"), "X.KFG"), platform::InOutError);
    // A failed call must not leave a new file behind; creating it is left to EnsureAssignmentFile.
    EXPECT_FALSE(fx.PkkExists());
}

// Limits the size of files this process writes, as a full disk would.
class FileSizeLimit {
public:
    // The limit holds for the whole process, so an object of this class should live just around
    // the calls that are meant to fail.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        // By default this signal ends the process. When it is ignored, a write beyond the limit
        // fails with an error instead, which the code under test can report. It has to be ignored
        // before the limit is lowered.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        // Lowers the soft limit alone. An ordinary process cannot raise its hard limit again, so
        // lowering that would keep the destructor from restoring the old state.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit goes back first, so that no write can meet the low limit while the signal's
    // default action is in force.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int);
};

TEST(AssignmentFile, AFailedRewriteLeavesTheFileWhole) {
    const std::string before = "WZ: A.DUE\r\n kfg: OLD.KFG\r\nWZ: B.DUE\r\n";
    // A failed rewrite must leave neither changed bytes nor a scratch file in the folder.
    const auto check = [&](const AssignmentFixture& fx, const char* what) {
        EXPECT_EQ(fx.Pkk(), before) << what;
        EXPECT_TRUE(OtherFiles(fx).empty()) << what;
    };
    {
        AssignmentFixture fx(false);
        fx.SetPkk(before);
        // Set after SetPkk, which it would stop as well. Eight bytes do not even hold the first
        // line, "WZ: A.DUE" with its line end being 11, so any rewrite of this file fails part
        // way.
        const FileSizeLimit full(8);
        EXPECT_THROW(StoreAssignment(fx.convertDir, Entry("A.DUE"), "NEW.KFG"),
                     platform::InOutError);
        EXPECT_THROW(AddNewPrograms(fx.convertDir, {Entry("C.DUE")}), platform::InOutError);
        check(fx, "disk full");
    }
    {
        // A write-protected file is refused, as erasing it would be.
        AssignmentFixture fx(false);
        fx.SetPkk(before);
        // The folder stays writable, and renaming another file over this one would need no more
        // than that. The refusal must therefore come from looking at the file's own permissions.
        fs::permissions(fx.PkkPath(), fs::perms::owner_read | fs::perms::group_read);
        EXPECT_THROW(StoreAssignment(fx.convertDir, Entry("A.DUE"), "NEW.KFG"),
                     platform::InOutError);
        EXPECT_THROW(AddNewPrograms(fx.convertDir, {Entry("C.DUE")}), platform::InOutError);
        fs::permissions(fx.PkkPath(), fs::perms::owner_all);
        check(fx, "write-protected");
    }
    {
        // The scratch file cannot be made beside a file whose name is as long as names go.
        AssignmentFixture fx(false);
        // File names usually end at 255 bytes, so 250 can be created but leave little room for a
        // suffix. The long name belongs to the link's target, so the scratch file has to be made
        // beside the target for this to fail.
        const std::string longName = fx.convertDir + std::string(250, 'p');
        testfiles::Put(longName, before);
        fs::create_symlink(longName, fx.PkkPath());
        EXPECT_THROW(StoreAssignment(fx.convertDir, Entry("A.DUE"), "NEW.KFG"),
                     platform::InOutError);
        EXPECT_EQ(testfiles::Get(longName), before);
        EXPECT_TRUE(fs::is_symlink(fx.PkkPath()));
    }
}

TEST(AssignmentFile, ARewriteKeepsTheModeAndALinkedFile) {
    AssignmentFixture fx(false);
    const std::string real = fx.startDir + "shared.pkk";
    testfiles::Put(real, "WZ: A.DUE\r\n");
    // A mode that a newly created file would not get under a usual umask, so it survives a rewrite
    // through a new file just if it is copied.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    fs::create_symlink(real, fx.PkkPath());
    StoreAssignment(fx.convertDir, Entry("A.DUE"), "X.KFG");
    // Putting the new file in the place of the link would leave shared.pkk with its old content
    // and cut the two apart.
    EXPECT_TRUE(fs::is_symlink(fx.PkkPath()));
    EXPECT_EQ(testfiles::Get(real), "WZ: A.DUE\r\n kfg: X.KFG\r\n");
    EXPECT_EQ(fs::status(real).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
}

} // namespace
