/*
 * Runs StoreReceivedData over a temp file of received lines and checks what it leaves behind: the
 * stored files, the recorded conversion calls, the message boxes, the log and the used numbers.
 * The shared path is WriteTemp, then Store, then comparison of the results. Switches on ctx and
 * conversion must be set before Store, and table-driven tests call Reset first in each pass,
 * because one fixture serves all rows. Failure tests also compare the temp file with a copy taken
 * before the run, since the received data must survive there.
 */
#include "StoringFixture.h"

#include "receiver/storing/StoreFailures.h"
#include "receiver/storing/StoreReceivedData.h"
#include "support/DiskFull.h"

#include <gtest/gtest.h>

namespace {

// Numbered names are the default here; tests that need names taken from the data switch FileNaming
// to fnQalname themselves.
class StoreTest : public StoringFixture {
protected:
    void SetUp() override {
        StoringFixture::SetUp();
        ctx.settings.FileNaming = fnZemrec;
    }
    // The prefix marks the header lines at which a new file begins. The result is kept in stored_
    // so that a test can look at the files first and at the result later.
    void Store(TDeviceType type, const std::string& prefix) {
        ctx.storing.DeviceType = type;
        stored_ = StoreReceivedData(ctx, conversion, prefix);
    }
    // Contents of ZEMREC.001, ZEMREC.002, ... as stored.
    std::vector<std::string> StoredContents() const {
        std::vector<std::string> contents;
        for (const std::string& name : StoredFiles())
            contents.push_back(Stored(name));
        return contents;
    }
    // Gives the next table row an empty directory and numbering from 1 again; with the old
    // UsedNumbers, names would not start at ZEMREC.001. Replacing conversion drops its recorded
    // calls, mode and callback, so these are set after Reset. Settings, message boxes and the temp
    // file are left as they were.
    void Reset() {
        std::filesystem::remove_all(ctx.settings.ReceivePath);
        std::filesystem::create_directory(ctx.settings.ReceivePath);
        ctx.storing.UsedNumbers.clear();
        conversion = RecordingConversion();
    }
    bool stored_ = false;
};

TEST_F(StoreTest, SplitAtTheHeaderLinesUnlessOneFileIsWanted) {
    const std::vector<std::string> two = {"ADone\r\nABtwo\r\n", "ADthree\r\nABfour\r\n"};
    const std::vector<std::string> one = {"ADone\r\nABtwo\r\nADthree\r\nABfour\r\n"};
    struct Case {
        bool oneFile;
        TConvertMode mode;
        std::vector<std::string> expected;
    };
    // The last row is the exception: oneFile has no effect with cmNone, so the data are still
    // split in two.
    const Case cases[] = {
        {false, cmNone, two},       {false, cmUserDefined, two}, {false, cmMaker, two},
        {true, cmUserDefined, one}, {true, cmMaker, one},        {true, cmNone, two},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "OneFile " << c.oneFile << " mode " << c.mode);
        Reset();
        conversion.oneFile = c.oneFile;
        conversion.mode = c.mode;
        WriteTemp({"ADone", "ABtwo", "ADthree", "ABfour"});
        Store(8, "AD");
        EXPECT_EQ(StoredContents(), c.expected);
        EXPECT_TRUE(stored_);
        if (c.mode == cmNone) {
            EXPECT_TRUE(conversion.converted.empty());
            continue;
        }
        // Each file is handed over complete, right after it was closed, before the next exists.
        ASSERT_EQ(conversion.converted.size(), c.expected.size());
        // When split, the first conversion sees 1 file in the directory and the second sees 2.
        // Converting only after everything was stored would give 2 both times.
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(conversion.converted[i].content, c.expected[i]);
            EXPECT_FALSE(conversion.converted[i].manual);
            EXPECT_EQ(conversion.converted[i].siblings.size(), i + 1);
        }
    }
}

