/*
 * Pins down how stored files and device subdirectories get their names, either from a received
 * header line or from a running number. Table cases pair a header and the .dts flag with the exact
 * name, including short headers and characters a path must not contain.
 */
#include "receiver/storing/DeviceSubdirs.h"
#include "receiver/storing/FileNaming.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(FileNaming, NameCarriedInTheHeaderLine) {
    struct Case {
        bool dts;
        std::string header;
        std::string expected;
    };
    // Without .dts, "ADAB CD*.DAT  xyz" gives the twelve characters "AB CD*.DAT  ", and dropping
    // blanks and the star leaves ABCD.DAT. With .dts the name starts at character 4. The extension
    // is matched in upper case only, so ".dat" is not found and twelve characters are taken:
    // "ABCDEFGHIJ.d".
    const Case cases[] = {
        // Characters 3 to 14 without the .dts layout.
        {false, "ADKUNDE.DAT   rest", "KUNDE.DAT"},
        {false, "ADAB CD*.DAT  xyz", "ABCD.DAT"},
        {false, "ADab", "ab"},
        // Path characters go, so the name never leaves its directory.
        {false, "AD..\\x/y:z.DAT", "..xyz.DAT"},
        {false, "AD/etc/passwd", "etcpasswd"},
        {false, "AD..          ", ""},
        {false, "AD.", ""},
        {false, "AD   ***  ", ""},
        {false, "AD", ""},
        {false, std::string("ADab\0cd", 7), "abcd"},
        // The .dts layout: where an extension stands decides the length.
        {true, "TDxABCDEFGHIJ.DATzzzz", "ABCDEFGHIJ.DAT"},
        {true, "TDxABCDEFGHIJ.WFNzzzz", "ABCDEFGHIJ.WFN"},
        {true, "TDxABCDEFGHI.WFNZZZZZZ", "ABCDEFGHI.WFN"},
        {true, "TDxABCDEFGHIJKLMNO.DATyy", "ABCDEFGHIJKLMNO.DAT"},
        {true, "TDxKUNDE   .DAT       ", "KUNDE.DAT"},
        {true, "TDxABCDEFGHIJ.datzzzz", "ABCDEFGHIJ.d"},
        {true, "TDx*\\:/", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QalnameFromHeader(c.header, c.dts), c.expected)
            << (c.dts ? "dts " : "") << c.header;
}

TEST(FileNaming, NumberSchemes) {
    EXPECT_EQ(ZemrecName(1), "ZEMREC.001");
    EXPECT_EQ(ZemrecName(42), "ZEMREC.042");
    EXPECT_EQ(ZemrecName(255), "ZEMREC.255");
    EXPECT_EQ(CounterName(42), "00000042.MDE");
    EXPECT_EQ(CounterName(0), "00000000.MDE");
    EXPECT_EQ(CounterName(12345678), "12345678.MDE");
    // Eight digits are a minimum width; a longer number is not cut.
    EXPECT_EQ(CounterName(123456789), "123456789.MDE");
    // Zeros are put in front of the finished text "-4", so the sign ends up behind them.
    EXPECT_EQ(CounterName(-4), "000000-4.MDE");
}

TEST(FileNaming, NumberedVariantKeepsTheExtension) {
    EXPECT_EQ(NumberedVariant("KUNDE.DAT", 2), "KUNDE_2.DAT");
    EXPECT_EQ(NumberedVariant("ABC", 3), "ABC_3");
    // The number goes before the last dot, so earlier dots belong to the name.
    EXPECT_EQ(NumberedVariant("A.B.C", 2), "A.B_2.C");
}

TEST(FileNaming, DeviceSubdirectoryName) {
    const std::string fourteen = "ADxxxxxxxxxxxx"; // characters 1 to 14
    const std::string twentyThree = "TD" + std::string(21, 'x');
    struct Case {
        bool dts;
        std::string header;
        std::string expected;
    };
    // Six characters are read, from 15 on or with .dts from 24 on. Blanks, path characters, NULs
    // and missing characters become 0: " 12 45" gives 012045 and "12" gives 120000. The literal
    // with the NUL is split because "\023" would be read as one octal escape.
    const Case cases[] = {
        {false, fourteen + " 12 45tail", "012045"},
        {false, fourteen + "/\\:..." + "x", "000..."},
        {false, fourteen + "12", "120000"},
        {false, "AD", "000000"},
        {false,
         fourteen + std::string("1\0"
                                "2345",
                                6),
         "102345"},
        {true, twentyThree + "98 765tail", "980765"},
        {true, fourteen + " 12 45", "000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceSubdirName(c.header, c.dts), c.expected) << c.header;
}

} // namespace
