/*
 * Checks the text helpers against tables of inputs with their exact results, and the file copy on
 * real files in a temporary directory. Sources are written and copies read back as raw bytes, so
 * line ends and control bytes are compared as they lie on disk. The table loops use EXPECT and
 * print the case, so one bad row does not hide the rows after it.
 */
#include "platform/InOutError.h"
#include "support/Files.h"
#include "text/TextHelpers.h"

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using testfiles::Get;
using testfiles::Put;

} // namespace

// The width is exact, not a minimum: "abcdef" at 3 keeps its first three characters, and a width
// of zero or below gives an empty string.
TEST(TextHelpers, PadLeftFillsLeftAndCutsTheEnd) {
    const struct {
        std::string text;
        int n;
        char fill;
        std::string expected;
    } cases[] = {
        {"volst", 8, ' ', "   volst"}, {"abcdef", 3, ' ', "abc"}, {"7", 3, '0', "007"},
        {"abc", 3, ' ', "abc"},        {"", 2, '*', "**"},        {"abc", 0, ' ', ""},
        {"abc", -1, ' ', ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PadLeft(c.text, c.n, c.fill), c.expected) << c.text << " " << c.n;
}

TEST(TextHelpers, PadRightGivesExactlyTheWidth) {
    const struct {
        std::string text;
        int n;
        std::string expected;
    } cases[] = {
        {"", 3, "   "},    {"ab", 5, "ab   "}, {"abcdef", 4, "abcd"},
        {"abc", 3, "abc"}, {"abc", 0, ""},     {"abc", -1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PadRight(c.text, c.n), c.expected) << c.text << " " << c.n;
}

// Only a blank ends the word, so a tab stays inside it; a leading blank gives an empty word, as "
// fz: 3" shows.
TEST(TextHelpers, FirstWordEndsAtTheFirstBlank) {
    const struct {
        std::string text, expected;
    } cases[] = {
        {"WZ: Lager 1", "WZ:"}, {" fz: 3", ""}, {"word", "word"}, {"", ""},
        {"a\tb c", "a\tb"},     {"x  y", "x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FirstWord(c.text), c.expected) << c.text;
}

TEST(TextHelpers, CopyTextFileWritesEveryLineWithCrLf) {
    QTemporaryDir dir;
    const std::string src = dir.path().toStdString() + "/src.txt";
    const std::string dst = dir.path().toStdString() + "/dst.txt";
    // 0x1A ends the text only at the start of a line; inside a line it is copied. A lone CR is
    // dropped, so "x\ry" becomes "xy". Literals are split where the next letter would be read as
    // part of the hex escape.
    const struct {
        std::string source, copy;
    } cases[] = {
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\r\nlast", "a\r\nlast\r\n"},
        {"a\r\n\x1a"
         "b\r\n",
         "a\r\n"},
        {"a\x1a"
         "b\n",
         "a\x1a"
         "b\r\n"},
        {"x\ry\n\n", "xy\r\n\r\n"},
        {"", ""},
        {"\xe4\x84\n", "\xe4\x84\r\n"}, // no code-page conversion
    };
    for (const auto& c : cases) {
        Put(src, c.source);
        // Longer than every expected copy, so leftover bytes would show if the old content were
        // not cut off.
        Put(dst, "an older and longer destination\r\n");
        CopyTextFile(src, dst);
        EXPECT_EQ(Get(dst), c.copy) << testing::PrintToString(c.source);
    }
}

TEST(TextHelpers, CopyTextFileFailuresReachTheCaller) {
    QTemporaryDir dir;
    const std::string src = dir.path().toStdString() + "/src.txt";
    Put(src, "line 1\r\nline 2\r\n");
    try {
        CopyTextFile(src, src);
        ADD_FAILURE() << "copy onto itself succeeded";
    } catch (const platform::InOutError& e) {
        EXPECT_EQ(e.code(), 32);
    }
    // The refusal has to come before the source is emptied for writing.
    EXPECT_EQ(Get(src), "line 1\r\nline 2\r\n");

    const std::string dst = dir.path().toStdString() + "/dst.txt";
    EXPECT_THROW(CopyTextFile(dir.path().toStdString() + "/missing", dst), platform::InOutError);
    // A missing source must not leave an empty destination behind.
    EXPECT_FALSE(std::filesystem::exists(dst));
    EXPECT_THROW(CopyTextFile(src, dir.path().toStdString() + "/no/dir/x"), platform::InOutError);
}

TEST(TextHelpers, LineConversionBetweenCodePages) {
    EXPECT_EQ(OemToAnsiLine("Gr\x94\xe1"
                            "e \x8e"),
              "Gr\xf6\xdf"
              "e \xc4");
    EXPECT_EQ(AnsiToOemLine("Satzl\xe4nge"), "Satzl\x84nge");
    // A NUL byte is converted as the byte it is, and the rest of the line with it.
    EXPECT_EQ(OemToAnsiLine(std::string("\x84"
                                        "a\0\x94",
                                        4)),
              std::string("\xe4"
                          "a\0\xf6",
                          4));
    // The explicit length keeps the NUL, at which a plain literal would end.
    EXPECT_EQ(AnsiToOemLine(std::string("\0\xe4", 2)), std::string("\0\x84", 2));
    // Long lines come back whole.
    const std::string longOem = std::string(1500, '\x81') + "end";
    const std::string longAnsi = OemToAnsiLine(longOem);
    EXPECT_EQ(longAnsi, std::string(1500, '\xfc') + "end");
    EXPECT_EQ(AnsiToOemLine(longAnsi), longOem);

    std::string all;
    // The round trip fails if two OEM bytes turn into the same ANSI byte.
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    EXPECT_EQ(AnsiToOemLine(OemToAnsiLine(all)), all);
}
