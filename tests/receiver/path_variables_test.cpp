/*
 * Tests the replacement of %NAME% placeholders in paths. The table of cases and the
 * undefined-variable test pass their own lookup function, so the results do not depend on the
 * machine. The remaining tests leave the lookup out or call SystemPathVariable directly, which
 * reads the process environment; they therefore set or unset the variables they need first.
 */
#include "receiver/settings/PathVariables.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>

namespace {

// Gives nullopt for a name outside the table, so %HOME% stays as written. The 300-character TEMP
// value shows that a long value goes in whole.
std::optional<std::string> FakeVariables(const std::string& name) {
    static const std::map<std::string, std::string> values = {
        {"WINDIR", "/etc"},           {"SYSDIR", "/usr/lib"}, {"TMP", "/var/tmp"},
        {"USERPROFILE", "/home/ann"}, {"USER", "ann"},        {"TEMP", std::string(300, 't')}};
    const auto it = values.find(name);
    if (it == values.end())
        return std::nullopt;
    return it->second;
}

struct ExpansionCase {
    std::string path;
    std::string expected;
};

class PathVariableExpansion : public testing::TestWithParam<ExpansionCase> {};

// One placeholder is replaced once only: "%TMP%/%TMP%" becomes "/var/tmp/%TMP%".
TEST_P(PathVariableExpansion, ReplacesTheFirstOccurrenceOfEachPlaceholder) {
    EXPECT_EQ(ExpandPathVariables(GetParam().path, FakeVariables), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PathVariableExpansion,
    testing::Values(ExpansionCase{"", ""}, ExpansionCase{"quorrin.log", "quorrin.log"},
                    ExpansionCase{"%TMP%/quorrin.log", "/var/tmp/quorrin.log"},
                    // Lower case is no placeholder: the text stays a relative name.
                    ExpansionCase{"%tmp%/quorrin.log", "%tmp%/quorrin.log"},
                    ExpansionCase{"%TMP%/%TMP%", "/var/tmp/%TMP%"},
                    ExpansionCase{"%USERPROFILE%/in", "/home/ann/in"},
                    ExpansionCase{"%USERPROFILE%/%USER%", "/home/ann/ann"},
                    ExpansionCase{"%WINDIR%:%SYSDIR%", "/etc:/usr/lib"},
                    ExpansionCase{"%TMP%/%USER%/data", "/var/tmp/ann/data"},
                    ExpansionCase{"%TEMP%/x", std::string(300, 't') + "/x"},
                    ExpansionCase{"%HOME%/x", "%HOME%/x"}, ExpansionCase{"%USER", "%USER"}));

TEST(PathVariables, UndefinedVariableStaysAsWritten) {
    const auto nothing = [](const std::string&) { return std::optional<std::string>(); };
    EXPECT_EQ(ExpandPathVariables("%TMP%/a/%USER%", nothing), "%TMP%/a/%USER%");
}

TEST(PathVariables, SystemValuesComeFromTheEnvironmentAndTheLinuxDirectories) {
    // The last argument 1 overwrites a TMP that the environment already has.
    setenv("TMP", "/scratch/tmp", 1);
    unsetenv("TEMP");
    EXPECT_EQ(ExpandPathVariables("%WINDIR%|%SYSDIR%|%TMP%|%TEMP%"),
              "/etc|/usr/lib|/scratch/tmp|%TEMP%");
    const std::optional<std::string> user = SystemPathVariable("USER");
    ASSERT_TRUE(user.has_value());
    EXPECT_FALSE(user->empty());
    // The user differs between machines, so only the form is checked: not empty and no slash,
    // since the value becomes one part of a path.
    EXPECT_EQ(user->find('/'), std::string::npos);
}

// The environment holds the system's names (UTF-8); a path holds CP1252. A value CP1252 cannot
// hold counts as undefined, so its placeholder stays and names no other directory.
TEST(PathVariables, EnvironmentValuesBecomeCp1252OrStayUndefined) {
    setenv("USERPROFILE", "/home/M\u00fcller", 1);
    setenv("TEMP", "/tmp/\u03a9", 1);
    setenv("TMP",
           "/tmp/Donn\xE9"
           "es",
           1); // not UTF-8
    EXPECT_EQ(SystemPathVariable("USERPROFILE"), "/home/M\xFC"
                                                 "ller");
    // The literal is split after \xDF because a hex escape takes in all hex digits that follow,
    // and the "e" would be one.
    EXPECT_EQ(ExpandPathVariables("%USERPROFILE%/Au\xDF"
                                  "endienst"),
              "/home/M\xFC"
              "ller/Au\xDF"
              "endienst");
    EXPECT_EQ(ExpandPathVariables("%TEMP%/quorrin.log"), "%TEMP%/quorrin.log");
    EXPECT_EQ(ExpandPathVariables("%TMP%/quorrin.log"), "%TMP%/quorrin.log");
    // The environment belongs to the whole process, so the values would otherwise reach tests that
    // run later.
    unsetenv("USERPROFILE");
    unsetenv("TEMP");
    unsetenv("TMP");
}

} // namespace
