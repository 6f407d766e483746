/*
 * Feeds received lines through the reflow rules and compares the joined bytes with what a stored
 * file should hold. A table gives the lines and the result for each device type; one helper picks
 * the rule object, passes the first line as header and the rest in order. The order matters, since
 * a rule carries state from line to line: the pad taken from an earlier line, or for type 5 the
 * last value it reported. Further tests check which types have a rule and that umlauts are
 * converted in pads and continuations too.
 */
#include "receiver/storing/Reflow.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The bytes a StoredFile gets for these received lines (the first is the header).
std::string Reflowed(TDeviceType type, const std::vector<std::string>& lines,
                     TUmlautMode umlauts = umNone) {
    std::string out;
    // Type 5 has a class of its own and no entry in ReflowRuleFor, which returns null for it; the
    // other branch dereferences that result and so needs a type with a rule.
    if (type == 5) {
        Type5Reflow rule(umlauts);
        out = rule.Header(lines.front());
        for (size_t i = 1; i < lines.size(); ++i)
            out += rule.Line(lines[i]);
    } else {
        Reflow rule(*ReflowRuleFor(type), umlauts);
        // The header goes in first and is output without a line end. Later lines bring their CR LF
        // in front, which lets a continuation still be appended to the line before it.
        out = rule.Header(lines.front());
        for (size_t i = 1; i < lines.size(); ++i)
            out += rule.Line(lines[i]);
    }
    return out;
}

struct Case {
    const char* name;
    TDeviceType type;
    std::vector<std::string> lines;
    std::string expected;
};

const std::string kTen(10, ' ');
const std::string kSeven(7, ' ');
const std::string k46(46, 'a');

// In the worked example "0F" gives the pad KLMNOPQRST from column 5 and outputs nothing. "0Mab"
// gets that pad, and "0Bxxcd" adds its "cd" to the same line. "0Eef" takes no pad, and "0"
// vanishes without touching it, so "0Rgh" still gets it. " X" vanishes too but blanks the pad, so
// "0Sij" ends in ten blanks. For type 5, "HR" plus 46 characters fills columns 1 to 48, and the
// value after them is compared with the last one reported: 0001, 0001, 02, 0001 gives three HF
// lines.
const Case kCases[] = {
    {"worked example, type 1",
     1,
     {"0AHEAD", "0FxxKLMNOPQRST", "0Mab", "0Bxxcd", "0Eef", "0", "0Rgh", " X", "0Sij"},
     "0AHEAD\r\n0MabKLMNOPQRSTcd\r\n0Eef\r\n0RghKLMNOPQRST\r\n0Sij" + kTen},
    {"header alone has no line end", 1, {"0AHEAD"}, "0AHEAD"},
    {"a continuation takes at most 99 characters",
     1,
     {"0AHEAD", "0Eef", "0Bxx" + std::string(120, 'c')},
     "0AHEAD\r\n0Eef" + std::string(99, 'c')},
    {"a line outside the line starts resets the pad and gets none",
     1,
     {"0AHEAD", "0FxxKLMNOPQRST", "Xzz", "0Mab"},
     "0AHEAD\r\nXzz\r\n0Mab" + kTen},
    {"type 2 takes the pad from column 6",
     2,
     {"0AHEAD", "0Fxxx1234567890123", "0Kk"},
     "0AHEAD\r\n0Kk1234567890123"},
    {"type 4: the reset marks blank the pad, a short pad source is filled up",
     4,
     {"0AHEAD", "0Fxxabcdefg", "0Mm1", "0gok", "0Txxtail", "01reset", "0Mafter", "0Fxxab", "0Hz"},
     "0AHEAD\r\n0Mm1abcdefg\r\n0gokabcdefgtail\r\n01reset\r\n0Mafter" + kSeven + "\r\n0Hzab" +
         std::string(5, ' ')},
    {"type 6: no pad, '?' lines left out, continuation from column 2",
     6,
     {"0FHEAD", "0?skip", "01data", "0Bmore", "0Aa"},
     "0FHEAD\r\n01dataBmore\r\n0Aa"},
    {"type 7: continuation mark 4",
     7,
     {"00HEAD", "01x", "04cont", "0?gone", "0Ay"},
     "00HEAD\r\n01x4cont\r\n0Ay"},
    {"type 5: header uncut, blank line empty, ZZ becomes ZZ  OK, cut to 48",
     5,
     {"KAHEAD  ", "    ", "ZZanything", std::string(60, 'E'), "Hx  "},
     "KAHEAD  \r\n\r\nZZ  OK\r\n" + std::string(48, 'E') + "\r\nHx"},
    {"type 5: one HF line per new value of columns 49 to 52",
     5,
     {"KAHEAD", "HR" + k46 + "0001rest", "HR" + k46 + "0001", "HR" + k46 + "02",
      "HR" + k46 + "0001"},
     "KAHEAD\r\nHF  0001\r\nHR" + k46 + "\r\nHR" + k46 + "\r\nHF  02\r\nHR" + k46 +
         "\r\nHF  0001\r\nHR" + k46},
    {"type 5: an HR line of 48 characters, or one that is 48 after its blanks are cut, has no HF",
     5,
     {"KAHEAD", "HR" + k46, "HR" + k46 + "    "},
     "KAHEAD\r\nHR" + k46 + "\r\nHR" + k46},
};

TEST(Reflow, StoredBytes) {
    for (const Case& c : kCases)
        EXPECT_EQ(Reflowed(c.type, c.lines), c.expected) << c.name;
}

TEST(Reflow, OnlyTypesOneToFourSixAndSevenHaveARule) {
    // The range goes past the types with a rule on both sides, so 0, 5 and 8 to 13 have to give
    // null.
    for (int type = 0; type <= 13; ++type) {
        const bool hasRule = (type >= 1 && type <= 4) || type == 6 || type == 7;
        EXPECT_EQ(ReflowRuleFor(static_cast<TDeviceType>(type)) != nullptr, hasRule) << type;
    }
}

// The pad lands in the same line as converted text: it must be in the same code page.
TEST(Reflow, PadAndContinuationAreConvertedWithTheirLine) {
    const std::vector<std::string> lines = {"0A\x84", "0Fxx\x94\x81", "0M\x8E", "0Bxx\x99"};
    // The two umlauts of the pad source are converted and then filled up with 8 blanks to the pad
    // width of 10; the continuation's umlaut follows behind them.
    EXPECT_EQ(Reflowed(1, lines, umOemToAnsi),
              "0A\xE4\r\n0M\xC4\xF6\xFC" + std::string(8, ' ') + "\xD6");
    // The other direction, with a pad of one character and 9 blanks.
    EXPECT_EQ(Reflowed(1, {"0A\xE4", "0Fxx\xF6", "0M\xC4"}, umAnsiToOem),
              "0A\x84\r\n0M\x8E\x94" + std::string(9, ' '));
    EXPECT_EQ(Reflowed(5, {"KA\x84", "ZZ\x84", "HR\x84"}, umOemToAnsi),
              "KA\xE4\r\nZZ  OK\r\nHR\xE4");
}

} // namespace
