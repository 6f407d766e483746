/*
 * Compares the OEM and ANSI byte mappings and the conversion to and from QString with glibc's
 * iconv as an independent reference. Iconv converts one short string, and Through chains two such
 * conversions by way of UTF-8. Bytes for which iconv has no counterpart are held to round trips
 * instead, so the mapping is constrained for them too.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <optional>

using namespace platform;

namespace {

// One byte through glibc's converter; nullopt when the character has no place in `to`.
std::optional<std::string> Iconv(const char* from, const char* to, const std::string& in) {
    // iconv_open takes the target page first, the reverse of this function's parameters.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string input = in;
    char out[16];
    char* inPtr = input.data();
    size_t inLeft = input.size();
    char* outPtr = out;
    size_t outLeft = sizeof out;
    const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    // Without a //TRANSLIT request glibc reports a character the target page lacks as an error,
    // which here means "no counterpart".
    if (rc == static_cast<size_t>(-1) || inLeft != 0)
        return std::nullopt;
    return std::string(out, outPtr);
}

// A byte has a result only if both pages hold its character: 0x84 in CP850 is "ä", in UTF-8 C3 A4,
// in CP1252 0xE4.
std::optional<unsigned char> Through(const char* from, const char* to, unsigned char c) {
    const std::optional<std::string> utf8 = Iconv(from, "UTF-8", std::string(1, char(c)));
    if (!utf8)
        return std::nullopt;
    const std::optional<std::string> out = Iconv("UTF-8", to, *utf8);
    if (!out || out->size() != 1)
        return std::nullopt;
    return static_cast<unsigned char>((*out)[0]);
}

} // namespace

TEST(CodePage, SharedCharactersMapAsIconvSays) {
    // Without the converter each lookup below would give nullopt and the comparisons would be
    // skipped.
    ASSERT_TRUE(Iconv("CP850", "UTF-8", "\x84")) << "glibc's CP850 converter is missing";
    int shared = 0;
    for (int b = 0; b < 256; ++b) {
        const auto c = static_cast<unsigned char>(b);
        if (const auto ansi = Through("CP850", "CP1252", c)) {
            EXPECT_EQ(OemToAnsi(c), *ansi) << "OEM byte " << b;
            ++shared;
        }
        if (const auto oem = Through("CP1252", "CP850", c)) {
            EXPECT_EQ(AnsiToOem(c), *oem) << "ANSI byte " << b;
        }
    }
    // 128 ASCII characters and the 97 letters and signs both pages carry.
    EXPECT_EQ(shared, 225);
}

// Identity in both orders makes each mapping a permutation of the 256 byte values, so no two
// characters may share a substitute.
TEST(CodePage, EveryByteRoundTripsAndAsciiStays) {
    for (int b = 0; b < 256; ++b) {
        const auto c = static_cast<unsigned char>(b);
        EXPECT_EQ(AnsiToOem(OemToAnsi(c)), c) << b;
        EXPECT_EQ(OemToAnsi(AnsiToOem(c)), c) << b;
        if (b < 0x80) {
            EXPECT_EQ(OemToAnsi(c), c);
            EXPECT_EQ(AnsiToOem(c), c);
        }
    }
    // The literals are split because a hex escape takes in each hex digit that follows: "\xe1e"
    // would be a single escape.
    EXPECT_EQ(OemToAnsi(std::string("Gr\x94\xe1"
                                    "e \x8e\x99\x9a")),
              "Gr\xf6\xdf"
              "e \xc4\xd6\xdc");
    EXPECT_EQ(AnsiToOem(std::string("Satzl\xe4nge")), "Satzl\x84nge");
}

TEST(CodePage, AnsiToUnicodeFollowsCp1252AndKeepsUnusedBytes) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
        const std::string one(1, static_cast<char>(b));
        const QString text = AnsiToQString(one);
        ASSERT_EQ(text.size(), 1) << b;
        if (const auto utf8 = Iconv("CP1252", "UTF-8", one)) {
            EXPECT_EQ(text, QString::fromUtf8(utf8->data(), qsizetype(utf8->size()))) << b;
        }
    }
    // iconv gives nothing for these five, so the loop above left them out; they become the code
    // point of the same number.
    for (const int unused : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_EQ(AnsiToQString(std::string(1, char(unused))).at(0).unicode(), unused);
    EXPECT_EQ(QStringToAnsi(AnsiToQString(all)), all);
}

// For texts "?" stands in; for names, where "?" would name another file, nothing does.
TEST(CodePage, UnicodeOutsideCp1252BecomesQuestionMarkOrNothing) {
    // `held` tells whether QStringToAnsiExactly returns the text or nullopt. A question mark that
    // really stands in the text, as in "Größe?.kfg", is no loss.
    const struct {
        QString text;
        std::string ansi;
        bool held;
    } cases[] = {
        {QString::fromUtf8("Satzlänge"), "Satzl\xe4nge", true},
        {QString::fromUtf8("5 €"), "5 \x80", true},
        {QString::fromUtf8("Größe?.kfg"),
         "Gr\xf6\xdf"
         "e?.kfg",
         true},
        {QString(QChar(0x81)), "\x81", true}, // the unused bytes come back as they were
        {QString::fromUtf8("Ω≠"), "??", false},
        {QString::fromUtf8("a\U0001F600b"), "a?b", false}, // one mark for a surrogate pair
        {QString::fromUtf8("Gro\u0308\u00dfe"),
         "Gro?\xdf"
         "e",
         false}, // decomposed "ö"
        {QString(), "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QStringToAnsi(c.text), c.ansi) << c.text.toStdString();
        EXPECT_EQ(QStringToAnsiExactly(c.text),
                  c.held ? std::optional<std::string>(c.ansi) : std::nullopt)
            << c.text.toStdString();
    }
}
