/*
 * Feeds argument lists to ParseBridgeArguments and checks the mode and path that come back.
 */
#include "bridge/CommandLine.h"

#include <gtest/gtest.h>

using namespace bridge;

namespace {

TEST(BridgeArguments, ModeLetterAndPath) {
    struct Case {
        std::vector<std::string> arguments;
        int mode;
        std::string path;
    };
    // The first letter decides and its case counts: "receive" works like "r", but "R" gives
    // MODE_NONE. Quotes go only as a pair, so "unbalanced" keeps its single one. Each rejected
    // list also expects an empty path, even where a path was given.
    const Case cases[] = {
        {{"r", "/tmp/quorrin.$$$"}, MODE_RECEIVE, "/tmp/quorrin.$$$"},
        {{"receive", "/tmp/q"}, MODE_RECEIVE, "/tmp/q"},
        {{"s", "list.txt"}, MODE_SEND, "list.txt"},
        {{"\"r\"", "\"/tmp/with blank/quorrin.$$$\""}, MODE_RECEIVE, "/tmp/with blank/quorrin.$$$"},
        {{"r", "\"unbalanced"}, MODE_RECEIVE, "\"unbalanced"},
        {{"r", std::string(400, 'p')}, MODE_RECEIVE, std::string(400, 'p')},
        // The system's names (UTF-8) become CP1252; one CP1252 cannot hold names no file.
        {{"r", "/tmp/Au\u00dfendienst/q"},
         MODE_RECEIVE,
         "/tmp/Au\xDF"
         "endienst/q"},
        {{"s", "Donn\u00e9es.txt"},
         MODE_SEND,
         "Donn\xE9"
         "es.txt"},
        {{"r", "/tmp/\u03a9/q"}, MODE_NONE, ""},
        {{"R", "/tmp/q"}, MODE_NONE, ""},
        {{"x", "/tmp/q"}, MODE_NONE, ""},
        {{"r"}, MODE_NONE, ""},
        {{"", "/tmp/q"}, MODE_NONE, ""},
        {{}, MODE_NONE, ""},
    };
    for (const Case& c : cases) {
        const BridgeArguments parsed = ParseBridgeArguments(c.arguments);
        // Prints the argument list, as the loop would otherwise not show which row failed.
        EXPECT_EQ(parsed.mode, c.mode) << testing::PrintToString(c.arguments);
        EXPECT_EQ(parsed.path, c.path) << testing::PrintToString(c.arguments);
    }
}

} // namespace
