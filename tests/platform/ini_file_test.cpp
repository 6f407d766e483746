/*
 * Checks how settings are read from and written to INI files, each test working on real files in
 * its own temporary directory. Reading tests put down bytes and compare what IniFile returns,
 * including the default for whatever is absent or malformed. Writing tests compare the whole file
 * afterwards, so a change to any byte beyond the intended line shows up. The last test covers the
 * platform settings, which are looked up in a file of one exact name in the program directory.
 */
#include "platform/InOutError.h"
#include "platform/IniFile.h"
#include "platform/PlatformSettings.h"
#include "support/Files.h"

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

using testfiles::Get;
using testfiles::Put;

// Tells whether a file was replaced: a new file renamed over the old one brings its own inode
// number, even when name and contents are the same.
ino_t Inode(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_ino;
}

class IniFileTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const {
        return dir.path().toStdString() + "/" + name;
    }
    // Counts whatever lies in the test directory, so a scratch file left by a write is noticed
    // under any name.
    size_t Entries() const {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e :
             std::filesystem::directory_iterator(dir.path().toStdString()))
            ++n;
        return n;
    }
    QTemporaryDir dir;
};

// Each line is a case of its own: blanks around the equals sign, complete and incomplete quotes,
// an empty value, a second equals sign, a line without one, blanks around a section name.
// Comaddress stands in two sections, so a lookup that strays into the wrong one returns COM9
// instead of COM2.
const char* const kSettings = "; settings written by hand\r\n"
                              "[Quorrin]\r\n"
                              "Comaddress = COM2 \r\n"
                              "Init=\"ATX3S0=2\"\r\n"
                              "Quoted=\" a b \"\r\n"
                              "HalfQuoted=\"a\r\n"
                              "InnerQuotes=\"a\"b\"\r\n"
                              "Lone=\"\r\n"
                              "Empty=\r\n"
                              "Satzl\xe4nge=200\r\n"
                              "Receivepath=C:=odd\r\n"
                              "no equals sign here\r\n"
                              "\r\n"
                              "  [ other ]  \r\n"
                              "Comaddress=COM9\r\n"
                              "OnlyOther=1\r\n"
                              "[\xfc"
                              "ber]\r\n"
                              "\x9akoda=1\r\n"
                              "\xff=y\r\n"
                              "\xf7=x\r\n"
                              "Stra\xdf"
                              "e=1\r\n";

} // namespace

