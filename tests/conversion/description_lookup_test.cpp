/*
 * Exercises the two lookups that lead from an input line to a configuration. ChooseDescription
 * turns the line into a file mask, a key and a compare width; FindDeviceDescription takes those
 * three and returns the name of the description whose second line carries the key;
 * FindAssignedConfig looks such a name up in Quorrin32.pkk. The tests pass these values by hand
 * instead of chaining the calls, and those that touch files work in a temporary directory of their
 * own.
 */
#include "conversion/DescriptionLookup.h"
#include "platform/InOutError.h"

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// path is built from temp, so temp must stay declared first. The trailing slash is needed because
// file names are appended to path directly.
struct Dir {
    QTemporaryDir temp;
    std::string path = temp.path().toStdString() + "/";
    void Write(const std::string& name, const std::string& text) {
        // Binary mode keeps each \r\n as written, and the temporary stream closes at the end of
        // the statement, so the bytes are on file before a lookup reads them.
        std::ofstream(path + name, std::ios::binary) << text;
    }
};

std::string Description(const std::string& line2) {
    return "Titel\r\n" + line2 + "\r\nKopf\r\n";
}

TEST(ChooseDescription, AdLinesLookForDueFilesOthersForDts) {
    // Two letters and 18 dots put the key at offset 20. It is 10 characters long, yet the compare
    // width is 21.
    const std::string ad30 = "AD" + std::string(18, '.') + "ABCDEFGHIJ";
    const DescriptionChoice due = ChooseDescription(ad30);
    EXPECT_EQ(due.kind, dkDue);
    EXPECT_EQ(due.mask, "*.due");
    EXPECT_EQ(due.key, "ABCDEFGHIJ");
    EXPECT_EQ(due.width, 21);

    // Here the key starts at offset 29 (2 + 27) and stops after 20 characters, so "rest" is
    // dropped.
    const std::string td = "TD" + std::string(27, '.') + std::string(20, 'k') + "rest";
    const DescriptionChoice dts = ChooseDescription(td);
    EXPECT_EQ(dts.kind, dkDts);
    EXPECT_EQ(dts.mask, "*.dts");
    EXPECT_EQ(dts.key, std::string(20, 'k'));
    EXPECT_EQ(dts.width, 20);
    EXPECT_EQ(ChooseDescription("short").key, "");
}

TEST(FindDeviceDescription, MatchesLineTwoPaddedToTheWidth) {
    Dir presets;
    presets.Write("b.due", Description("PROG                 free text"));
    presets.Write("A.DUE", Description("PROG"));                  // shorter than the width
    presets.Write("c.due", Description("prog                 ")); // case differs
    presets.Write("d.dts", Description("PROG                 ")); // other kind
    presets.Write("e.due", Description("PROG                 second"));
    presets.Write("notes.txt", Description("PROG                 "));

    // A.DUE fits the mask and sorts before b.due, so this result shows that a short second line is
    // not padded; only the key is, to PROG plus 17 blanks. Text after column 21 is ignored, and
    // e.due matches too but comes later.
    EXPECT_EQ(FindDeviceDescription(presets.path, "*.due", "PROG", 21), "b.due");
    EXPECT_EQ(FindDeviceDescription(presets.path, "*.DUE", "PROG", 21), "b.due");
    EXPECT_EQ(FindDeviceDescription(presets.path, "*.dts", "PROG", 20), "d.dts");
    EXPECT_EQ(FindDeviceDescription(presets.path, "*.due", "OTHER", 21), "");
    EXPECT_EQ(FindDeviceDescription(presets.path + "missing/", "*.due", "PROG", 21), "");
}

TEST(FindDeviceDescription, FirstInNameOrderWinsAndOneLineFilesNeverMatch) {
    Dir presets;
    presets.Write("Zeta.due", Description("PROG                 "));
    presets.Write("alpha.due", Description("PROG                 "));
    presets.Write("Beta.due", "PROG                 \r\n"); // the key in line 1 only
    // Ignoring case, alpha.due sorts first. Plain byte order would put both capitalised names
    // ahead of it and return Zeta.due.
    EXPECT_EQ(FindDeviceDescription(presets.path, "*.due", "PROG", 21), "alpha.due");
}

// A description that cannot be read counts as missing; the search goes on with the next one.
TEST(FindDeviceDescription, PassesOverWhatCannotBeRead) {
    Dir presets;
    std::filesystem::create_directory(presets.path + "a-directory.due");
    std::filesystem::create_symlink(presets.path + "gone", presets.path + "b-dangling.due");
    presets.Write("c-good.due", Description("PROG                 "));
    EXPECT_EQ(FindDeviceDescription(presets.path, "*.due", "PROG", 21), "c-good.due");
    // The listing leaves out the directory but keeps the dangling link, so the search meets
    // b-dangling.due before c-good.due and has to go past it.
    const std::vector<std::string> listed = {"b-dangling.due", "c-good.due"};
    EXPECT_EQ(ListMatchingFiles(presets.path, "*.due"), listed);
}