TEST_F(StoreTest, LinesStartingWithRE0AreLeftOut) {
    struct Case {
        TDeviceType type;
        std::string prefix;
        std::vector<std::string> lines;
        std::vector<std::string> expected;
    };
    // The second row drops RE0x from the middle and the bare RE0 at the end, while TDy opens a
    // second file. The third row shows that all three characters must match: RE1x and RE are
    // stored like other lines.
    const Case cases[] = {
        // Still a header line: it starts a file, which begins with the line after it.
        {12, "RE", {"RE0head", "TD1", "RE0next", "TD2"}, {"TD1\r\n", "TD2\r\n"}},
        {12, "TD", {"TDhead", "RE0x", "TDy", "RE0"}, {"TDhead\r\n", "TDy\r\n"}},
        {12, "TD", {"TDhead", "RE1x", "RE"}, {"TDhead\r\nRE1x\r\nRE\r\n"}},
        {9, "AE", {"AEonly"}, {"AEonly\r\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.front());
        Reset();
        WriteTemp(c.lines);
        Store(c.type, c.prefix);
        EXPECT_EQ(StoredContents(), c.expected);
    }
}

TEST_F(StoreTest, ReflowedTypesEndWithoutLineEnd) {
    struct Case {
        TDeviceType type;
        std::vector<std::string> lines;
        std::string expected;
    };
    const Case cases[] = {
        {1,
         {"0AHEAD", "0FxxKLMNOPQRST", "0Mab", "0Bxxcd", "0Eef", "0", "0Rgh", " X", "0Sij"},
         "0AHEAD\r\n0MabKLMNOPQRSTcd\r\n0Eef\r\n0RghKLMNOPQRST\r\n0Sij" + std::string(10, ' ')},
        {1, {"0AHEAD"}, "0AHEAD"},
        {5, {"KAHEAD", "ZZx"}, "KAHEAD\r\nZZ  OK"},
        {7, {"00HEAD", "0?x", "01y"}, "00HEAD\r\n01y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.front());
        Reset();
        conversion.mode = cmMaker;
        WriteTemp(c.lines);
        // Taking the prefix from the first line makes that line a header. No later line in these
        // rows repeats it, so one file is expected.
        Store(c.type, c.lines.front().substr(0, 2));
        EXPECT_EQ(StoredContents(), std::vector<std::string>{c.expected});
        ASSERT_EQ(conversion.converted.size(), 1u);
        EXPECT_EQ(conversion.converted[0].content, c.expected);
    }
}

TEST_F(StoreTest, LinesAreStoredInTheChosenCodePage) {
    struct Case {
        TUmlautMode mode;
        std::vector<std::string> lines;
        std::string expected;
    };
    // The same letters run in both directions: 0x84 becomes 0xE4 with umOemToAnsi and returns to
    // 0x84 with umAnsiToOem. The plain letters AD and AB stay unchanged.
    const Case cases[] = {
        {umNone, {"AD\x84\x94", "AB\x8E"}, "AD\x84\x94\r\nAB\x8E\r\n"},
        {umOemToAnsi, {"AD\x84\x94", "AB\x8E"}, "AD\xE4\xF6\r\nAB\xC4\r\n"},
        {umAnsiToOem, {"AD\xE4\xF6", "AB\xC4"}, "AD\x84\x94\r\nAB\x8E\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Reset();
        // Reset does not restore this setting, so every row has to set it.
        ctx.settings.Umlauts = c.mode;
        WriteTemp(c.lines);
        Store(8, "AD");
        EXPECT_EQ(StoredContents(), std::vector<std::string>{c.expected});
        // The conversion looks the data up by the line as received.
        EXPECT_EQ(conversion.prepared, std::vector<std::string>{c.lines.front()});
    }
}

TEST_F(StoreTest, ConversionIsPreparedOnceBeforeAnyLineIsStored) {
    for (TConvertMode mode : {cmNone, cmMaker, cmUserDefined}) {
        SCOPED_TRACE(mode);
        Reset();
        conversion.mode = mode;
        // Differs from the prefix passed to Store, so the callback can tell whether the new one
        // was already in place.
        ctx.storing.RecordPrefix = "XX";
        // "missing" remains only if ZEMREC.001 does not exist yet when the conversion is prepared.
        std::string prefixAtPrepare, storedAtPrepare = "missing";
        // A stored file appears under its name only when it is complete.
        conversion.onPrepare = [&] {
            prefixAtPrepare = ctx.storing.RecordPrefix;
            if (std::filesystem::exists(ctx.settings.ReceivePath + "/ZEMREC.001"))
                storedAtPrepare = Stored("ZEMREC.001");
        };
        WriteTemp({"ADone", "ABtwo", "ADthree"});
        Store(8, "AD");
        EXPECT_EQ(prefixAtPrepare, "AD");
        EXPECT_EQ(storedAtPrepare, "missing");
        // Two files are stored but there is one prepare, made with the first line. It also happens
        // with cmNone, where no convert follows.
        std::vector<std::string> expected = {"prepare ADone"};
        if (mode != cmNone)
            expected.insert(expected.end(), {"convert ZEMREC.001", "convert ZEMREC.002"});
        EXPECT_EQ(conversion.calls, expected);
        EXPECT_EQ(ctx.storing.UsedNumbers, (std::set<int>{1, 2}));
    }
}

TEST_F(StoreTest, EmptyTempFileStoresNothing) {
    testfiles::Put(ctx.settings.TempFilePath, "");
    // The old prefix must survive: without a first line, Store does not take over AD.
    ctx.storing.RecordPrefix = "0A";
    Store(8, "AD");
    EXPECT_TRUE(StoredFiles().empty());
    EXPECT_TRUE(conversion.calls.empty());
    EXPECT_EQ(ctx.storing.RecordPrefix, "0A");
}

TEST_F(StoreTest, FileFailureIsShownAndLoggedAndTheTempFileStays) {
    OpenLog();
    // A file where the receive directory should be: no StoredFile can be created.
    std::filesystem::remove_all(ctx.settings.ReceivePath);
    testfiles::Put(ctx.settings.ReceivePath, "");
    WriteTemp({"ADone", "ABtwo"});
    const std::string temp = testfiles::Get(ctx.settings.TempFilePath);
    Store(8, "AD");
    const std::vector<QString> errors = Boxes(platform::MsgKind::Error);
    ASSERT_EQ(errors.size(), 1u);
    // Only the start and end are compared, as the directory in between depends on the fixture's
    // root.
    EXPECT_TRUE(errors[0].startsWith("E/A-Fehler ")) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].endsWith("/Daten/ZEMREC.001 (ist kein Verzeichnis)"))
        << errors[0].toStdString();
    EXPECT_NE(LogText().find("\r\n  Fehler:  " + errors[0].toStdString() + "\r\n"),
              std::string::npos);
    EXPECT_EQ(testfiles::Get(ctx.settings.TempFilePath), temp);
    EXPECT_TRUE(conversion.calls.empty());
    // A number whose file could not be created does not count as used.
    EXPECT_TRUE(ctx.storing.UsedNumbers.empty());
    EXPECT_FALSE(stored_);
}

TEST_F(StoreTest, DiskFullHalfWayLeavesNothingUnderTheNameAndKeepsTheFilesBefore) {
    ctx.settings.FileNaming = fnQalname;
    conversion.mode = cmUserDefined;
    testfiles::Put(ctx.settings.ReceivePath + "/SUB", "an earlier reception\r\n");
    std::vector<std::string> lines = {"ADFIRST", "ABx", "ADSUB"};
    // Makes SUB far larger than FIRST: about 1200 bytes against 14. A limit at half the temp file
    // therefore strikes while SUB is being written, after FIRST is complete.
    for (int i = 0; i < 100; ++i)
        lines.push_back("AB line " + std::to_string(i));
    WriteTemp(lines);
    const std::string temp = testfiles::Get(ctx.settings.TempFilePath);
    {
        // The inner block ends the limit before the checks below run.
        const DiskFull full(temp.size() / 2);
        Store(8, "AD");
    }
    EXPECT_EQ(Stored("FIRST"), "ADFIRST\r\nABx\r\n");
    // No truncated file under the final name: the earlier one is still whole, no scratch left.
    EXPECT_EQ(Stored("SUB"), "an earlier reception\r\n");
    EXPECT_EQ(StoredFiles(), (std::vector<std::string>{"FIRST", "SUB"}));
    // Counts the raw directory entries, so a leftover under any name would show.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(ctx.settings.ReceivePath),
                            std::filesystem::directory_iterator()),
              2);
    EXPECT_EQ(conversion.calls, (std::vector<std::string>{"prepare ADFIRST", "convert FIRST"}));
    const std::vector<QString> errors = Boxes(platform::MsgKind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].contains("/Daten/SUB (")) << errors[0].toStdString();
    EXPECT_EQ(testfiles::Get(ctx.settings.TempFilePath), temp);
    EXPECT_FALSE(ctx.state.Closing);
    EXPECT_FALSE(stored_);
}

