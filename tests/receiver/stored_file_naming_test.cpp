/*
 * Checks which name and directory a stored file gets under the three naming settings: a free
 * number, a name carried in the header line, or a counter kept in the settings file. Tests place
 * files in the receive directory, store one or more receptions and compare the names, the contents
 * and the warnings about substitute names. The context lives through a whole test, so a later
 * Store meets the files, used numbers and counter that earlier ones left. CollectUsedNumbers has
 * to run after the existing files are placed, and the message boxes add up until
 * DialogHook::Clear.
 */
#include "StoringFixture.h"

#include "platform/IniFile.h"
#include "receiver/storing/StoreReceivedData.h"
#include "receiver/storing/UsedNumbers.h"

#include <gtest/gtest.h>

namespace {

class NamingTest : public StoringFixture {
protected:
    // Replaces the temp file's lines and stores them as one reception, so two calls stand for two
    // receptions. Header lines start with AD.
    void Store(const std::vector<std::string>& lines) {
        WriteTemp(lines);
        ctx.storing.DeviceType = 8;
        StoreReceivedData(ctx, conversion, "AD");
    }
    // Creates missing parent directories, so a test can place a file such as 123456/ZEMREC.001 in
    // one step.
    void Put(const std::string& relative, const std::string& bytes) {
        const std::string path = ctx.settings.ReceivePath + "/" + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        testfiles::Put(path, bytes);
    }
    std::vector<QString> Warnings() const { return Boxes(platform::MsgKind::Warning); }
};

// The numbers 1 and 3 are in use, the latter by a lower-case name, so case does not matter when
// they are collected. The three new files therefore get 2, 4 and 5.
TEST_F(NamingTest, ZemrecNumbersGoAroundTheOnesInUse) {
    ctx.settings.FileNaming = fnZemrec;
    Put("ZEMREC.001", "one");
    Put("zemrec.003", "three");
    CollectUsedNumbers(ctx);
    Store({"ADa", "ADb", "ADc"});
    EXPECT_EQ(StoredFiles(), (std::vector<std::string>{"ZEMREC.001", "ZEMREC.002", "ZEMREC.004",
                                                       "ZEMREC.005", "zemrec.003"}));
    EXPECT_EQ(Stored("ZEMREC.002"), "ADa\r\n");
    EXPECT_EQ(Stored("ZEMREC.005"), "ADc\r\n");
    EXPECT_EQ(ctx.storing.UsedNumbers, (std::set<int>{1, 2, 3, 4, 5}));

    // A file that appeared since the start is not in the set, and is kept all the same.
    Put("ZEMREC.006", "six");
    // The set ends at 5, so 6 looks free until the file itself is found. That number is then
    // recorded too and the data go to 7.
    Store({"ADd"});
    EXPECT_EQ(Stored("ZEMREC.006"), "six");
    EXPECT_EQ(Stored("ZEMREC.007"), "ADd\r\n");
    EXPECT_EQ(ctx.storing.UsedNumbers, (std::set<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(Stored("ZEMREC.001"), "one");
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(NamingTest, ZemrecInADeviceSubdirectoryKeepsItsFiles) {
    ctx.settings.FileNaming = fnZemrec;
    ctx.settings.DeviceSubdirs = true;
    // The device number is the six characters from offset 14, here 123456. The x characters fill
    // the space between the prefix and that field.
    const std::string header = "ADxxxxxxxxxxxx123456";
    Put("123456/ZEMREC.001", "kept");
    CollectUsedNumbers(ctx);
    Store({header, "ABx"});
    EXPECT_EQ(Stored("123456/ZEMREC.001"), "kept");
    EXPECT_EQ(Stored("123456/ZEMREC.002"), header + "\r\nABx\r\n");
}

TEST_F(NamingTest, QalnameReplacesAnEarlierReceptionsFile) {
    ctx.settings.FileNaming = fnQalname;
    Put("KUNDE.DAT", "old");
    // The name ends before the blanks: the x behind them stays in the stored line but not in the
    // file name.
    Store({"ADKUNDE.DAT   x", "ABy"});
    EXPECT_EQ(StoredFiles(), std::vector<std::string>{"KUNDE.DAT"});
    EXPECT_EQ(Stored("KUNDE.DAT"), "ADKUNDE.DAT   x\r\nABy\r\n");
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(NamingTest, QalnameTwiceInOneReceptionGetsADistinctName) {
    ctx.settings.FileNaming = fnQalname;
    Put("KUNDE_2.DAT", "other");
    // Only the carried name itself may replace an older file. A substitute must be free:
    // KUNDE_2.DAT exists from before, so the second header gets _3 and the third _4, although that
    // file would be lost silently otherwise.
    Store({"ADKUNDE.DAT", "ABx", "ADKUNDE.DAT", "ABy", "ADKUNDE.DAT"});
    EXPECT_EQ(Stored("KUNDE.DAT"), "ADKUNDE.DAT\r\nABx\r\n");
    EXPECT_EQ(Stored("KUNDE_2.DAT"), "other");
    EXPECT_EQ(Stored("KUNDE_3.DAT"), "ADKUNDE.DAT\r\nABy\r\n");
    EXPECT_EQ(Stored("KUNDE_4.DAT"), "ADKUNDE.DAT\r\n");
    EXPECT_EQ(Warnings(), (std::vector<QString>{"Dateiname KUNDE_3.DAT wird benutzt",
                                                "Dateiname KUNDE_4.DAT wird benutzt"}));
}

TEST_F(NamingTest, QalnameWithoutANameWarnsOncePerFile) {
    ctx.settings.FileNaming = fnQalname;
    // Blanks and asterisks leave nothing usable, so the first header counts as having no name,
    // just like the bare AD.
    Store({"AD  ** ", "ABx", "AD", "ABy"});
    EXPECT_EQ(Stored("NONAME.DAT"), "AD  ** \r\nABx\r\n");
    EXPECT_EQ(Stored("NONAME_2.DAT"), "AD\r\nABy\r\n");
    EXPECT_EQ(Warnings(), (std::vector<QString>{"Dateiname NONAME.DAT wird benutzt",
                                                "Dateiname NONAME_2.DAT wird benutzt"}));
}

TEST_F(NamingTest, QalnameNeverLeavesTheReceiveDirectory) {
    ctx.settings.FileNaming = fnQalname;
    // Slashes, backslashes and colons are dropped while dots stay: ../../evil becomes ....evil and
    // a\b:c/d becomes abcd. A name of just two dots would mean the parent directory and is treated
    // as no name.
    Store({"AD../../evil", "AD..", "ADa\\b:c/d"});
    EXPECT_EQ(StoredFiles(), (std::vector<std::string>{"....evil", "NONAME.DAT", "abcd"}));
    EXPECT_FALSE(std::filesystem::exists(root + "/evil"));
    EXPECT_EQ(Warnings(), std::vector<QString>{"Dateiname NONAME.DAT wird benutzt"});
}

// With the receive directory where the temp file lies, a name carried in the data may be the
// temp file's own: it must not be emptied while its lines are being stored.
TEST_F(NamingTest, QalnameNeverReplacesTheReceiveTempFile) {
    ctx.settings.FileNaming = fnQalname;
    ctx.settings.ReceivePath = root;
    // More lines than a read buffer holds, so an emptied temp file shows.
    std::vector<std::string> lines = {"ADquorrin.$$$"};
    std::string bytes = lines.front() + "\r\n";
    // Together with the header this gives 26905 bytes.
    for (int i = 0; i < 2000; ++i) {
        lines.push_back("AB line " + std::to_string(i));
        bytes += lines.back() + "\r\n";
    }
    Store(lines);
    EXPECT_EQ(testfiles::Get(ctx.settings.TempFilePath), bytes);
    EXPECT_EQ(Stored("quorrin_2.$$$"), bytes);
    EXPECT_EQ(Warnings(), std::vector<QString>{"Dateiname quorrin_2.$$$ wird benutzt"});
}

// With the program directory as receive directory, a carried name is never one of the program's
// own files, whatever its case and whether that file exists or not.
TEST_F(NamingTest, QalnameNeverTakesTheNameOfOneOfTheProgramsOwnFiles) {
    ctx.settings.FileNaming = fnQalname;
    ctx.settings.ReceivePath = root;
    ctx.dirs.SettingsPath = root + "/kunde.ini";
    ctx.settings.LogPath = root + "/quorrin.log";
    // Of the program's names in the table, this file is put on disk up front. The settings path
    // kunde.ini does not exist, so its name must be refused without a file to collide with.
    Put("QUORRIN.INI", "[Quorrin]\r\nFilename=QALNAME\r\n");
    // The number goes before the extension, or to the end when there is none, and the spelling
    // from the data is kept. The last two entries are near misses: one more character or an added
    // extension makes an ordinary name that is used unchanged.
    const struct {
        const char* carried;
        const char* stored;
    } cases[] = {
        {"QUORRIN.INI", "QUORRIN_2.INI"},
        {"quorrin.ini", "quorrin_2.ini"},
        {"KUNDE.INI", "KUNDE_2.INI"},
        {"Quorrin.Log", "Quorrin_2.Log"},
        {"QUORRIN.$$$", "QUORRIN_2.$$$"},
        {"Quorrin32", "Quorrin32_2"},
        {"QUORRIN32.FR", "QUORRIN32_2.FR"},
        {"quorrin32.de", "quorrin32_2.de"},
        {"BRENLO", "BRENLO_2"},
        {"konvert.exe", "konvert_2.exe"},
        {"QUORRIN32X", "QUORRIN32X"},
        {"BRENLO.DAT", "BRENLO.DAT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.carried);
        // Warnings from the previous case would otherwise be counted in this one.
        platform::DialogHook::Clear();
        Store({std::string("AD") + c.carried, "ABdata"});
        EXPECT_EQ(Stored(c.stored), std::string("AD") + c.carried + "\r\nABdata\r\n");
        // Removes the result so that every case starts with the same directory and gets _2 and not
        // a higher number.
        std::filesystem::remove(root + "/" + c.stored);
        // Converting one side to std::string compares the characters; two plain pointers would
        // compare addresses. A difference means that a substitute was used, which requires exactly
        // one warning.
        if (std::string(c.carried) != c.stored) {
            EXPECT_EQ(Warnings(),
                      std::vector<QString>{
                          QString("Dateiname %1 wird benutzt").arg(QString::fromUtf8(c.stored))});
        } else {
            EXPECT_TRUE(Warnings().empty());
        }
    }
    EXPECT_EQ(Stored("QUORRIN.INI"), "[Quorrin]\r\nFilename=QALNAME\r\n");
    EXPECT_FALSE(std::filesystem::exists(root + "/kunde.ini"));
    EXPECT_FALSE(std::filesystem::exists(root + "/Quorrin32"));

    // Elsewhere the same names are plain data names.
    ctx.settings.ReceivePath = root + "/Daten";
    platform::DialogHook::Clear();
    Store({"ADQUORRIN.INI", "ABdata"});
    EXPECT_EQ(Stored("QUORRIN.INI"), "ADQUORRIN.INI\r\nABdata\r\n");
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(NamingTest, NameForDataWithoutOneNeverReplacesAnEarlierReceptionsFile) {
    ctx.settings.FileNaming = fnQalname;
    // The three calls are separate receptions. A carried name would replace the earlier file, but
    // NONAME.DAT says nothing about the data, so it has to be free on disk. NONAME_3.DAT is
    // occupied before the third call, which moves on to _4.
    Store({"AD", "ABfirst"});
    Store({"AD", "ABsecond"});
    Put("NONAME_3.DAT", "someone else's");
    Store({"AD", "ABthird"});
    EXPECT_EQ(Stored("NONAME.DAT"), "AD\r\nABfirst\r\n");
    EXPECT_EQ(Stored("NONAME_2.DAT"), "AD\r\nABsecond\r\n");
    EXPECT_EQ(Stored("NONAME_3.DAT"), "someone else's");
    EXPECT_EQ(Stored("NONAME_4.DAT"), "AD\r\nABthird\r\n");
    EXPECT_EQ(Warnings(), (std::vector<QString>{"Dateiname NONAME.DAT wird benutzt",
                                                "Dateiname NONAME_2.DAT wird benutzt",
                                                "Dateiname NONAME_4.DAT wird benutzt"}));
}

TEST_F(NamingTest, DeviceSubdirectoryWhoseNameIsTakenByAFileOrALinkGetsADistinctName) {
    ctx.settings.FileNaming = fnQalname;
    ctx.settings.DeviceSubdirs = true;
    const std::string header = "ADKUNDE.DAT   123456";
    Put("123456", "a plain file");
    // The plain file blocks the directory name 123456, so the data go to 123456_2. The file name
    // KUNDE.DAT is free in there and needs no change.
    Store({header, "ABx"});
    EXPECT_EQ(Stored("123456"), "a plain file");
    EXPECT_EQ(Stored("123456_2/KUNDE.DAT"), header + "\r\nABx\r\n");
    EXPECT_EQ(Warnings(), std::vector<QString>{"Dateiname 123456_2 wird benutzt"});

    // A link would lead the data out of the receive directory.
    platform::DialogHook::Clear();
    std::filesystem::create_directory(root + "/elsewhere");
    std::filesystem::create_directory_symlink(root + "/elsewhere",
                                              ctx.settings.ReceivePath + "/654321");
    // Takes the first substitute as well, so the search has to go on to 654321_3.
    Put("654321_2", "taken as well");
    Store({"ADLAGER.DAT   654321", "ABy"});
    EXPECT_TRUE(std::filesystem::is_empty(root + "/elsewhere"));
    EXPECT_EQ(Stored("654321_3/LAGER.DAT"), "ADLAGER.DAT   654321\r\nABy\r\n");
    EXPECT_EQ(Warnings(), std::vector<QString>{"Dateiname 654321_3 wird benutzt"});

    // A real directory of that name is the device's: used as it is.
    platform::DialogHook::Clear();
    // The directory made by the first reception is reused and its KUNDE.DAT replaced, so no
    // 123456_3 appears. The warning comes again because the name still differs from the device
    // number.
    Store({header, "ABz"});
    EXPECT_EQ(Stored("123456_2/KUNDE.DAT"), header + "\r\nABz\r\n");
    EXPECT_EQ(Warnings(), std::vector<QString>{"Dateiname 123456_2 wird benutzt"});
}

TEST_F(NamingTest, QalnameOfAnExistingDirectoryGetsADistinctName) {
    ctx.settings.FileNaming = fnQalname;
    // Replacing an earlier file is allowed, but a directory cannot give way to a file, so a
    // substitute name is needed.
    std::filesystem::create_directories(ctx.settings.ReceivePath + "/KUNDE.DAT");
    Store({"ADKUNDE.DAT", "ABx"});
    EXPECT_EQ(Stored("KUNDE_2.DAT"), "ADKUNDE.DAT\r\nABx\r\n");
    EXPECT_EQ(Warnings(), std::vector<QString>{"Dateiname KUNDE_2.DAT wird benutzt"});
}

TEST_F(NamingTest, CounterIsWrittenBackAndSkipsExistingNames) {
    ctx.settings.FileNaming = fnNummer;
    platform::IniFile settings(ctx.dirs.SettingsPath);
    // No settings file yet: the counter starts at 0.
    Store({"ADa"});
    EXPECT_EQ(Stored("00000001.MDE"), "ADa\r\n");
    // The default of -1 tells a missing entry apart from a counter that was written as 0.
    EXPECT_EQ(settings.ReadInteger("Quorrin", "Nummer", -1), 1);

    ASSERT_TRUE(settings.WriteInteger("Quorrin", "Nummer", 41));
    Put("00000043.MDE", "kept");
    // The counter holds the last number used. From 41 the first file gets 42, the existing 43 is
    // skipped and the second gets 44, which is the value written back.
    Store({"ADb", "ADc"});
    EXPECT_EQ(Stored("00000042.MDE"), "ADb\r\n");
    EXPECT_EQ(Stored("00000043.MDE"), "kept");
    EXPECT_EQ(Stored("00000044.MDE"), "ADc\r\n");
    EXPECT_EQ(settings.ReadInteger("Quorrin", "Nummer", -1), 44);
}

TEST_F(NamingTest, DeviceSubdirectoriesAreCreatedWithTheirParents) {
    ctx.settings.FileNaming = fnQalname;
    ctx.settings.DeviceSubdirs = true;
    ctx.settings.ReceivePath = root + "/a/b/Daten";
    // The six characters from offset 14 are a blank, 12, a blank and 45. Blanks become zeros,
    // which gives 012045.
    const std::string first = "ADKUNDE.DAT    12 45";
    const std::string second = "ADLAGER.DAT   999999";
    Store({first, "ABx", second});
    EXPECT_EQ(StoredFiles(), (std::vector<std::string>{"012045/KUNDE.DAT", "999999/LAGER.DAT"}));
    EXPECT_EQ(Stored("012045/KUNDE.DAT"), first + "\r\nABx\r\n");
}

// A site beyond ASCII. The receive directory, the temp file, the settings file, the device
// subdirectories and the names carried in the data are CP1252 text (the carried names in the
// bytes the store step leaves them: OEM data keep OEM bytes); each names the file whose UTF-8
// name has the characters of that text, and the warnings show them.
TEST_F(NamingTest, NamesBeyondAsciiNameTheirUtf8Files) {
    // The same directory is written in two ways: here with the single CP1252 byte DF, below in
    // UTF-8. The literal is split because the e that follows is a hex digit.
    const std::string site = root + "/Au\xDF"
                                    "endienst";
    const std::string onDisk = root + "/Au\u00dfendienst";
    std::filesystem::create_directory(onDisk);
    ctx.settings.ReceivePath = site;
    ctx.settings.TempFilePath = site + "/quorrin.$$$";
    ctx.dirs.SettingsPath = site + "/Gr\xF6\xDF"
                                   "e.ini";
    // Writes the temp file through its UTF-8 path, while the code under test gets the CP1252 path,
    // so a wrong conversion finds no data. A failed ASSERT_TRUE leaves only this lambda, and the
    // test goes on.
    auto store = [&](const std::vector<std::string>& lines) {
        testfiles::Put(onDisk + "/quorrin.$$$", testfiles::Crlf(lines));
        ctx.storing.DeviceType = 8;
        ASSERT_TRUE(StoreReceivedData(ctx, conversion, "AD"));
    };
    // Goes through subdirectories as well and also lists the temp file. Sorting is needed because
    // directory iteration has no fixed order.
    auto files = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(onDisk))
            if (entry.is_regular_file())
                names.push_back(std::filesystem::relative(entry.path(), onDisk).string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::string ansiName = "ADGr\xF6\xDF"
                                 "e.DAT";
    // These are the OEM bytes for the same word. Read as CP1252, 94 is a closing quotation mark
    // and E1 an accented a, so this header names a different file and needs no substitute.
    const std::string oemName = "ADGr\x94\xE1"
                                "e.DAT";
    ctx.settings.FileNaming = fnQalname;
    store({ansiName, "ABx", ansiName, "ABy", oemName});
    EXPECT_EQ(files(), (std::vector<std::string>{"Gr\u00f6\u00dfe.DAT", "Gr\u00f6\u00dfe_2.DAT",
                                                 "Gr\u201d\u00e1e.DAT", "quorrin.$$$"}));
    EXPECT_EQ(testfiles::Get(onDisk + "/Gr\u00f6\u00dfe_2.DAT"), ansiName + "\r\nABy\r\n");
    EXPECT_EQ(Warnings(), std::vector<QString>{
                              QString::fromUtf8("Dateiname Gr\u00f6\u00dfe_2.DAT wird benutzt")});

    // The numbers in use are those of the UTF-8 directory.
    ctx.settings.FileNaming = fnZemrec;
    testfiles::Put(onDisk + "/ZEMREC.001", "kept");
    CollectUsedNumbers(ctx);
    store({"ADa"});
    EXPECT_EQ(testfiles::Get(onDisk + "/ZEMREC.002"), "ADa\r\n");
    EXPECT_EQ(testfiles::Get(onDisk + "/ZEMREC.001"), "kept");

    // A device number beyond ASCII names its subdirectory; the counter lives in the settings file.
    ctx.settings.FileNaming = fnNummer;
    ctx.settings.DeviceSubdirs = true;
    // The six characters from offset 14 are the name with its umlaut as the single byte FC. The
    // directory gets the UTF-8 form while the stored line keeps the byte. No settings file exists
    // yet, so the counter starts at 1.
    store({"ADxxxxxxxxxxxxM\xFC"
           "ller",
           "ABz"});
    EXPECT_EQ(testfiles::Get(onDisk + "/M\u00fcller/00000001.MDE"), "ADxxxxxxxxxxxxM\xFC"
                                                                    "ller\r\nABz\r\n");
    EXPECT_NE(testfiles::Get(onDisk + "/Gr\u00f6\u00dfe.ini").find("Nummer=1\r\n"),
              std::string::npos);
}

} // namespace
