// The record conversion: stored data files into delimited text by a configuration.
#include "conversion/ConvertedFileName.h"
#include "conversion/RecordConversion.h"
#include "platform/InOutError.h"
#include "support/ConfigLines.h"
#include "support/Files.h"

#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using configlines::Chosen;
using configlines::NotChosen;
using configlines::Options;
using configlines::Section;
using testfiles::Crlf;

// The worked example: Artikel (TAR) with Nummer and Menge chosen and Text not, Lager (TLG) with
// Ort.
std::vector<std::string> ExampleConfig(const std::string& optionsLine) {
    // Start and length are counted in characters from 1. In "TAR0042 Schraube  12" the number is
    // at 4 to 7, the text at 9 to 16 and the quantity at 17 to 20, which gives "  12" with its
    // blanks.
    return {"source: /p/inventur.dts",
            " list1",
            " list2",
            Section("Artikel", 1, "TAR"),
            Chosen("Nummer", 1, "4", "4"),
            NotChosen("Text", 2, "9", "8"),
            Chosen("Menge", 3, "17", "4"),
            Section("Lager", 2, "TLG"),
            Chosen("Ort", 1, "4", "6"),
            optionsLine};
}

// The header is cut at fixed places: 12 characters from the 4th, 6 from the 24th and 21 from the
// 30th; the blanks between are skipped. TXY has no section in the example, and it and the empty
// line yield no output.
const std::vector<std::string> kExampleData = {
    "TD1A00000000017        P00123INVENTUR             ",
    "TAR0042 Schraube  12",
    "TAR0043 Mutter     7",
    "TLGHALLE2",
    "TXY9999",
    "",
};

class RecordConversionTest : public testing::Test {
protected:
    void SetUp() override {
        // An assertion in SetUp keeps the test body from running without a directory.
        ASSERT_TRUE(dir_.isValid());
        root_ = dir_.path().toStdString() + "/";
    }
    // Converts `data` by `configLines` as the run does: flags, separator, records.
    std::string Convert(const std::vector<std::string>& configLines, const std::string& dataBytes,
                        TDescriptionKind kind = dkDts, const std::string& prefix = "TD") {
        // Reuses the same file names on each call, so a test can convert many cases in turn; each
        // call overwrites the configuration, the data and the result of the one before.
        const std::string config = root_ + "test.kfg";
        testfiles::Put(config, Crlf(configLines));
        testfiles::Put(root_ + "STORED.DAT", dataBytes);
        const ConversionOptions options = LoadConversionFlags(config);
        // The separator is read apart from the flags, because the two treat several options lines
        // differently.
        const std::string separator = ReadSeparator(config);
        ConvertRecords(root_ + "STORED.DAT", config, kind, options, separator, prefix,
                       root_ + "STORED.TXT");
        return testfiles::Get(root_ + "STORED.TXT");
    }

    QTemporaryDir dir_;
    std::string root_;
};

TEST_F(RecordConversionTest, WorkedExampleInItsThreeVariants) {
    // Of the digits in the options line, the first asks for Windows umlauts, the third to sixth
    // choose the separator, the seventh turns headings on, the eighth quotes and the ninth trims.
    // Here a semicolon and headings are on, and the heading is written when the record type
    // changes, so the second Artikel line has none.
    EXPECT_EQ(Convert(ExampleConfig(Options("1 0 1 0 0 0 1 0 0 0 1 0 0")), Crlf(kExampleData)),
              Crlf({"A00000000017;P00123;INVENTUR             ", "///;Nummer;Menge",
                    "Artikel;0042;  12", "Artikel;0043;   7", "///;Ort", "Lager;HALLE2"}));
    // TAB, trimming on, no headings; the header line is never trimmed.
    EXPECT_EQ(Convert(ExampleConfig(Options("1 0 0 1 0 0 0 0 1 0 1 0 0")), Crlf(kExampleData)),
              Crlf({"A00000000017\tP00123\tINVENTUR             ", "Artikel\t0042\t12",
                    "Artikel\t0043\t7", "Lager\tHALLE2"}));
    // Quotes go around every piece, the "///" mark and the column names included.
    EXPECT_EQ(Convert(ExampleConfig(Options("1 0 1 0 0 0 1 1 0 0 1 0 0")), Crlf(kExampleData)),
              Crlf({"\"A00000000017\";\"P00123\";\"INVENTUR             \"",
                    "\"///\";\"Nummer\";\"Menge\"", "\"Artikel\";\"0042\";\"  12\"",
                    "\"Artikel\";\"0043\";\"   7\"", "\"///\";\"Ort\"", "\"Lager\";\"HALLE2\""}));
    // No work file may remain beside the result.
    EXPECT_FALSE(std::filesystem::exists(root_ + "temp.txt"));
}