TEST(FindAssignedConfig, ReadsTheAssignmentLineAfterTheProgramLine) {
    Dir convert;
    // A " kfg: " line belongs to the program line directly above it, so PROG2.DTS has none.
    // PROG1.DUE appears twice and the first entry wins. Of LONGNAME1234.DUE only the 12 characters
    // LONGNAME1234 are compared, so the full name finds nothing.
    convert.Write("Quorrin32.pkk", "WZ: PROG1.DUE\r\n"
                                   " kfg: PROG1B.KFG\r\n"
                                   "WZ: PROG2.DTS\r\n"
                                   "WZ: PROG3.DUE\r\n"
                                   " kfg: PROG3.KFG  \r\n"
                                   "WZ: LONGNAME1234.DUE\r\n"
                                   " kfg: LONG.KFG\r\n"
                                   "WZ: PROG1.DUE\r\n"
                                   " kfg: LATER.KFG\r\n"
                                   "WZ: TWICE.DUE\r\n"
                                   "WZ: TWICE.DUE\r\n"
                                   " kfg: NEVER.KFG\r\n");
    EXPECT_EQ(FindAssignedConfig(convert.path, "PROG1.DUE"), "PROG1B.KFG");
    EXPECT_EQ(FindAssignedConfig(convert.path, "PROG2.DTS"), "");
    EXPECT_EQ(FindAssignedConfig(convert.path, "PROG3.DUE"), "PROG3.KFG  ");
    // The second TWICE line is the first one's partner and is not examined as a program line.
    EXPECT_EQ(FindAssignedConfig(convert.path, "TWICE.DUE"), "");
    // Unlike the file masks, the program name is compared with case.
    EXPECT_EQ(FindAssignedConfig(convert.path, "prog1.due"), "");
    // Only columns 5 to 16 are compared.
    EXPECT_EQ(FindAssignedConfig(convert.path, "LONGNAME1234.DUE"), "");
}

TEST(FindAssignedConfig, KeepsBlanksAfterTheNameAndTreatsAMissingFileAsEmpty) {
    Dir convert;
    convert.Write("Quorrin32.pkk", "WZ: A.DUE\r\n kfg: A.KFG  \r\nWZ: B.DUE\r\n");
    EXPECT_EQ(FindAssignedConfig(convert.path, "A.DUE"), "A.KFG  ");
    EXPECT_EQ(FindAssignedConfig(convert.path, "B.DUE"), "") << "a program line at the end";
    Dir empty;
    EXPECT_EQ(FindAssignedConfig(empty.path, "A.DUE"), "");
}

// The configuration name is a file name in the conversion directory: one that could name
// anything else counts as no assignment.
TEST(FindAssignedConfig, ANameThatLeavesTheConversionDirectoryIsNoConfiguration) {
    Dir convert;
    // Each pair holds the name in the file and the expected result. Separators, a colon, control
    // bytes and ".." even inside a name are refused; inner blanks, a leading dot and bytes above
    // 0x7F pass. The explicit length 5 keeps the NUL in the string, which a plain literal would
    // end at.
    const std::pair<std::string, std::string> cases[] = {
        {"../../../../dev/zero", ""},
        {"sub/A.KFG", ""},
        {"/etc/passwd", ""},
        {"..\\A.KFG", ""},
        {"..", ""},
        {"A..KFG", ""},
        {"C:A.KFG", ""},
        {"A\tB.KFG", ""},
        {std::string("A\0.KFG", 5), ""},
        {"A\x7F.KFG", ""},
        {"A.KFG", "A.KFG"},
        {"Lager 2.kfg  ", "Lager 2.kfg  "},
        {"\xC4nderung.kfg", "\xC4nderung.kfg"},
        {".kfg", ".kfg"},
    };
    for (const auto& [name, config] : cases) {
        convert.Write("Quorrin32.pkk", "WZ: A.DUE\r\n kfg: " + name + "\r\n");
        EXPECT_EQ(FindAssignedConfig(convert.path, "A.DUE"), config) << name;
    }
}

TEST(MatchesFileMask, WildcardsIgnoreCase) {
    EXPECT_TRUE(MatchesFileMask("PROG.DUE", "*.due"));
    EXPECT_TRUE(MatchesFileMask(".due", "*.due"));
    EXPECT_FALSE(MatchesFileMask("prog.duex", "*.due"));
    EXPECT_FALSE(MatchesFileMask("prog.du", "*.due"));
    EXPECT_TRUE(MatchesFileMask("ZEMREC.001", "ZEMREC.???"));
    EXPECT_FALSE(MatchesFileMask("ZEMREC.01", "ZEMREC.???"));
}

} // namespace