TEST_F(StoreTest, LinkAtTheNameIsReplacedAndItsTargetLeftAlone) {
    ctx.settings.FileNaming = fnQalname;
    testfiles::Put(root + "/outside.txt", "not received data");
    // One link has a target and the other points nowhere. Writing through them would change
    // outside.txt or create nowhere.
    std::filesystem::create_symlink(root + "/outside.txt", ctx.settings.ReceivePath + "/KUNDE.DAT");
    std::filesystem::create_symlink(root + "/nowhere", ctx.settings.ReceivePath + "/LAGER.DAT");
    WriteTemp({"ADKUNDE.DAT", "ABx", "ADLAGER.DAT", "ABy"});
    Store(8, "AD");
    EXPECT_EQ(testfiles::Get(root + "/outside.txt"), "not received data");
    EXPECT_FALSE(std::filesystem::exists(root + "/nowhere"));
    for (const char* name : {"KUNDE.DAT", "LAGER.DAT"})
        EXPECT_FALSE(std::filesystem::is_symlink(ctx.settings.ReceivePath + "/" + name)) << name;
    EXPECT_EQ(Stored("KUNDE.DAT"), "ADKUNDE.DAT\r\nABx\r\n");
    EXPECT_EQ(Stored("LAGER.DAT"), "ADLAGER.DAT\r\nABy\r\n");
}