TEST_F(RecordConversionTest, LinesAndFieldsEdgeCases) {
    struct Case {
        const char* what;
        // A record finds its section by the code without its first character. For .dts data two
        // characters count, so "QAC" agrees with "XAC". For .due data only the second counts, so
        // "QAC" already agrees with "XAB", the earlier section.
        std::vector<std::string> config;
        std::vector<std::string> data; // the first line is the header record
        std::vector<std::string> converted;
        TDescriptionKind kind = dkDts;
        // Most cases open with "TD", which is not this prefix: that line is a header only because
        // it comes first.
        std::string prefix = "HD";
    };
    // These four differ in one digit each from the plain one; the second digit is set, so bytes
    // keep their DOS values.
    const std::string headed = Options("0 1 1 0 0 0 1 0 0 0 0 0 0");
    const std::string plain = Options("0 1 1 0 0 0 0 0 0 0 0 0 0");
    const std::string quoted = Options("0 1 1 0 0 0 0 1 0 0 0 0 0");
    const std::string trimmed = Options("0 1 1 0 0 0 0 0 1 0 0 0 0");
    // In the case of starts and lengths the record is "XAA1234". Start 9 is past the end and gives
    // nothing; start 4 with length 20 gives "1234"; start 0 or no start counts as 1 and gives
    // "XA"; length 0 or "x" gives nothing; "2 " and "1 " are read as 2 and 1 and give "A". With an
    // empty separator "XAA123" becomes "A" + "12" + "3", and the header keeps its three pieces
    // without any mark between them.
    const Case cases[] = {
        {"the first line is a header whatever it holds; later ones only with the prefix",
         {Section("A", 1, "XAA"), Chosen("f", 1, "1", "3"), plain},
         {"XAAfirst", "HD2 later header", "XAAdata"},
         {"first;;", " later heade;;", "A;XAA"}},
        {"one character of the code for .due data, two for .dts",
         {Section("A", 1, "XAB"), Chosen("f", 1, "1", "3"), Section("B", 2, "XAC"),
          Chosen("g", 1, "1", "3"), plain},
         {"AD", "QAC", "QAB"},
         {";;", "A;QAC", "A;QAB"},
         dkDue},
        {"dts codes of two characters tell the two apart",
         {Section("A", 1, "XAB"), Chosen("f", 1, "1", "3"), Section("B", 2, "XAC"),
          Chosen("g", 1, "1", "3"), plain},
         {"TD", "QAC", "QAB"},
         {";;", "B;QAC", "A;QAB"}},
        {"no agreeing section, no chosen field, an empty line, one character: nothing",
         {Section("A", 1, "XAA"), NotChosen("f", 1, "1", "3"), Section("B", 2, "XBB"), headed},
         {"TD", "XAA1", "XBB2", "", "X", "XZZ"},
         {";;"}},
        {"a section line too short for the code agrees with nothing",
         {Section("Kurz", 1, "A"), Chosen("f", 1, "1", "3"), plain},
         {"TD", "XA", "XA "},
         {";;"}},
        {"starts and lengths: beyond the end, past the end, 0 and no digits",
         {Section("A", 1, "XAA"), Chosen("a", 1, "9", "3"), Chosen("b", 2, "4", "20"),
          Chosen("c", 3, "0", "2"), Chosen("d", 4, "", "2"), Chosen("e", 5, "2", "0"),
          Chosen("f", 6, "2", "x"), Chosen("g", 7, "2 ", "1 "), quoted},
         {"TD", "XAA1234"},
         {"\"\";\"\";\"\"", "\"A\";\"\";\"1234\";\"XA\";\"XA\";\"\";\"\";\"A\""}},
        {"trimming removes blanks and control characters at both ends only",
         {Section("A", 1, "XAA"), Chosen("v", 1, "4", "20"), trimmed},
         {"TD", "XAA \t a \"b\" c\x01\x1F  "},
         {";;", "A;a \"b\" c"}},
        {"an empty separator joins the pieces and cuts nothing",
         {Section("A", 1, "XAA"), Chosen("v", 1, "4", "2"), Chosen("w", 2, "6", "1"),
          "butt: 0 1 0 0 0 1 1 0 0 0 0 0 0"},
         {"TD12345678901234567890", "XAA123"},
         {"234567890123", "///vw", "A123"}},
        {"Komma gives a full stop; the separator comes from the last line setting one",
         {Section("A", 1, "XAA"), Chosen("v", 1, "4", "1"), Chosen("w", 2, "5", "1"),
          Options("0 1 0 0 1 0 0 0 0 0 0 0 0"), Options("0 1 0 0 0 0 0 0 0 0 0 0 0")},
         {"TD", "XAA12"},
         {"..", "A.1.2"}},
        {"record types A, B, A give three headings; a header between leaves them",
         {Section("A", 1, "XAA"), Chosen("a", 1, "4", "1"), Section("B", 2, "XBB"),
          Chosen("b", 1, "4", "1"), headed},
         {"TD", "XAA1", "XBB2", "XAA3", "HD", "XAA4"},
         {";;", "///;a", "A;1", "///;b", "B;2", "///;a", "A;3", ";;", "A;4"}},
        {"a record type with an empty name gets its first heading",
         {Section("", 1, "XAA"), Chosen("a", 1, "4", "1"), headed},
         {"TD", "XAA1", "XAA2"},
         {";;", "///;a", ";1", ";2"}},
        {"with no prefix (before the first reception) an empty line is a header",
         {Section("A", 1, "XAA"), Chosen("a", 1, "4", "1"), plain},
         {"TD", "", "XAA1"},
         {";;", ";;", "A;1"},
         dkDts,
         ""},
        {"a byte 26 is data: nothing after it is lost",
         {Section("A", 1, "XAA"), Chosen("a", 1, "4", "1"), plain},
         {"TD", "\x1A", "XAA2"},
         {";;", "A;2"}},
    };
    // A heading depends on the record type before it: A, B, A gives three, while a header line in
    // between does not reset this. The section name cannot stand for "no type yet", as an empty
    // name also has to get its first heading.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Convert(c.config, Crlf(c.data), c.kind, c.prefix), Crlf(c.converted));
    }
}

