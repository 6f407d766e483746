/*
 * Checks the two listings behind the dialog. ListDevicePrograms turns the .due and .dts files of
 * the description folder into program entries; ListConversions takes such an entry and finds the
 * .kfg files whose first line names its description. The file name at the end of the entry links
 * the two, in the shortened form of the key. A missing description folder gives an empty list, but
 * a file that cannot be opened throws, and the caller's vector then keeps what was listed before
 * it.
 */
#include "AssignmentFixture.h"

#include "conversion/AssignmentListing.h"
#include "platform/InOutError.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Cuts off the fifty characters of the name column; substr throws if an entry is shorter than
// that.
std::vector<std::string> Keys(const std::vector<std::string>& entries) {
    std::vector<std::string> keys;
    for (const std::string& entry : entries)
        keys.push_back(entry.substr(50));
    return keys;
}

// Extensions match in any case, and names are ordered without regard to case: by bytes Z.DUE would
// come before a.Due.
TEST(ListDevicePrograms, DueFilesThenDtsFilesInNameOrder) {
    AssignmentFixture fx(false);
    fx.Description("b.dts", "Beta");
    fx.Description("Z.DUE", "Zeta");
    fx.Description("a.Due", "Alpha mit einem sehr langen Namen");
    fx.Description("C.DTS", "Gamma");
    fx.Description("notes.txt", "Notiz");
    fx.Description("x.due.bak", "Alt");
    testfiles::Put(fx.presetDir + "one.due", "nur eine Zeile\r\n");
    testfiles::Put(fx.presetDir + "empty.dts", "");
    fs::create_directory(fx.presetDir + "folder.due");
    fs::create_directory(fx.presetDir + "folder.DTS");
    // Opening a pipe for reading waits for a writer, so a listing that did not skip it beforehand
    // would hang here.
    ASSERT_EQ(mkfifo((fx.presetDir + "pipe.due").c_str(), 0600), 0);
    fs::create_symlink(fx.presetDir + "Z.DUE", fx.presetDir + "linked.due");

    std::vector<std::string> entries;
    ListDevicePrograms(fx.presetDir, entries);
    EXPECT_EQ(Keys(entries), (std::vector<std::string>{"a.Due", "linked.due", "one.due", "Z.DUE",
                                                       "b.dts", "C.DTS", "empty.dts"}));
    ASSERT_EQ(entries.size(), 7u);
    // The program name is the second line of the description, cut to 21 characters. one.due has
    // just one line and empty.dts none, so their name columns are blank.
    EXPECT_EQ(entries[0], ProgramEntry("Alpha mit einem sehr ", "a.Due"));
    EXPECT_EQ(entries[1], ProgramEntry("Zeta", "linked.due"));
    EXPECT_EQ(entries[2], std::string(50, ' ') + "one.due");
    EXPECT_EQ(entries[6], std::string(50, ' ') + "empty.dts");
}

TEST(ListDevicePrograms, MissingFolderListsNothingAndAnUnreadableFileEndsTheList) {
    AssignmentFixture fx(false);
    std::vector<std::string> entries;
    ListDevicePrograms(fx.startDir + "missing/", entries);
    EXPECT_TRUE(entries.empty());

    fx.Description("A.DUE", "Alpha");
    fx.Description("C.DUE", "Gamma");
    fx.Description("D.DTS", "Delta");
    // Stands between A.DUE and C.DUE, so one entry is listed before the error and D.DTS is not
    // reached.
    fs::create_symlink(fx.presetDir + "gone.due", fx.presetDir + "B.DUE");
    try {
        ListDevicePrograms(fx.presetDir, entries);
        ADD_FAILURE() << "no error";
    } catch (const platform::InOutError& error) {
        EXPECT_NE(std::string(error.what()).find("B.DUE"), std::string::npos) << error.what();
    }
    EXPECT_EQ(Keys(entries), std::vector<std::string>{"A.DUE"});
}

TEST(ListConversions, ConfigurationsMadeFromTheEntrysDescription) {
    AssignmentFixture fx(false);
    const auto put = [&](const std::string& name, const std::string& firstLine) {
        testfiles::Put(fx.convertDir + name, firstLine + "\r\n list1\r\n");
    };
    // From the ninth character on, what follows the last "/", "\" or ":" is compared with the key,
    // ignoring case. So "D:prog1.DUE" matches, while a trailing blank (g) or a trailing slash,
    // which leaves an empty name (h), does not.
    put("a.kfg", "source: " + fx.presetDir + "PROG1.DUE");
    put("B.KFG", "source: C:\\Erfassung\\Vorgaben\\prog1.due");
    put("c.Kfg", "source: D:prog1.DUE");
    put("d.kfg", "XXXXXXXXPROG1.DUE"); // the first eight characters are not examined
    put("e.kfg", "source: PROG1.DUE");
    put("f.kfg", "source: " + fx.presetDir + "PROG2.DTS");
    put("g.kfg", "source: " + fx.presetDir + "PROG1.DUE ");
    put("h.kfg", "source: " + fx.presetDir + "PROG1.DUE/");
    put("i.kfg", "");
    put("PROG1.DUE", "source: PROG1.DUE");
    fs::create_directory(fx.convertDir + "folder.kfg");

    std::vector<std::string> configs;
    ListConversions(fx.convertDir, fx.Prog1(), configs);
    EXPECT_EQ(configs, (std::vector<std::string>{"a.kfg", "B.KFG", "c.Kfg", "d.kfg", "e.kfg"}));

    configs.clear();
    ListConversions(fx.convertDir, fx.Prog2(), configs);
    EXPECT_EQ(configs, std::vector<std::string>{"f.kfg"});
}

// The key LANGERNAME12 is compared with the whole name LANGERNAME12.DUE from the first line, and
// "MIT" with "MIT BLANK.DUE", so neither can match.
TEST(ListConversions, AKeyCutShortNeverFindsItsConfigurations) {
    AssignmentFixture fx(false);
    fx.Config("long.kfg", "LANGERNAME12.DUE");
    fx.Config("blank.kfg", "MIT BLANK.DUE");
    for (const char* file : {"LANGERNAME12.DUE", "MIT BLANK.DUE"}) {
        std::vector<std::string> configs;
        ListConversions(fx.convertDir, ProgramEntry("x", file), configs);
        EXPECT_TRUE(configs.empty()) << file;
    }
}

TEST(ListConversions, AnUnreadableConfigurationEndsTheList) {
    AssignmentFixture fx;
    // Sorts after PROG1A.KFG and before PROG1B.KFG, so exactly one configuration is listed before
    // the error.
    fs::create_symlink(fx.convertDir + "gone.kfg", fx.convertDir + "PROG1AA.KFG");
    std::vector<std::string> configs;
    EXPECT_THROW(ListConversions(fx.convertDir, fx.Prog1(), configs), platform::InOutError);
    EXPECT_EQ(configs, std::vector<std::string>{"PROG1A.KFG"});
}

} // namespace