TEST_F(IniFileTest, ReadsStrings) {
    Put(Path("s.ini"), kSettings);
    const IniFile ini(Path("s.ini"));
    // Quotes are removed only as an outer pair: "a"b" gives a"b, while "a and a lone quote stay as
    // they are. Letter case is no fixed distance in the code page: \xe4 and \xc4 differ by 0x20,
    // \x9a and \x8a by 0x10, \xff and \x9f by 0x60. \xf7 and \xd7 also lie 0x20 apart but must not
    // match.
    const struct {
        const char *section, *key, *def, *expected;
    } cases[] = {
        {"Quorrin", "Comaddress", "COM1", "COM2"},
        {"QUORRIN", "COMADDRESS", "COM1", "COM2"},
        {"quorrin", "init", "", "ATX3S0=2"},
        {"Quorrin", "Quoted", "", " a b "},
        {"Quorrin", "HalfQuoted", "", "\"a"},
        {"Quorrin", "InnerQuotes", "", "a\"b"},
        {"Quorrin", "Lone", "", "\""},
        {"Quorrin", "Empty", "dflt", ""}, // present and empty is not absent
        {"Quorrin", "Missing", "dflt", "dflt"},
        {"Quorrin", "Satzl\xe4nge", "", "200"},
        {"Quorrin", "SATZL\xe4NGE", "", "200"},
        // Every letter of the code page has its case, not only the ASCII ones.
        {"Quorrin", "SATZL\xc4NGE", "", "200"},
        {"Quorrin", "Satzl\xc4nge", "", "200"},
        {"\xdc"
         "ber",
         "\x8aKODA", "", "1"},
        {"\xfc"
         "ber",
         "\x9akoda", "", "1"},
        {"\xfc"
         "ber",
         "\x9f", "", "y"},
        {"\xfc"
         "ber",
         "\xd7", "dflt", "dflt"}, // the multiplication sign is no letter
        {"\xfc"
         "ber",
         "STRASSE", "dflt", "dflt"},
        {"Quorrin", "Receivepath", "", "C:=odd"},
        {"Quorrin", "no equals sign here", "dflt", "dflt"},
        {"Quorrin", "OnlyOther", "dflt", "dflt"},
        {"Other", "Comaddress", "", "COM9"},
        {"Missing", "Comaddress", "dflt", "dflt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, c.def), c.expected) << c.section << "/" << c.key;
    EXPECT_TRUE(ini.SectionExists("OTHER"));
    EXPECT_FALSE(ini.SectionExists("Konvert"));
    // ReadString cannot tell an empty value from an absent key when the default is empty too;
    // ValueExists can.
    EXPECT_TRUE(ini.ValueExists("Quorrin", "empty"));
    EXPECT_FALSE(ini.ValueExists("Quorrin", "OnlyOther"));
    // A missing file reads like an empty one: the default comes back and nothing is thrown.
    EXPECT_EQ(IniFile(Path("none.ini")).ReadString("Quorrin", "Comaddress", "COM1"), "COM1");

    Put(Path("long.ini"), "[Quorrin]\r\nLong=" + std::string(3000, 'v') + "\r\n");
    // A value is cut after 2047 characters without an error, so the last 953 of these 3000 are
    // lost.
    EXPECT_EQ(IniFile(Path("long.ini")).ReadString("Quorrin", "Long", ""), std::string(2047, 'v'));
}

TEST_F(IniFileTest, ReadsIntegers) {
    // The whole value must be a number, after outer quotes and blanks are gone: "12ab" gives the
    // default, not 12. A sign may precede decimal digits or the $ form of hexadecimal, so -$10 is
    // -16. Numbers outside int give the default instead of wrapping: 2147483647 is accepted,
    // 2147483648 is not, and 0x100000000 does not become 0.
    const struct {
        const char* value;
        // No valid row yields -7, so that result can only be the default.
        int expected; // the default is -7
    } cases[] = {
        {"38400", 38400},
        {"-12", -12},
        {"+5", 5},
        {"0x1F", 31},
        {"0XfF", 255},
        {"$10", 16},
        {"-$10", -16},
        {"\"42\"", 42},
        {" 7 ", 7},
        {"", -7},
        {"12ab", -7},
        {"1 2", -7},
        {"0x", -7},
        {"$", -7},
        {"-", -7},
        {"1.5", -7},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", -7},
        {"0x100000000", -7},
        {"99999999999999999999", -7},
    };
    for (const auto& c : cases) {
        Put(Path("i.ini"), std::string("[Quorrin]\r\nValue=") + c.value + "\r\n");
        EXPECT_EQ(IniFile(Path("i.ini")).ReadInteger("Quorrin", "Value", -7), c.expected)
            << '"' << c.value << '"';
    }
    EXPECT_EQ(IniFile(Path("i.ini")).ReadInteger("Quorrin", "Absent", 128), 128);
}

TEST_F(IniFileTest, FileThatCannotBeReadGivesDefaultsAndItsCauseWithoutBeingOpened) {
    // CheckReadable has three outcomes: false for a file that does not exist, true for one that
    // can be read, and an InOutError for one that is there but cannot be read.
    EXPECT_FALSE(IniFile(Path("none.ini")).CheckReadable());
    Put(Path("s.ini"), kSettings);
    EXPECT_TRUE(IniFile(Path("s.ini")).CheckReadable());

    // A FIFO would block an open for reading until a writer comes; it is never opened.
    ASSERT_EQ(mkfifo(Path("fifo.ini").c_str(), 0600), 0);
    std::filesystem::create_directory(Path("dir.ini"));
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {Path("fifo.ini"), "E/A-Fehler 22: " + Path("fifo.ini") + " (ist keine regul\xE4re Datei)"},
        {Path("dir.ini"), "E/A-Fehler 21: " + Path("dir.ini") + " (ist ein Verzeichnis)"},
        {"/dev/zero", "E/A-Fehler 22: /dev/zero (ist keine regul\xE4re Datei)"},
    };
    for (const auto& [path, expected] : cases) {
        IniFile ini(path);
        // Reading and writing do not throw for such a path: the read falls back to the default and
        // the write returns false. The cause comes from CheckReadable alone.
        EXPECT_EQ(ini.ReadString("Quorrin", "Comaddress", "COM1"), "COM1") << path;
        EXPECT_FALSE(ini.WriteString("Quorrin", "Nummer", "1")) << path;
        try {
            ini.CheckReadable();
            ADD_FAILURE() << path << " passed as readable";
        } catch (const InOutError& error) {
            EXPECT_EQ(std::string(error.what()), expected);
        }
    }
    // Root may read a file whatever its mode, so mode 0 would raise no error there.
    if (geteuid() != 0) {
        Put(Path("locked.ini"), kSettings);
        chmod(Path("locked.ini").c_str(), 0);
        EXPECT_THROW(IniFile(Path("locked.ini")).CheckReadable(), InOutError);
    }
}

TEST_F(IniFileTest, FileWithLfOnlyReadsTheSame) {
    // The last line has no line end, which must neither hide its value nor glue the next key to
    // it.
    Put(Path("lf.ini"), "[Quorrin]\nTestPause=50\nMethode=Kabel");
    IniFile ini(Path("lf.ini"));
    EXPECT_EQ(ini.ReadInteger("Quorrin", "TestPause", 0), 50);
    EXPECT_EQ(ini.ReadString("Quorrin", "Methode", ""), "Kabel");
    ASSERT_TRUE(ini.WriteInteger("Quorrin", "Nummer", 1));
    // A write gives all lines CR LF, also those that had LF alone, and ends the former last line
    // before Nummer is added.
    EXPECT_EQ(Get(Path("lf.ini")), "[Quorrin]\r\nTestPause=50\r\nMethode=Kabel\r\nNummer=1\r\n");
}

TEST_F(IniFileTest, WriteChangesOneLineAndKeepsEveryOtherByte) {
    const std::string path = Path("s.ini");
    Put(path, kSettings);
    IniFile ini(path);
    ASSERT_TRUE(ini.WriteString("QUORRIN", "comaddress", "ActiveSync"));
    std::string expected = kSettings;
    // The file's spelling of the key survives although the call wrote "comaddress", but the blanks
    // around the equals sign go. The old line is 18 characters long: 10 for the key, 3 for " = ",
    // 4 for COM2 and 1 trailing blank.
    expected.replace(expected.find("Comaddress = COM2 "), 18, "Comaddress=ActiveSync");
    EXPECT_EQ(Get(path), expected);
    EXPECT_EQ(ini.ReadString("Other", "Comaddress", ""), "COM9");

    // A new key follows the section's last key line; lines after it stay after it.
    ASSERT_TRUE(ini.WriteInteger("Quorrin", "Nummer", 12));
    // The section's last key line is Receivepath, so the new key lands between it and the line
    // without an equals sign, not at the end of the section.
    expected.insert(expected.find("no equals sign here"), "Nummer=12\r\n");
    EXPECT_EQ(Get(path), expected);

    // A new section goes to the end of the file.
    ASSERT_TRUE(ini.WriteString("Konvert", "Status", "Running"));
    expected += "[Konvert]\r\nStatus=Running\r\n";
    EXPECT_EQ(Get(path), expected);
    EXPECT_EQ(Entries(), 1u) << "the scratch file must not stay behind";
}

TEST_F(IniFileTest, WriteCreatesTheFileAndReportsFailure) {
    IniFile fresh(Path("new.ini"));
    ASSERT_TRUE(fresh.WriteString("Quorrin", "Empty", ""));
    EXPECT_EQ(Get(Path("new.ini")), "[Quorrin]\r\nEmpty=\r\n");
    EXPECT_TRUE(fresh.ValueExists("Quorrin", "Empty"));
    // A section without keys takes the new key right after its header.
    Put(Path("bare.ini"), "[Quorrin]\r\n[Next]\r\nA=1\r\n");
    ASSERT_TRUE(IniFile(Path("bare.ini")).WriteString("Quorrin", "B", "2"));
    EXPECT_EQ(Get(Path("bare.ini")), "[Quorrin]\r\nB=2\r\n[Next]\r\nA=1\r\n");

    // Missing directories are not created for the file; the write fails instead.
    EXPECT_FALSE(IniFile(Path("missing/dir/x.ini")).WriteString("Quorrin", "A", "1"));
    // A path that cannot be read as a file is not replaced by a new one.
    std::filesystem::create_directory(Path("adir"));
    EXPECT_FALSE(IniFile(Path("adir")).WriteInteger("Quorrin", "A", 1));
    EXPECT_TRUE(std::filesystem::is_directory(Path("adir")));
    // A write-protected file is reported, not replaced.
    Put(Path("ro.ini"), "[Quorrin]\r\nA=1\r\n");
    chmod(Path("ro.ini").c_str(), 0444);
    // A rename over the file would succeed here, as it needs write permission on the directory
    // only. The file's own mode has to be respected separately.
    EXPECT_FALSE(IniFile(Path("ro.ini")).WriteString("Quorrin", "A", "2"));
    EXPECT_EQ(Get(Path("ro.ini")), "[Quorrin]\r\nA=1\r\n");
}

TEST_F(IniFileTest, WriteKeepsModeAndLinks) {
    const std::string path = Path("s.ini");
    Put(path, "[Quorrin]\r\n");
    chmod(path.c_str(), 0640);
    std::filesystem::create_symlink(path, Path("link.ini"));
    // The write goes through the link to its target. Replacing the path as given would put a
    // regular file where the link was and leave s.ini unchanged.
    ASSERT_TRUE(IniFile(Path("link.ini")).WriteString("Quorrin", "A", "1"));
    EXPECT_TRUE(std::filesystem::is_symlink(Path("link.ini")));
    EXPECT_EQ(Get(path), "[Quorrin]\r\nA=1\r\n");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mode set before the write must survive it, even if the contents arrive in a newly
    // created file.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(IniFileTest, EraseSection) {
    const std::string path = Path("s.ini");
    // The object is made before the file exists, yet the calls below see what is put there later,
    // so it must not hold on to what it found at construction.
    IniFile ini(path);
    // Erasing what is not there counts as success, both without a file and without the section.
    EXPECT_TRUE(ini.EraseSection("Konvert"));
    EXPECT_FALSE(std::filesystem::exists(path)) << "a missing file is never created";

    // A section reaches to the next header, so the comment line and the key after it go with
    // [konvert], while [Last] stays.
    const std::string content = "[Quorrin]\r\nA=1\r\n[konvert]\r\nStatus=Running\r\n; note\r\n"
                                "Result=OK\r\n[Last]\r\nB=2\r\n";
    Put(path, content);
    const ino_t before = Inode(path);
    EXPECT_TRUE(ini.EraseSection("Absent"));
    EXPECT_EQ(Inode(path), before) << "no rewrite without the section";
    EXPECT_EQ(Get(path), content);

    ASSERT_TRUE(ini.EraseSection("KONVERT"));
    EXPECT_EQ(Get(path), "[Quorrin]\r\nA=1\r\n[Last]\r\nB=2\r\n");
    EXPECT_FALSE(ini.SectionExists("Konvert"));
}

TEST_F(IniFileTest, PlatformSettingsComeFromTheBootstrapFileOfExactlyThatName) {
    const std::string programDir = dir.path().toStdString();
    EXPECT_EQ(PlatformSetting(programDir, "COM1", "/dev/ttyS0"), "/dev/ttyS0");
    EXPECT_EQ(DeviceRoot(programDir), "");

    // activeINI and Language are read from QUORRIN.INI alone; so is the section Platform.
    Put(Path("quorrin.ini"), "[Platform]\r\nCOM1=/dev/ttyUSB0\r\nDeviceRoot=/mnt/ce\r\n");
    // A name that differs only in case is another file: quorrin.ini is ignored and the caller's
    // fallback comes back.
    EXPECT_EQ(PlatformSetting(programDir, "COM1", "/dev/ttyS0"), "/dev/ttyS0");
    EXPECT_EQ(DeviceRoot(programDir), "");

    Put(Path("QUORRIN.INI"), "[Quorrin]\r\nLanguage=DE\r\n[Platform]\r\nDeviceRoot=/media/dev\r\n"
                             "COM1=/dev/ttyUSB1\r\n");
    EXPECT_EQ(DeviceRoot(programDir), "/media/dev");
    // Case matters for the file name but not for the key: "com1" finds COM1. COM2 has no line, so
    // the next call gets its fallback.
    EXPECT_EQ(PlatformSetting(programDir, "com1", "/dev/ttyS0"), "/dev/ttyUSB1");
    EXPECT_EQ(PlatformSetting(programDir, "COM2", "/dev/ttyS1"), "/dev/ttyS1");
}