TEST_F(RecordConversionTest, WindowsUmlautsConvertAllButLaterHeaderLines) {
    // OEM "ä" (0x84) is ANSI 0xE4.
    const std::vector<std::string> config = {Section("S\x84tze", 1, "XAA"),
                                             Chosen("F\x84ld", 1, "4", "2"),
                                             Options("1 0 1 0 0 0 1 0 0 0 0 0 0")};
    // The literals are split because a hex escape takes in every hex digit that follows, and b and
    // c are such digits. The same header bytes come first and last: the first line is converted to
    // 0xE4, the later one keeps 0x84.
    EXPECT_EQ(Convert(config, Crlf({"TD1\x84"
                                    "bc",
                                    "XAA\x84\x84",
                                    "TD1\x84"
                                    "bc"})),
              Crlf({"\xE4"
                    "bc;;",
                    "///;F\xE4ld", "S\xE4tze;\xE4\xE4",
                    "\x84"
                    "bc;;"}));
    std::vector<std::string> dos = config;
    dos.back() = Options("0 1 1 0 0 0 1 0 0 0 0 0 0");
    // With the DOS digit set, names from the configuration and data pass through byte for byte.
    EXPECT_EQ(Convert(dos, Crlf({"TD1\x84", "XAA\x84\x84"})),
              Crlf({"\x84;;", "///;F\x84ld", "S\x84tze;\x84\x84"}));
}

