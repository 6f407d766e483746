/*
 * Checks how %NAME% placeholders in a path are replaced, in two layers. The first cases pass their
 * own lookup function, so their results do not depend on the machine. The later ones use the
 * default lookup, which reads the process environment, and set it up through a scoped guard. That
 * environment is shared by the whole process, so the guard must live until the expansions of its
 * case are done.
 */
#include "receiver/settings/PathVariables.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>

namespace {

// A name outside the table gives nullopt, the sign for an undefined variable. The 300 characters
// of TEMP would show a result cut to a short fixed length.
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

TEST_P(PathVariableExpansion, ReplacesTheFirstOccurrenceOfEachPlaceholder) {
    EXPECT_EQ(ExpandPathVariables(GetParam().path, FakeVariables), GetParam().expected);
}

// "%TMP%/%TMP%" gives "/var/tmp/%TMP%", as one pass replaces a placeholder once. Different
// placeholders in one path are each replaced, and "%USER" without its closing percent sign stays
// text.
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

// Sets the given variables (nullptr: unset) for one case and puts the environment back after it.
class ScopedEnvironment {
public:
    // Each old value is saved before its variable changes. The map holds a name once, so a saved
    // value cannot be overwritten by one set here.
    explicit ScopedEnvironment(std::map<std::string, const char*> values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            // The text is copied, since the pointer from getenv may become invalid with the setenv
            // or unsetenv that follows.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
            value ? setenv(name.c_str(), value, 1) : unsetenv(name.c_str());
        }
    }
    // A variable that was unset before is removed again, not left as an empty string.
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(PathVariables, SystemValuesComeFromTheEnvironmentAndTheLinuxDirectories) {
    ScopedEnvironment env({{"TMP", "/scratch/tmp"}, {"TEMP", "/scratch/temp"}});
    EXPECT_EQ(ExpandPathVariables("%WINDIR%|%SYSDIR%|%TMP%|%TEMP%"),
              "/etc|/usr/lib|/scratch/tmp|/scratch/temp");
    // The name depends on the account that runs the test, so only its form is checked: not empty,
    // and without a slash that would add a directory level.
    const std::optional<std::string> user = SystemPathVariable("USER");
    ASSERT_TRUE(user.has_value());
    EXPECT_FALSE(user->empty());
    EXPECT_EQ(user->find('/'), std::string::npos);
}

// A login that sets neither TMP nor TEMP still has a temporary directory: TMPDIR, else /tmp.
TEST(PathVariables, TemporaryDirectoryFallsBackToTmpdirThenSlashTmp) {
    const struct {
        const char* name;
        const char* variable;
        const char* tmpdir;
        const char* expected;
    } cases[] = {
        {"set", "/scratch/tmp", "/var/tmp/ann", "/scratch/tmp"},
        {"unset, TMPDIR set", nullptr, "/var/tmp/ann", "/var/tmp/ann"},
        {"empty, TMPDIR set", "", "/var/tmp/ann", "/var/tmp/ann"},
        {"unset, TMPDIR unset", nullptr, nullptr, "/tmp"},
        {"empty, TMPDIR empty", "", "", "/tmp"},
    };
    for (const auto& c : cases) {
        for (const char* placeholder : {"TMP", "TEMP"}) {
            SCOPED_TRACE(std::string(placeholder) + " " + c.name);
            // Built inside the loop, so the old environment is back before the next case. Both
            // names get the same value, which lets one expected result serve either placeholder.
            ScopedEnvironment env(
                {{"TMP", c.variable}, {"TEMP", c.variable}, {"TMPDIR", c.tmpdir}});
            EXPECT_EQ(ExpandPathVariables(std::string("%") + placeholder + "%/quorrin.log"),
                      std::string(c.expected) + "/quorrin.log");
        }
    }
}

// The environment holds the system's names (UTF-8); a path holds CP1252. A value CP1252 cannot
// hold counts as undefined, so its placeholder stays and names no other directory.
TEST(PathVariables, EnvironmentValuesBecomeCp1252OrStayUndefined) {
    // The literals are split because a hex escape takes in every hex digit after it: "\xE9es"
    // would read the "e" as part of the number. TMPDIR is valid here, so a wrong fallback would
    // show as "/var/tmp/quorrin.log".
    ScopedEnvironment env({{"USERPROFILE", "/home/M\u00fcller"},
                           {"TEMP", "/tmp/\u03a9"},
                           {"TMP", "/tmp/Donn\xE9"
                                   "es"}, // not UTF-8
                           {"TMPDIR", "/var/tmp"}});
    // The two UTF-8 bytes C3 BC of the u umlaut become the single CP1252 byte FC.
    EXPECT_EQ(SystemPathVariable("USERPROFILE"), "/home/M\xFC"
                                                 "ller");
    // Only the value is converted. The path is CP1252 already, so its byte DF passes through
    // unchanged.
    EXPECT_EQ(ExpandPathVariables("%USERPROFILE%/Au\xDF"
                                  "endienst"),
              "/home/M\xFC"
              "ller/Au\xDF"
              "endienst");
    // A value that is set names the directory meant, or none: never the fallback's.
    EXPECT_EQ(ExpandPathVariables("%TEMP%/quorrin.log"), "%TEMP%/quorrin.log");
    EXPECT_EQ(ExpandPathVariables("%TMP%/quorrin.log"), "%TMP%/quorrin.log");
}

} // namespace
