/*
 * Checks how a received temp file gets its device type and what follows from the result. The
 * DeviceType tests build line sets in memory and ask the classifier directly, without files or a
 * clock. The AnalyseData tests write a temp file, run the whole analysis on the fixture's context
 * and compare the stored type, the state texts, the stored files and the log. Waiting is measured
 * on the fixture's pump, so timed behaviour shows up as differences in pump.Now().
 */
#include "StoringFixture.h"

#include "platform/CodePage.h"
#include "receiver/link/DeviceAnalysis.h"

#include <gtest/gtest.h>

namespace {

// Lines are added in the order given, which matters because the prefix comes from the first
// counted line.
LineSets SetsOf(const std::vector<std::string>& lines) {
    LineSets sets;
    for (const std::string& line : lines)
        sets.Add(line);
    return sets;
}

// Fills up to 42 characters with blanks and leaves longer text uncut. The expected states must
// match including these trailing blanks.
QString Padded(const char* text) {
    return QString::fromUtf8(text).leftJustified(42, ' ');
}

TEST(DeviceType, FromTheLinesAndTheKindCode) {
    // These lines satisfy types 1, 2 and 3 alike, so the cases sharing them differ in the kind
    // code alone: AD gives 1, CD gives 2, DD gives 3.
    const std::vector<std::string> type1 = {"0AHEAD", "0!x", "0Ax", "0Ex", "0dx"};
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::string kindCode;
        int expected;
    };
    const Case cases[] = {
        {"kind code AD", type1, "AD", 1},
        {"the same data with CD", type1, "CD", 2},
        {"the same data with DD", type1, "DD", 3},
        {"no kind code: type 4 needs Z and refuses d", type1, "  ", 0},
        {"unknown kind code", type1, "XX", 0},
        {"a kind code whose test fails falls through to type 4", {"0AHEAD", "0!x", "0Zx"}, "AD", 4},
        {"type 4 without a kind code", {"0AHEAD", "0!x", "0Zx", "0#x", "0gx"}, "  ", 4},
        {"a second character 0 rules type 4 out", {"0AHEAD", "0!x", "0Zx", "00x"}, "  ", 0},
        {"type 5", {"KAHEAD", "K!x", "EBx", "HZx"}, "AD", 5},
        {"type 5 with a line starting with 0", {"KAHEAD", "K!x", "EBx", "HZx", "0Ax"}, "  ", 0},
        {"a one-character first line is not counted", {"K", "KAHEAD", "E!x", "SBx", "TZx"}, "", 5},
        {"type 6", {"0FHEAD", "0Ax", "01x"}, "  ", 6},
        {"type 6 with a second character outside its set", {"0FHEAD", "0Ax", "0Cx"}, "  ", 0},
        {"type 7", {"00HEAD", "01x", "0Ax"}, "  ", 7},
        {"type 7 with a 3", {"00HEAD", "01x", "03x"}, "  ", 0},
        {"AD", {"ADone", "zz"}, "  ", 8},
        {"AE", {"AEone"}, "  ", 9},
        {"AC", {"AC"}, "  ", 10},
        {"AF", {"AFone"}, "  ", 11},
        {"TD alone", {"TDone"}, "  ", 12},
        {"RE alone", {"REone"}, "  ", 12},
        {"lower case 0a", {"0aHEAD", "0!x", "0Zx"}, "  ", 0},
        {"unknown prefix", {"XYz"}, "  ", 0},
        {"no counted line", {"A", "", "0"}, "  ", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceTypeOf(SetsOf(c.lines), c.kindCode), c.expected) << c.name;
}

TEST(DeviceType, PrefixIsTakenFromTheFirstCountedLine) {
    // "K" and "" are too short to count, so "KAHEAD" sets the prefix to KA and the later "0Fx"
    // leaves it unchanged.
    EXPECT_EQ(SetsOf({"K", "", "KAHEAD", "0Fx"}).Prefix, "KA");
    EXPECT_EQ(SetsOf({"A"}).Prefix, "");
}

// Types 1 to 3 share SecondRequired and their SecondAllowed grows, so only the kind code
// tells them apart.
TEST(DeviceType, TypeOneDataPassTheTypeTwoAndThreeTests) {
    const LineSets sets = SetsOf({"0AHEAD", "0!x", "0Ax", "0Ex", "0dx", "09x", "0yx", "0Mx"});
    for (TDeviceType type = 1; type <= 3; ++type)
        EXPECT_TRUE(SignaturePasses(SignatureOf(type), sets)) << int(type);
}

class AnalyseDataTest : public StoringFixture {};

TEST_F(AnalyseDataTest, FoundTypeIsStored) {
    ctx.settings.FileNaming = fnZemrec;
    WriteTemp({"ADone", "ABtwo"});
    EXPECT_TRUE(AnalyseData(ctx, conversion));
    EXPECT_EQ(ctx.storing.DeviceType, 8);
    EXPECT_EQ(view.stateHistory,
              QStringList({Padded("Analysiere..."), Padded("Konvertiere Daten...")}));
    EXPECT_EQ(Stored("ZEMREC.001"), "ADone\r\nABtwo\r\n");
    EXPECT_EQ(ctx.storing.RecordPrefix, "AD");
    // The pump has not advanced: a successful analysis goes on to the conversion without a wait.
    EXPECT_EQ(pump.Now(), 0);
}

TEST_F(AnalyseDataTest, ReceivedDataAreReadPastALineThatBeginsWithTheEndMark) {
    ctx.settings.FileNaming = fnZemrec;
    WriteTemp({"\x1a", "ADone", "ABtwo"});
    AnalyseData(ctx, conversion);
    EXPECT_EQ(ctx.storing.DeviceType, 8);
    EXPECT_EQ(ctx.storing.RecordPrefix, "AD");
    // The first line is the header of the first stored file; the prefix starts the next one.
    EXPECT_EQ(Stored("ZEMREC.001"), "\x1a\r\n");
    EXPECT_EQ(Stored("ZEMREC.002"), "ADone\r\nABtwo\r\n");
}

TEST_F(AnalyseDataTest, NothingIsStoredOnceTheProgramIsClosing) {
    ctx.settings.FileNaming = fnZemrec;
    WriteTemp({"ADone"});
    ctx.state.Closing = true;
    EXPECT_FALSE(AnalyseData(ctx, conversion));
    // The type is determined even while closing; only the storing is held back.
    EXPECT_EQ(ctx.storing.DeviceType, 8);
    EXPECT_TRUE(StoredFiles().empty());
    EXPECT_TRUE(conversion.calls.empty());

    // Unless the data exist nowhere else (a done bridge has taken them off the handheld).
    EXPECT_TRUE(AnalyseData(ctx, conversion, true));
    EXPECT_EQ(Stored("ZEMREC.001"), "ADone\r\n");
}

TEST_F(AnalyseDataTest, NoTypeIsShownForThreeSecondsAndLogged) {
    // Three ways to end without a type: a prefix that matches none, an empty file, and lines that
    // are all too short to count.
    const std::vector<std::vector<std::string>> temps = {{"0aHEAD", "0!x"}, {}, {"A", "0"}};
    OpenLog();
    for (const auto& lines : temps) {
        view.stateHistory.clear();
        // Starts from a stale type, so the 0 expected below proves that a failed analysis resets
        // it.
        ctx.storing.DeviceType = 9;
        const int64_t start = pump.Now();
        WriteTemp(lines);
        AnalyseData(ctx, conversion);
        EXPECT_EQ(ctx.storing.DeviceType, 0);
        EXPECT_EQ(view.stateHistory,
                  QStringList({Padded("Analysiere..."), Padded("kann MDE - Typ nicht finden !"),
                               Padded("Warte auf Datenempfang...")}));
        EXPECT_GE(pump.Now() - start, 3000);
    }
    // The log carries the padded state text: the message has 29 characters, and 13 blanks bring it
    // to 42.
    const std::string line = "  Fehler:  kann MDE - Typ nicht finden !" + std::string(13, ' ');
    std::string expected;
    for (size_t i = 0; i < temps.size(); ++i)
        expected += line + "\r\n";
    const std::string log = LogText();
    // Skips the log's first line, then compares all the rest, so each failed analysis must add
    // exactly one line.
    EXPECT_EQ(log.substr(log.find("\r\n") + 2), expected);
    EXPECT_TRUE(StoredFiles().empty());
    EXPECT_TRUE(conversion.calls.empty());
}

TEST_F(AnalyseDataTest, ClosingDuringTheWaitWritesNoLogLine) {
    OpenLog();
    // Opening the log may already write to it, so the comparison is with this snapshot and not
    // with an empty text.
    const std::string before = LogText();
    WriteTemp({"XYz"});
    // Closing is set 1200 into the wait of 3000. The wait must end early, with the message still
    // showing and the return to "Warte auf Datenempfang..." left out.
    pump.At(1200, [this] { ctx.state.Closing = true; });
    AnalyseData(ctx, conversion);
    EXPECT_EQ(LogText(), before);
    EXPECT_EQ(view.state, Padded("kann MDE - Typ nicht finden !"));
    EXPECT_LT(pump.Now(), 3000);
}

TEST_F(AnalyseDataTest, UnreadableTempFileIsShownAndLogged) {
    OpenLog();
    ctx.storing.DeviceType = 8;
    AnalyseData(ctx, conversion); // no temp file written
    EXPECT_EQ(ctx.storing.DeviceType, 0);
    // The message is built as ANSI bytes: the log is searched for it unchanged, while the message
    // box text needs the conversion to QString.
    const std::string error =
        "E/A-Fehler 2: " + ctx.settings.TempFilePath + " (Datei oder Verzeichnis nicht gefunden)";
    EXPECT_EQ(Boxes(platform::MsgKind::Error),
              std::vector<QString>{platform::AnsiToQString(error)});
    // The surrounding line breaks require a whole log line, without the padding that the missing
    // type message has.
    EXPECT_NE(LogText().find("\r\n  Fehler:  " + error + "\r\n"), std::string::npos);
    EXPECT_TRUE(conversion.calls.empty());
}

} // namespace