// Output long enough to pass through the output buffer, with a header record of every length
// up to its three pieces, so that the buffer is handed to the file at every point of the lines
// that follow, heading lines included.
TEST_F(RecordConversionTest, WindowsUmlautsConvertEveryHeadingOfALongFile) {
    // The names hold umlauts in the DOS code page, 0x94 and 0xE1, which must come out as 0xF6 and
    // 0xDF in every heading and not just in the first.
    const std::vector<std::string> config = {Section("Artikel", 1, "TAR"),
                                             Chosen("Gr\x94\xE1"
                                                    "e",
                                                    1, "4", "4"),
                                             Section("Lager", 2, "TLG"),
                                             Chosen("Zeile\x84", 1, "4", "6"),
                                             Options("1 0 1 0 0 0 1 1 0 0 0 0 0")};
    std::vector<std::string> records;
    std::vector<std::string> lines;
    // The two types alternate, so each record brings a heading of its own: 8000 records become
    // 16000 lines.
    for (int i = 0; i < 4000; ++i) {
        records.insert(records.end(), {"TAR0042", "TLGHALLE2"});
        lines.insert(lines.end(),
                     {"\"///\";\"Gr\xF6\xDF"
                      "e\"",
                      "\"Artikel\";\"0042\"", "\"///\";\"Zeile\xE4\"", "\"Lager\";\"HALLE2\""});
    }
    // Each character that reaches a piece shifts all later output by one byte, up to 12 + 6 + 21 =
    // 39. Lengths from 15 to 23 shift nothing, because those columns are skipped.
    for (size_t length = 3; length <= 50; ++length) {
        const std::string header = "TD" + std::string(length - 2, 'x');
        std::vector<std::string> data = {header};
        data.insert(data.end(), records.begin(), records.end());
        // substr throws when its start is beyond the string, hence the limits. For a length of 25
        // the pieces have 12, 2 and 0 characters. Starting at 3 needs no limit, as no header is
        // shorter.
        std::vector<std::string> converted = {
            "\"" + header.substr(3, 12) + "\";\"" + header.substr(std::min<size_t>(23, length), 6) +
            "\";\"" + header.substr(std::min<size_t>(29, length), 21) + "\""};
        converted.insert(converted.end(), lines.begin(), lines.end());
        // Compared as a whole: a difference would print megabytes.
        EXPECT_TRUE(Convert(config, Crlf(data)) == Crlf(converted)) << "header of " << length;
    }
}

// A NUL byte is data like any other: the code-page conversion takes the whole line.
TEST_F(RecordConversionTest, NulBytesPassThroughTheConversion) {
    using namespace std::string_literals;
    // The empty options line only holds the last place; the loop below replaces it for each case.
    std::vector<std::string> config = {Section("Artikel", 1, "TAR"), Chosen("Nummer", 1, "4", "4"),
                                       Chosen("Text", 2, "9", "20"), Options("")};
    // The s suffix keeps the bytes after the NUL, where a plain literal would end the string. The
    // last record is a later header, so its 0x84 stays even when Windows umlauts are asked for.
    const std::string data = Crlf({"TDX1\0\x84"s, "TAR0046 Mit\0Null \x84\x94"s, "TDX2\0\x84"s});
    const struct {
        const char* digits;
        std::string converted;
    } cases[] = {
        {"1 0 1 0 0 0 0 1 0 0 0 0 0",
         Crlf({"\"1\0\xE4\";\"\";\"\""s, "\"Artikel\";\"0046\";\"Mit\0Null \xE4\xF6\""s,
               "\"2\0\x84\";\"\";\"\""s})},
        {"0 1 1 0 0 0 0 1 0 0 0 0 0",
         Crlf({"\"1\0\x84\";\"\";\"\""s, "\"Artikel\";\"0046\";\"Mit\0Null \x84\x94\""s,
               "\"2\0\x84\";\"\";\"\""s})},
    };
    for (const auto& c : cases) {
        config.back() = Options(c.digits);
        EXPECT_EQ(Convert(config, data), c.converted) << c.digits;
    }
}