TEST_F(StoreTest, LineThatBeginsWithTheEndMarkIsStoredWithEveryLineAfterIt) {
    // The literal is split after \x1a because a hex escape takes in all hex digits that follow,
    // and A and B are hex digits.
    const std::vector<std::string> lines = {"ADone",
                                            "\x1a"
                                            "AB",
                                            "ABthree", "\x1a", "ABfive"};
    WriteTemp(lines);
    Store(8, "AD");
    // With one header line and nothing left out, the stored file must equal the temp file byte for
    // byte, including the marks.
    EXPECT_EQ(Stored("ZEMREC.001"), testfiles::Get(ctx.settings.TempFilePath));
}

TEST_F(StoreTest, ExhaustedNumbersKeepTheDataAndSaySo) {
    OpenLog();
    // Leaves 255 as the only free number: the first header line gets it, and ADthree finds none.
    for (int n = 1; n <= 254; ++n)
        ctx.storing.UsedNumbers.insert(n);
    conversion.mode = cmUserDefined;
    WriteTemp({"ADone", "ABtwo", "ADthree"});
    const std::string temp = testfiles::Get(ctx.settings.TempFilePath);
    Store(8, "AD");
    // The file named before the numbers ran out is complete and converted.
    EXPECT_EQ(StoredFiles(), std::vector<std::string>{"ZEMREC.255"});
    EXPECT_EQ(Stored("ZEMREC.255"), "ADone\r\nABtwo\r\n");
    EXPECT_EQ(conversion.calls, (std::vector<std::string>{"prepare ADone", "convert ZEMREC.255"}));
    const QString text = NumbersExhaustedText(ctx);
    EXPECT_TRUE(text.contains(QString::fromStdString(ctx.settings.TempFilePath)));
    EXPECT_EQ(Boxes(platform::MsgKind::Error), std::vector<QString>{text});
    EXPECT_NE(LogText().find("  Fehler:  " + text.toStdString() + "\r\n"), std::string::npos);
    // The data stay in the temp file, which is kept before anything writes it anew: the
    // program goes on.
    EXPECT_EQ(view.closeRequests, 0);
    EXPECT_FALSE(stored_);
    EXPECT_EQ(testfiles::Get(ctx.settings.TempFilePath), temp);

    // With no number left at all nothing is created or prepared.
    Reset();
    // Reset emptied the set but kept the temp file, so Store again has real data to read. The
    // empty results below come from the missing numbers, not from missing input.
    for (int n = 1; n <= 255; ++n)
        ctx.storing.UsedNumbers.insert(n);
    Store(8, "AD");
    EXPECT_TRUE(StoredFiles().empty());
    EXPECT_TRUE(conversion.calls.empty());
    EXPECT_EQ(view.closeRequests, 0);
    EXPECT_FALSE(stored_);
}

} // namespace
