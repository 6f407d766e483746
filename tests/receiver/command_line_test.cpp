/*
 * Pins down how the receiver reads its command line: which parameter lists pass, whether an option
 * counts as given, and which settings file results. Validity and file selection are tables whose
 * rows reach a TEST_P body through GetParam, while the option lookup is checked directly. A new
 * rule for either table therefore needs only another row.
 */
#include "receiver/settings/CommandLine.h"

#include <gtest/gtest.h>

namespace {

using Params = std::vector<std::string>;

struct ValidityCase {
    Params params;
    bool valid;
};

class CommandLineValidity : public testing::TestWithParam<ValidityCase> {};

TEST_P(CommandLineValidity, DecidesWhetherTheSyntaxMessageIsDue) {
    EXPECT_EQ(CommandLineValid(GetParam().params), GetParam().valid);
}

// Options match in either case but only whole, so "/CS" fails, and "/K" needs its colon though
// nothing has to follow it. "/?" passes behind "/C" but not in front of it, whereas "/X" fails in
// both places. Three parameters fail even when each would pass alone.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineValidity,
    testing::Values(ValidityCase{{}, true}, ValidityCase{{"/C"}, true}, ValidityCase{{"/c"}, true},
                    ValidityCase{{"/s"}, true}, ValidityCase{{"/k:site.ini"}, true},
                    ValidityCase{{"/K:"}, true}, ValidityCase{{"/?"}, false},
                    ValidityCase{{"/X"}, false}, ValidityCase{{"C"}, false},
                    ValidityCase{{"/CS"}, false}, ValidityCase{{"/K"}, false},
                    ValidityCase{{"/C", "/?"}, true}, ValidityCase{{"/?", "/C"}, false},
                    ValidityCase{{"/S", "/C"}, true}, ValidityCase{{"/C", "/X"}, false},
                    ValidityCase{{"/X", "/C"}, false},
                    ValidityCase{{"/C", "/S", "/K:a.ini"}, false}));

TEST(CommandLine, OptionCountsOnlyInTheFirstTwoParameters) {
    EXPECT_TRUE(HasOption({"/c"}, "/C"));
    EXPECT_TRUE(HasOption({"/S", "/C"}, "/C"));
    EXPECT_FALSE(HasOption({"/S"}, "/C"));
    EXPECT_FALSE(HasOption({"/S", "/S", "/C"}, "/C"));
    EXPECT_FALSE(HasOption({"/CS"}, "/C"));
}

struct SelectionCase {
    // Expected back only when params holds no /K: option.
    std::string activeIni;
    Params params;
    std::string expected;
};

class SettingsFileSelection : public testing::TestWithParam<SelectionCase> {};

TEST_P(SettingsFileSelection, TakesActiveIniOrTheKOptionInTheProgramDirectory) {
    const SelectionCase& c = GetParam();
    EXPECT_EQ(SelectSettingsPath("/opt/quorrin", c.activeIni, c.params), c.expected);
}

// Relative names are joined to the program directory and absolute ones stand as they are. The
// directory of activeIni plays no part once /K: is given: "/etc/a.ini" with "/k:site.ini" yields
// "/opt/quorrin/site.ini". Of two /K: options the last wins.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsFileSelection,
    testing::Values(SelectionCase{"/opt/quorrin/QUORRIN.INI", {}, "/opt/quorrin/QUORRIN.INI"},
                    SelectionCase{"sites/north.ini", {}, "/opt/quorrin/sites/north.ini"},
                    SelectionCase{"/etc/a.ini", {"/k:site.ini"}, "/opt/quorrin/site.ini"},
                    SelectionCase{"/etc/a.ini", {"/K:/srv/q/site.ini"}, "/srv/q/site.ini"},
                    SelectionCase{
                        "/etc/a.ini", {"/K:first.ini", "/k:second.ini"}, "/opt/quorrin/second.ini"},
                    SelectionCase{"/etc/a.ini", {"/C", "/K:x.ini"}, "/opt/quorrin/x.ini"},
                    // The name after /K: is not expanded.
                    SelectionCase{"/etc/a.ini", {"/K:%TMP%/x.ini"}, "/opt/quorrin/%TMP%/x.ini"},
                    // Nothing behind /K: names the program directory itself, which is no file.
                    SelectionCase{"/etc/a.ini", {"/K:"}, "/opt/quorrin/"}));

} // namespace