TEST_F(RecordConversionTest, StoredFileLineEndsAndLengths) {
    const std::vector<std::string> config = {Section("A", 1, "XAA"), Chosen("v", 1, "4", "999"),
                                             Options("0 1 1 0 0 0 0 0 0 0 0 0 0")};
    const std::string longValue(5000, 'v');
    // A line ends at LF, with or without CR before it, and the last one needs no end. CRs are
    // dropped wherever they stand, so "XAA2\rx" yields "2x". The long value shows that a line of
    // 5003 bytes is read whole and then cut to the 999 characters asked for.
    EXPECT_EQ(Convert(config, "TD\nXAA1\r\r\nXAA2\rx\r\nXAA" + longValue + "\nXAA3"),
              Crlf({";;", "A;1", "A;2x", "A;" + longValue.substr(0, 999), "A;3"}));
}

TEST_F(RecordConversionTest, FailuresLeaveAnOlderConvertedFile) {
    // Stands for the result of an earlier run, which none of the failures below may touch.
    testfiles::Put(root_ + "STORED.TXT", "older\r\n");
    const ConversionOptions options;
    // First failure: the data file does not exist, and neither does the configuration.
    EXPECT_THROW(ConvertRecords(root_ + "MISSING.DAT", root_ + "none.kfg", dkDts, options, ";",
                                "TD", root_ + "STORED.TXT"),
                 platform::InOutError);
    testfiles::Put(root_ + "STORED.DAT", "TD\r\n");
    // Second failure: the data can be read now, but the configuration is still missing.
    EXPECT_THROW(ConvertRecords(root_ + "STORED.DAT", root_ + "none.kfg", dkDts, options, ";", "TD",
                                root_ + "STORED.TXT"),
                 platform::InOutError);
    // Third failure: both inputs exist, but a directory has the name of the result, so the output
    // cannot take its place.
    std::filesystem::create_directory(root_ + "DIR.TXT");
    testfiles::Put(root_ + "test.kfg", "");
    EXPECT_THROW(ConvertRecords(root_ + "STORED.DAT", root_ + "test.kfg", dkDts, options, ";", "TD",
                                root_ + "DIR.TXT"),
                 platform::InOutError);
    EXPECT_EQ(testfiles::Get(root_ + "STORED.TXT"), "older\r\n");
    // The whole directory is listed to show that no partial or temporary output is left after any
    // of the failures.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root_))
        names.push_back(entry.path().filename().string());
    // A directory iterator has no defined order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"DIR.TXT", "STORED.DAT", "STORED.TXT", "test.kfg"}));
}

TEST_F(RecordConversionTest, OptionsOfTheFirstOptionsLine) {
    struct Case {
        std::vector<std::string> lines;
        ConversionOptions options;
    };
    ConversionOptions none;
    // TXT is the extension expected whenever the options do not ask for another.
    none.Extension = "TXT";
    ConversionOptions all;
    all.WindowsUmlauts = all.UseHeadings = all.QuoteData = all.TrimBlanks = all.ExtraConversion =
        all.UseExtension = all.OneFile = all.DeleteOriginal = true;
    all.Extension = "CSV";
    // The eleventh digit asks for an own extension, but the line ends before one is given: the
    // result is an empty extension and not TXT.
    ConversionOptions shortExtension = none;
    shortExtension.UseExtension = true;
    shortExtension.Extension = "";
    // Only the first options line counts, so the zeros after it change nothing. An extension in
    // the line is ignored while its digit is 0, and a digit of 2 is not taken as set.
    const Case cases[] = {
        {{"source: x"}, none},
        {{Options("1 1 1 1 1 1 1 1 1 1 1 1 1", "x", "CSV"), Options("0 0 0 0 0 0 0 0 0 0 0 0 0")},
         all},
        {{Options("0 0 0 0 0 0 0 0 0 0 0 0 0", " ", "CSV")}, none},
        {{"butt: 0 0 0 0 0 0 0 0 0 0 1"}, shortExtension},
        {{"butt: 2 0 0 0 0 0 2 2 2 2 2 2 2     CSV"}, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.front());
        testfiles::Put(root_ + "o.kfg", Crlf(c.lines));
        EXPECT_EQ(LoadConversionFlags(root_ + "o.kfg"), c.options);
    }
    // A missing configuration is an error for both readers; neither falls back to defaults.
    EXPECT_THROW(LoadConversionFlags(root_ + "none.kfg"), platform::InOutError);
    EXPECT_THROW(ReadSeparator(root_ + "none.kfg"), platform::InOutError);
}

TEST_F(RecordConversionTest, SeparatorByEveryOptionsLine) {
    // Unlike the flags, the separator comes from all options lines: a later line that sets one
    // wins, and a later line that sets none leaves the earlier choice. Within a line the own
    // character, chosen by the sixth digit, beats the fixed ones, so "1 0 1 1 1 1" with "#" gives
    // "#". If that character is missing the separator is empty, and without an options line it is
    // a blank.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"source: x"}, " "},
        {{Options("1 0 1 0 0 0 0 0 0 0 0 0 0")}, ";"},
        {{Options("1 0 0 1 0 0 0 0 0 0 0 0 0")}, "\t"},
        {{Options("1 0 0 0 1 0 0 0 0 0 0 0 0")}, "."},
        {{Options("1 0 0 0 0 1 0 0 0 0 0 0 0", "|")}, "|"},
        {{"butt: 1 0 0 0 0 1"}, ""},
        {{Options("1 0 1 1 1 1 0 0 0 0 0 0 0", "#")}, "#"},
        {{Options("1 0 0 1 0 0 0 0 0 0 0 0 0"), Options("1 0 0 0 0 0 0 0 0 0 0 0 0")}, "\t"},
        {{Options("1 0 0 1 0 0 0 0 0 0 0 0 0"), Options("1 0 1 0 0 0 0 0 0 0 0 0 0")}, ";"},
    };
    for (const auto& [lines, separator] : cases) {
        testfiles::Put(root_ + "s.kfg", Crlf(lines));
        EXPECT_EQ(ReadSeparator(root_ + "s.kfg"), separator) << lines.back();
    }
}

TEST(ConvertedFileName, ReplacesOrAppendsTheExtension) {
    // The part after the last dot of the file name is replaced, so "A.B.C" becomes "A.B.TXT",
    // while the dot in "dir.d" belongs to a directory and "AB" gets the extension appended. An
    // empty extension leaves the dot standing. No name results when the extension holds a slash, a
    // backslash, a colon or a NUL; the last case passes its length of 3, as the string would
    // otherwise end after "T".
    const struct {
        const char* stored;
        std::string extension;
        std::optional<std::string> converted;
    } cases[] = {
        {"/r/00000017.MDE", "TXT", "/r/00000017.TXT"},
        {"/r/ZEMREC.001", "TXT", "/r/ZEMREC.TXT"},
        {"/r/NAME.DAT", "CSV", "/r/NAME.CSV"},
        {"/r/sub/AB", "TXT", "/r/sub/AB.TXT"},
        {"/r/dir.d/AB", "TXT", "/r/dir.d/AB.TXT"},
        {"/r/A.B.C", "TXT", "/r/A.B.TXT"},
        {"/r/ZEMREC.001", "", "/r/ZEMREC."},
        {"AB", "TXT", "AB.TXT"},
        {"/r/NAME.DAT", "a/b", std::nullopt},
        {"/r/NAME.DAT", "..\\", std::nullopt},
        {"/r/NAME.DAT", "C:", std::nullopt},
        {"/r/NAME.DAT", std::string("T\0T", 3), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertedFileName(c.stored, c.extension), c.converted) << c.stored;
}

} // namespace
